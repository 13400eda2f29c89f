// The client requests of the plain commands and the operations built on them.
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <future>
#include <vector>

#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/base/PathUtils.h"
#include "commonlibcpp/base/StringArrayEx.h"
#include "commonlibcpp/base/SystemUtils.h"
#include "commonlibcpp/net/SockZ.h"
#include "commonlibcpp/net/SockZReply.h"
#include "commonlibcpp/net/SockZRequestLog.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/SystemTime.h"
#include "platform/WinError.h"

namespace {

// JsonRequest sets the same words for the same condition, so callers see one text for a closed
// connection.
const char* kClosedText = "Connection closed by remote host";

}  // namespace

// The peer's paths may use backslashes, which are turned into slashes so that the last component
// can be found: C:\work\a.prn gives a.prn.
CString CSockZ::RemoteFileName(const CString& remotePath) {
  CString path = remotePath;
  path.Replace('\\', '/');
  return GetPathPart(path, 1);
}

// Converts a request text into the bytes to send, with its NUL. The length is measured after the
// conversion and capacity includes the NUL, so a capacity of 261 admits 260 bytes of text. On
// refusal payload is left alone and m_error tells the length.
BOOL CSockZ::MakePayload(const CString& text, int capacity, std::string& payload) {
  std::string ansi = TextToAnsi(text.str());
  // A text that does not fit is refused rather than cut into another name.
  if (static_cast<int>(ansi.size()) + 1 > capacity) {
    m_error.Format("request text too long (%d bytes, at most %d)", static_cast<int>(ansi.size()) + 1, capacity);
    return FALSE;
  }
  payload.assign(ansi.c_str(), ansi.size() + 1);
  return TRUE;
}

// Sends the payload exactly as it was built: a text brings its own NUL from MakePayload, and an
// empty payload makes a frame without data.
BOOL CSockZ::SendRequest(int command, const std::string& payload) {
  return SendFrame(command, payload.data(), static_cast<DWORD>(payload.size()), nullptr, 1);
}

// For commands the peer answers with a bare acknowledgement. The steps stop at the first failure,
// so a text that is too long is never sent and no acknowledgement is awaited for it.
BOOL CSockZ::AckRequest(int command, const CString& text, int capacity) {
  std::string payload;
  return MakePayload(text, capacity, payload) && SendRequest(command, payload) &&
         WaitAck(static_cast<int>(m_timeout), 0);
}

// The form for commands without parameters; the frame carries no data, not even a NUL.
BOOL CSockZ::AckRequest(int command) {
  return SendRequest(command, std::string()) && WaitAck(static_cast<int>(m_timeout), 0);
}

// Sends a request and copies its data reply into buffer. On entry *size is the buffer's capacity,
// on return the bytes received. With a refusal text, a reply other than OK fails and its data
// becomes the error; with a null refusal the reply is accepted whatever its command, and the
// caller must judge the data.
BOOL CSockZ::DataRequest(int command, const std::string& payload, char* buffer, int* size, const char* refusal,
                         BOOL closedText, DWORD* payloadSize) {
  // The capacity is saved before *size is cleared, so each early return below reports zero bytes.
  int capacity = *size;
  *size = 0;
  int closed = FALSE;
  if (!SendRequest(command, payload) || !WaitFrame(static_cast<int>(m_timeout), 0, &closed)) return FALSE;
  if (!IsFrameReady()) {
    // With closedText unset, m_error is left as it was and the caller learns of the closed
    // connection from the FALSE alone.
    if (closedText) m_error = kClosedText;
    return FALSE;
  }
  // Taken while m_header still describes this reply, before InitRecvFrame readies the endpoint for
  // the next frame. GetFile sums these sizes as its count of bytes on the wire.
  if (payloadSize) *payloadSize = m_header.payload;
  int replyCommand = SOCKZ_CMD_NONE;
  *size = RecvFrame(&replyCommand, buffer, capacity, nullptr);
  // A reply longer than the caller's buffer is not left for the next request to find.
  InitRecvFrame();
  if (!refusal || replyCommand == SOCKZ_CMD_OK) return TRUE;
  // The reply need not end with a NUL, so the search for one is bounded by the bytes received.
  CString text = AnsiToText(std::string(buffer, strnlen(buffer, static_cast<size_t>(*size))));
  // refusal is the format and the peer's text its argument, so a percent sign sent by the peer is
  // printed as it stands.
  m_error.Format(refusal, text.GetString());
  return FALSE;
}

// The same for a text, checked against capacity first. A text that is too long clears *size as a
// failed request does, so callers need not tell the two apart.
BOOL CSockZ::DataRequest(int command, const CString& text, int capacity, char* buffer, int* size, const char* refusal,
                         BOOL closedText) {
  std::string payload;
  if (!MakePayload(text, capacity, payload)) {
    *size = 0;
    return FALSE;
  }
  return DataRequest(command, payload, buffer, size, refusal, closedText);
}

// The path requests allow 261 bytes: 260 for the path and one for the NUL.
BOOL CSockZ::CreateRemoteFile(LPCTSTR path) { return AckRequest(SOCKZ_CMD_CREATE_FILE, path, 261); }
BOOL CSockZ::OpenRemoteFile(LPCTSTR path) { return AckRequest(SOCKZ_CMD_OPEN_FILE, path, 261); }
BOOL CSockZ::CloseRemoteFile() { return AckRequest(SOCKZ_CMD_CLOSE_FILE); }
// The limit is on the joined text, not on each path: 521 bytes hold two paths of 519 bytes
// together, the '|' and the NUL. CopyRemoteFile works the same way.
BOOL CSockZ::MoveRemoteFile(LPCTSTR source, LPCTSTR destination) {
  return AckRequest(SOCKZ_CMD_MOVE_FILE, FormatString("%s|%s", source, destination), 521);
}
BOOL CSockZ::DeleteRemoteFile(LPCTSTR path) { return AckRequest(SOCKZ_CMD_DELETE_FILE, path, 261); }
BOOL CSockZ::CopyRemoteFile(LPCTSTR source, LPCTSTR destination) {
  return AckRequest(SOCKZ_CMD_COPY_FILE, FormatString("%s|%s", source, destination), 521);
}
// The printer name goes first in the text although it is the second parameter. The two together
// may take 254 bytes, beside the '|' and the NUL.
BOOL CSockZ::OpenWinPrinter(LPCTSTR userName, LPCTSTR printerName) {
  return AckRequest(SOCKZ_CMD_OPEN_WIN_PRINTER, FormatString("%s|%s", printerName, userName), 256);
}
BOOL CSockZ::CloseWinPrinter() { return AckRequest(SOCKZ_CMD_CLOSE_WIN_PRINTER); }
BOOL CSockZ::StartDocWinPrinter(LPCTSTR documentName) {
  return AckRequest(SOCKZ_CMD_START_DOC_WIN_PRINTER, documentName, 261);
}
BOOL CSockZ::EndDocWinPrinter() { return AckRequest(SOCKZ_CMD_END_DOC_WIN_PRINTER); }
// Host and port are joined with ':' here, unlike the '|' of the other requests with several
// fields.
BOOL CSockZ::OpenNetPrinter(LPCTSTR host, LPCTSTR port) {
  return AckRequest(SOCKZ_CMD_OPEN_NET_PRINTER, FormatString("%s:%s", host, port), 261);
}
BOOL CSockZ::CloseNetPrinter() { return AckRequest(SOCKZ_CMD_CLOSE_NET_PRINTER); }
// The fields are joined with '*', which cannot occur in a Windows file name, in the order file,
// printer, copies, user: a.pdf*Office*2*ann.
BOOL CSockZ::RequestPDFPrint(LPCTSTR userName, LPCTSTR remoteFile, LPCTSTR printerName, UINT copies) {
  return AckRequest(SOCKZ_CMD_PDF_PRINT,
                    FormatString("%s%c%s%c%u%c%s", remoteFile, '*', printerName, '*', copies, '*', userName), 774);
}

// The three write requests pass their block to SendFrame and do not call WaitAck, so TRUE speaks
// for the sending, not for what the peer did with the data. total receives the count that
// SendBlocks adds up as wire bytes.
BOOL CSockZ::WriteRemoteFile(const void* data, DWORD length, DWORD* total) {
  return SendFrame(SOCKZ_CMD_WRITE_FILE, data, length, total, 0);
}
BOOL CSockZ::WriteWinPrinter(const void* data, DWORD length, DWORD* total) {
  return SendFrame(SOCKZ_CMD_WRITE_WIN_PRINTER, data, length, total, 0);
}
BOOL CSockZ::WriteNetPrinter(const void* data, DWORD length, DWORD* total) {
  return SendFrame(SOCKZ_CMD_WRITE_NET_PRINTER, data, length, total, 0);
}

BOOL CSockZ::RequestRemoteExit(UINT exitCode, UINT restartHidden, char* buffer, int* size) {
  return DataRequest(SOCKZ_CMD_REMOTE_EXIT, FormatString("%u|%u", exitCode, restartHidden), 1024, buffer, size,
                     "Unable to exit (%s)", FALSE);
}
// No refusal text is given, so a reply with any command counts as success and its data is taken as
// the version.
BOOL CSockZ::RequestVersion(char* buffer, int* size) {
  return DataRequest(SOCKZ_CMD_GET_VERSION, std::string(), buffer, size, nullptr, FALSE);
}
// A refused read is no file data: it ends the transfer with the peer's text.
BOOL CSockZ::ReadRemoteFile(char* buffer, int* size, DWORD* payloadSize) {
  // Nothing names the file or a position: the request reads on in the file that OpenRemoteFile
  // opened, and ReceiveFile repeats it until an empty reply comes.
  return DataRequest(SOCKZ_CMD_READ_FILE, std::string(), buffer, size, "Ack KO (%s)", FALSE, payloadSize);
}
// The order of the fields differs from that of the parameters: the client address precedes the
// domain, and enumFlags precedes the workstation. The whole text is limited to 256 bytes with its
// NUL.
BOOL CSockZ::RequestUserPrintersList(LPCTSTR user, LPCTSTR domain, UINT printersOnly, LPCTSTR clientAddress,
                                     LPCTSTR workstation, UINT enumFlags, char* buffer, int* size) {
  return DataRequest(
      SOCKZ_CMD_USER_PRINTERS_LIST,
      FormatString("%s|%u|%s|%s|%u|%s", user, printersOnly, clientAddress, domain, enumFlags, workstation), 256, buffer,
      size, nullptr, TRUE);
}
// The refusal has no place for a text, so the peer's reason is not kept in m_error.
BOOL CSockZ::RequestPrintersList(char* buffer, int* size) {
  return DataRequest(SOCKZ_CMD_PRINTERS_LIST, std::string(), buffer, size, "Ack KO", TRUE);
}
BOOL CSockZ::RequestArchiveFileName(LPCTSTR userName, char* buffer, int* size) {
  return DataRequest(SOCKZ_CMD_ARCHIVE_FILE_NAME, userName, 256, buffer, size, "Unable to get archive file name (%s)",
                     TRUE);
}
BOOL CSockZ::RequestSaveArchiveInfos(LPCTSTR recordText, char* buffer, int* size) {
  return DataRequest(SOCKZ_CMD_SAVE_ARCHIVE_INFOS, recordText, 2048, buffer, size,
                     "Unable to save archive file infos (%s)", TRUE);
}
BOOL CSockZ::RequestArchivedFile(LPCTSTR sid, UINT fileId, char* buffer, int* size) {
  return DataRequest(SOCKZ_CMD_ARCHIVED_FILE, FormatString("%s|%u", sid, fileId), 1024, buffer, size,
                     "Unable to get user's archived file from SID and file id (%s)", TRUE);
}
BOOL CSockZ::RequestArchivedFiles(LPCTSTR sid, char* buffer, int* size) {
  return DataRequest(SOCKZ_CMD_ARCHIVED_FILES, FormatString("%s", sid), 1024, buffer, size,
                     "Unable to get user's archived files (%s)", TRUE);
}
BOOL CSockZ::RequestDeleteArchivedFile(LPCTSTR sid, UINT fileId, char* buffer, int* size) {
  // Formatted twice: the id is filled in here and the doubled percent sign leaves a "%s" for
  // DataRequest to fill with the peer's text. File 7 gives "Unable to delete user's archived file
  // '7' (%s)".
  CString refusal = FormatString("Unable to delete user's archived file '%u' (%%s)", fileId);
  return DataRequest(SOCKZ_CMD_DELETE_ARCHIVED_FILE, FormatString("%s|%u", sid, fileId), 1024, buffer, size, refusal,
                     TRUE);
}
// Sends eleven positional fields, so an empty value still takes its place between two separators.
// The order must stay as it is, and the text may take 1024 bytes with its NUL.
BOOL CSockZ::RequestCreateUserPrinter(LPCTSTR userName, LPCTSTR clientName, UINT sessionId, LPCTSTR sessionHost,
                                      LPCTSTR printerName, LPCTSTR driverName, UINT directPrinting, LPCTSTR portName,
                                      LPCTSTR parametersFile, UINT portType, UINT directNetUSB, char* buffer,
                                      int* size) {
  return DataRequest(
      SOCKZ_CMD_CREATE_USER_PRINTER,
      FormatString("%s|%s|%u|%s|%s|%s|%u|%s|%s|%u|%u", userName, clientName, sessionId, sessionHost, printerName,
                   driverName, directPrinting, portName, parametersFile, portType, directNetUSB),
      1024, buffer, size, "Unable to create user's printer (%s)", TRUE);
}
// Eight positional fields, with the port name between the deletion flag and saveParameters.
// DestroyUserPrinters builds on this request and handles the files named in its reply.
BOOL CSockZ::RequestDestroyUserPrinters(LPCTSTR owner1, LPCTSTR owner2, UINT owner3, LPCTSTR owner4, UINT maxWait,
                                        UINT forceDeletion, LPCTSTR portName, UINT saveParameters, char* buffer,
                                        int* size) {
  return DataRequest(SOCKZ_CMD_DESTROY_USER_PRINTERS,
                     FormatString("%s|%s|%u|%s|%u|%u|%s|%u", owner1, owner2, owner3, owner4, maxWait, forceDeletion,
                                  portName, saveParameters),
                     1024, buffer, size, "Unable to destroy user's printers (%s)", TRUE);
}
BOOL CSockZ::RequestDestroyUserPrinter(LPCTSTR printer1, LPCTSTR printer2, LPCTSTR printer3, UINT maxWait,
                                       UINT forceDeletion, UINT saveParameters, char* buffer, int* size) {
  return DataRequest(
      SOCKZ_CMD_DESTROY_USER_PRINTER,
      FormatString("%s|%s|%s|%u|%u|%u", printer1, printer2, printer3, maxWait, forceDeletion, saveParameters), 1024,
      buffer, size, "Unable to destroy user's printer (%s)", TRUE);
}
// The command line and the folder each have a limit of their own, 8192 and 1024 bytes with the
// NUL. The two strings made for the check are not sent; the joined text is converted anew, since
// together it may exceed either limit.
BOOL CSockZ::RequestExecuteCommand(LPCTSTR commandLine, LPCTSTR startFolder, int wait, UINT show, char* buffer,
                                   int* size) {
  std::string line, folder;
  if (!MakePayload(commandLine, 8192, line) || !MakePayload(startFolder, 1024, folder)) {
    *size = 0;
    return FALSE;
  }
  // Only the low 16 bits of show are sent, and unlike the other texts this one ends with a
  // separator: app.exe|C:\tmp|1|5| for a waiting command shown with 5.
  CString text = FormatString("%s|%s|%d|%u|", commandLine, startFolder, wait, show & 0xFFFFu);
  std::string payload = TextToAnsi(text.str());
  // The text did not go through MakePayload, so its terminating NUL is added by hand.
  payload.push_back('\0');
  return DataRequest(SOCKZ_CMD_EXECUTE_COMMAND, payload, buffer, size, "Error while processing ExecuteCommand (%s)",
                     TRUE);
}
// Each field may take 256 bytes with its NUL. part is overwritten by each check and serves for
// nothing else; the joined payload is built afterwards and is not held to one limit for the whole.
BOOL CSockZ::RequestHalqordIdent(LPCTSTR identifier, LPCTSTR host, LPCTSTR port, char* buffer, int* size) {
  std::string part;
  if (!MakePayload(identifier, 256, part) || !MakePayload(host, 256, part) || !MakePayload(port, 256, part)) {
    *size = 0;
    return FALSE;
  }
  std::string payload = TextToAnsi(FormatString("%s|%s|%s", identifier, host, port).str());
  payload.push_back('\0');
  return DataRequest(SOCKZ_CMD_HALQORD_IDENT, payload, buffer, size, "Error while processing HalqordIdent (%s)", TRUE);
}
BOOL CSockZ::RequestSetUserName(LPCTSTR userName, char* buffer, int* size) {
  return DataRequest(SOCKZ_CMD_SET_USER_NAME, FormatString("%s", userName), 1024, buffer, size,
                     "Error while processing SetUserName (%s)", FALSE);
}
BOOL CSockZ::RequestGetUserName(char* buffer, int* size) {
  return DataRequest(SOCKZ_CMD_GET_USER_NAME, std::string(), buffer, size, "Error while processing GetUserName (%s)",
                     FALSE);
}
// Five positional fields, of which the language id is cut to its low 16 bits. A closed connection
// leaves m_error without a new text, as for the other user requests.
BOOL CSockZ::RequestRegisterUser(LPCTSTR sid, LPCTSTR userName, LPCTSTR deviceSystem, LPCTSTR deviceId, UINT languageId,
                                 char* buffer, int* size) {
  return DataRequest(SOCKZ_CMD_REGISTER_USER,
                     FormatString("%s|%s|%s|%s|%u", sid, userName, deviceSystem, deviceId, languageId & 0xFFFFu), 1024,
                     buffer, size, "Error while processing RegisterUser (%s)", FALSE);
}
BOOL CSockZ::RequestUnregisterDevice(LPCTSTR sid, LPCTSTR userName, LPCTSTR deviceSystem, LPCTSTR deviceId,
                                     char* buffer, int* size) {
  return DataRequest(SOCKZ_CMD_UNREGISTER_DEVICE, FormatString("%s|%s|%s|%s", sid, userName, deviceSystem, deviceId),
                     1024, buffer, size, "Error while processing UnregisterDevice (%s)", FALSE);
}

// Wraps the current error in the operation's own text and keeps the result in m_error, so the
// caller sees the prefix: "busy" becomes "ExecuteCommand: error (busy).". It returns FALSE so that
// a failing method can return the call itself.
BOOL CSockZ::Rewrite(const char* failure) {
  m_error = FormatString(failure, m_error.GetString());
  if (sockz::Admits(PRIORITY_ERROR)) sockz::Log()->Error(m_error);
  return FALSE;
}

// Writes the prefixed text to the log and leaves m_error as it was, so the caller gets the bare
// reason. This is the difference from Rewrite; which of the two a method uses decides the error
// text its callers see.
BOOL CSockZ::LogFailure(const char* failure) {
  RLOG(PRIORITY_ERROR, failure, m_error.GetString());
  return FALSE;
}

// Both paths are on the peer, and no file data passes through this endpoint. MoveFile and
// DeleteFile follow the same pattern: one acknowledged request between two log lines.
BOOL CSockZ::CopyFile(LPCTSTR source, LPCTSTR destination) {
  RLOG(PRIORITY_INFO, "Copying remote file '%s' to remote file '%s'...", source, destination);
  if (!CopyRemoteFile(source, destination)) return LogFailure("CopyFile: error (%s).");
  RLOG(PRIORITY_INFO, "CopyFile:remote file '%s' copied to '%s'.", source, destination);
  return TRUE;
}

BOOL CSockZ::MoveFile(LPCTSTR source, LPCTSTR destination) {
  RLOG(PRIORITY_INFO, "Moving remote file '%s' to remote file '%s'...", source, destination);
  if (!MoveRemoteFile(source, destination)) return LogFailure("MoveFile: error (%s).");
  RLOG(PRIORITY_INFO, "MoveFile:remote file '%s' moved to '%s'.", source, destination);
  return TRUE;
}

BOOL CSockZ::DeleteFile(LPCTSTR path) {
  RLOG(PRIORITY_INFO, "Deleting remote file '%s'...", path);
  if (!DeleteRemoteFile(path)) return LogFailure("DeleteFile: error (%s).");
  RLOG(PRIORITY_INFO, "DeleteFile:remote file '%s' deleted.", path);
  return TRUE;
}

// Asks for block after block of the open remote file and appends each to the local one. Only an
// empty reply, the end of the file, gives TRUE. The totals are added to, not cleared, so the
// caller has to start them at zero. A zero in bound.seconds or bound.maxBytes means no such limit.
BOOL CSockZ::ReceiveFile(int file, LPCTSTR localPath, const SockZFileBound& bound, DWORD* bytes, DWORD* wireBytes) {
  ULONGLONG deadline = GetTickCount64() + bound.seconds * 1000ull;
  // The loop may shorten m_timeout, which the requests wait on. The original is kept here, and the
  // loop is left only by break, so that it is put back at the end.
  DWORD timeout = m_timeout;
  CSockZReply reply;
  BOOL result = FALSE;
  for (;;) {
    // One reading of the clock serves both the test and the shortened timeout, so at least one
    // millisecond remains when the timeout is computed. It is rounded up to whole seconds: 2500 ms
    // left gives 3, and 1 ms gives 1 rather than 0.
    ULONGLONG now = GetTickCount64();
    if (bound.seconds && now >= deadline) {
      m_error.Format("the transfer took more than %u seconds", bound.seconds);
      RLOG(PRIORITY_ERROR, "GetFile:%s", m_error.GetString());
      break;
    }
    // No reply is awaited past the deadline.
    if (bound.seconds) m_timeout = std::min<DWORD>(timeout, static_cast<DWORD>((deadline - now + 999) / 1000));
    DWORD payloadSize = 0;
    // Size() sets the capacity again on each pass; otherwise the count of the last block would
    // limit the next one.
    if (!ReadRemoteFile(reply.Data(), reply.Size(), &payloadSize)) {
      LogFailure("GetFile:read remote file error (%s).");
      break;
    }
    if (reply.Count() == 0) {
      result = TRUE;
      break;
    }
    // Checked before the write, so the local file never grows past the bound. With a bound of 100
    // and 90 bytes written, a block of 10 is accepted and one of 11 refused. The sum is made in 64
    // bits, so it cannot wrap as a DWORD would.
    if (bound.maxBytes && *bytes + static_cast<ULONGLONG>(reply.Count()) > bound.maxBytes) {
      m_error.Format("the remote file is larger than %llu bytes", static_cast<unsigned long long>(bound.maxBytes));
      RLOG(PRIORITY_ERROR, "GetFile:%s", m_error.GetString());
      break;
    }
    RLOG(PRIORITY_DEBUG, "GetFile:writing local file %d bytes...", reply.Count());
    // A write that takes only part of the block ends the transfer just as an error does; the
    // remainder is not retried.
    if (write(file, reply.Data(), static_cast<size_t>(reply.Count())) != reply.Count()) {
      SetLastErrorFromErrno();
      m_error.Format("unable to write local file '%s' (%s)", localPath, GetLastErrorText());
      RLOG(PRIORITY_ERROR, "GetFile:write local file error (%s)", m_error.GetString());
      break;
    }
    *bytes += static_cast<DWORD>(reply.Count());
    *wireBytes += payloadSize;
  }
  m_timeout = timeout;
  return result;
}

// Creates the local file first, then opens the remote one, receives it and closes both. An
// existing local file is emptied at once, and it is removed when a later step fails, even the
// opening of the remote file, so callers must not pass a path whose old content they still need.
BOOL CSockZ::GetFile(LPCTSTR localPath, LPCTSTR remotePath, DWORD* bytes, DWORD* wireBytes,
                     const SockZFileBound& bound) {
  *bytes = *wireBytes = 0;
  RLOG(PRIORITY_INFO, "GetFile:creating local file '%s'...", localPath);
  // O_CLOEXEC keeps the descriptor out of programs this process starts meanwhile.
  int file = open(localPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (file < 0) {
    SetLastErrorFromErrno();
    m_error.Format("unable to create local file '%s' (%s)", localPath, GetLastErrorText());
    RLOG(PRIORITY_ERROR, "GetFile:create local file error (%s)", m_error.GetString());
    return FALSE;
  }
  BOOL result = FALSE;
  RLOG(PRIORITY_INFO, "GetFile:local file '%s' created.", localPath);
  RLOG(PRIORITY_INFO, "GetFile:opening remote file '%s'...", remotePath);
  if (!OpenRemoteFile(remotePath)) {
    LogFailure("GetFile:open remote file error (%s).");
  } else {
    RLOG(PRIORITY_INFO, "GetFile:remote file '%s' opened.", remotePath);
    RLOG(PRIORITY_INFO, "GetFile:receiving file's datas...");
    result = ReceiveFile(file, localPath, bound, bytes, wireBytes);
    RLOG(PRIORITY_INFO, "GetFile:file's data received.");
    RLOG(PRIORITY_INFO, "GetFile:closing remote file '%s'...", remotePath);
    // Closing is a request of its own and may replace m_error, so the transfer's error is set
    // aside and restored after a successful close.
    CString transferError = m_error;
    // The remote file is closed after a failed transfer as well, so the peer does not keep it
    // open. If the close fails, its error is the one reported and even a complete transfer counts
    // as failed, which removes the local file.
    if (!CloseRemoteFile()) {
      result = LogFailure("GetFile:close remote file error (%s).");
    } else {
      RLOG(PRIORITY_INFO, "GetFile:remote file '%s' closed (%u bytes/%u compressed).", remotePath, *bytes, *wireBytes);
      if (!result) m_error = transferError;
    }
  }
  close(file);
  // A transfer that did not complete leaves no partial file behind.
  if (!result) unlink(localPath);
  return result;
}

// Reads up to one frame's worth of data. The end of the file is no failure: it gives TRUE with
// *count at 0, and a shorter block is also normal.
BOOL CSockZ::ReadBlock(int file, char* block, ssize_t* count) {
  *count = read(file, block, SOCKZ_MAX_DATA_SIZE);
  if (*count >= 0) return TRUE;
  SetLastErrorFromErrno();
  m_error.Format("unable to read local file (%s)", GetLastErrorText());
  return FALSE;
}

namespace {

// Compressed blocks in flight: one compressed by the caller, the others each on a thread of its own.
// With four the sender keeps ahead of a peer that inflates on one thread.
const int kBlocksInFlight = 4;

// A block read from the file and, for the blocks after the first, its frame as it is being packed.
struct TBlock {
  // Allocated once for each block and reused in each round of SendBlocks, with count telling how
  // much of it is valid.
  std::vector<char> data = std::vector<char>(SOCKZ_MAX_DATA_SIZE);
  ssize_t count = 0;
  // Stays empty for the first block, which SendFrame packs by itself, and is given its size before
  // the packing thread starts.
  std::vector<BYTE> out;
  SockZPacked packed;
  // Members are destroyed in reverse order, and the future of a std::async task waits for the task
  // in its destructor. A field that the task uses must therefore be declared above this one.
  std::future<int> packing;  // last, so that its thread is done before the buffers go
};

}  // namespace

// Sends a local file in rounds: read up to four blocks, pack all but the first on threads, then
// send them in file order. A round that is not full ends the loop. A file of five blocks takes a
// round of four and a round of one; a file of exactly four takes a second round that reads
// nothing. The totals are added to, so the caller clears them.
BOOL CSockZ::SendBlocks(int file, int command, const char* debugLine, const char* errorLine, DWORD* bytes,
                        DWORD* wireBytes) {
  // Sized once and never resized, because the packing threads hold references to its elements.
  // Without compression there is nothing to pack ahead, so one block is enough and no thread is
  // started.
  std::vector<TBlock> blocks(m_noCompression ? 1 : kBlocksInFlight);
  // read starts at the full count only to enter the loop; afterwards it holds the number of blocks
  // the last round filled.
  for (size_t read = blocks.size(); read == blocks.size();) {
    for (read = 0; read < blocks.size(); ++read) {
      // A read error drops the blocks already read in this round, since none of them has been sent
      // yet; those of earlier rounds have gone out.
      if (!ReadBlock(file, blocks[read].data.data(), &blocks[read].count)) return LogFailure(errorLine);
      if (blocks[read].count == 0) break;
    }
    // Starts at 1 because the first block is packed on this thread, inside SendFrame, while the
    // others are being prepared.
    for (size_t i = 1; i < read; ++i) {
      TBlock& block = blocks[i];
      block.out.resize(SOCKZ_MAX_PAYLOAD_SIZE);
      // Each task has a codec of its own, since a codec may not be shared between threads. block
      // refers to the element in the vector, which outlives the task.
      block.packing = std::async(std::launch::async, [this, &block] {
        CSockZCodec codec;
        return Pack(codec, block.data.data(), static_cast<DWORD>(block.count), 0, block.out.data(), block.packed);
      });
    }
    for (size_t i = 0; i < read; ++i) {
      TBlock& block = blocks[i];
      RLOG(PRIORITY_DEBUG, debugLine, static_cast<int>(block.count));
      DWORD total = 0;
      // StartFrame comes before the wait for the packed data, and get() waits for the block's
      // thread, so SendPacked begins with a finished frame. Blocks leave in file order whichever
      // thread is done first.
      BOOL sent = i == 0 ? SendFrame(command, block.data.data(), static_cast<DWORD>(block.count), &total, 0)
                         : StartFrame(command, static_cast<DWORD>(block.count)) &&
                               SendPacked(command, block.packing.get(), block.packed, &total);
      // Leaving here destroys the vector, which waits for the threads still packing later blocks
      // of the round.
      if (!sent) return LogFailure(errorLine);
      *wireBytes += total;
      *bytes += static_cast<DWORD>(block.count);
    }
  }
  return TRUE;
}

namespace {

// Opens a local file for reading; the error text is set on failure.
int OpenLocal(LPCTSTR path, CString& error) {
  // Returns the descriptor, which the caller must close, or a negative value on failure.
  int file = open(path, O_RDONLY | O_CLOEXEC);
  if (file < 0) {
    SetLastErrorFromErrno();
    error.Format("unable to open local file '%s' (%s)", path, GetLastErrorText());
  }
  return file;
}

}  // namespace

// Creates the remote file, sends the local one in blocks and closes both. A failed transfer sends
// no delete request, so what the peer has received by then is left to the peer, unlike the local
// file in GetFile.
BOOL CSockZ::PutFile(LPCTSTR localPath, LPCTSTR remotePath, DWORD* bytes, DWORD* wireBytes) {
  DWORD ignored = 0;
  // The wire count is optional, and PDFPrintFile passes null. The local variable stands in for it,
  // so the code below can write through the pointer without testing it.
  if (!wireBytes) wireBytes = &ignored;
  *bytes = 0;
  RLOG(PRIORITY_INFO, "PutFile:opening local file '%s'...", localPath);
  int file = OpenLocal(localPath, m_error);
  if (file < 0) return LogFailure("PutFile:open local file error (%s)");
  RLOG(PRIORITY_INFO, "PutFile:local file '%s' opened.", localPath);
  RLOG(PRIORITY_INFO, "PutFile:creating remote file '%s'...", remotePath);
  BOOL result = FALSE;
  if (!CreateRemoteFile(remotePath)) {
    LogFailure("PutFile:create remote file error (%s).");
  } else {
    RLOG(PRIORITY_INFO, "PutFile:remote file '%s' created.", remotePath);
    *wireBytes = 0;
    RLOG(PRIORITY_INFO, "PutFile:sending file's datas...");
    result = SendBlocks(file, SOCKZ_CMD_WRITE_FILE, "PutFile:writing remote file %d bytes...",
                        "PutFile:write remote file error (%s).", bytes, wireBytes);
    RLOG(PRIORITY_INFO, "PutFile:file's data sent.");
    RLOG(PRIORITY_INFO, "PutFile:closing remote file '%s'...", remotePath);
    // Kept because the close request may overwrite m_error; as in GetFile, the transfer's own
    // error is reported unless the close fails too.
    CString transferError = m_error;
    if (!CloseRemoteFile()) {
      result = LogFailure("PutFile:close remote file error (%s).");
    } else {
      RLOG(PRIORITY_INFO, "PutFile:remote file '%s' closed.", remotePath);
      if (!result) m_error = transferError;
    }
  }
  close(file);
  return result;
}

// The same course as PutFile, with a network printer in place of the remote file: the printer is
// opened, the file's blocks are written to it, and it is closed whether or not they were sent.
// Both counts are required here.
BOOL CSockZ::NetPrintFile(LPCTSTR localPath, LPCTSTR host, LPCTSTR port, DWORD* bytes, DWORD* wireBytes) {
  *bytes = *wireBytes = 0;
  RLOG(PRIORITY_INFO, "NetPrintFile:opening local file '%s'...", localPath);
  int file = OpenLocal(localPath, m_error);
  if (file < 0) return LogFailure("NetPrintFile:open local file error (%s)");
  RLOG(PRIORITY_INFO, "NetPrintFile:local file '%s' opened.", localPath);
  RLOG(PRIORITY_INFO, "NetPrintFile:opening printer '%s:%s'...", host, port);
  BOOL result = FALSE;
  if (!OpenNetPrinter(host, port)) {
    LogFailure("NetPrintFile:open printer error (%s).");
  } else {
    RLOG(PRIORITY_INFO, "NetPrintFile:printer '%s:%s' opened.", host, port);
    RLOG(PRIORITY_INFO, "NetPrintFile:printing file's datas...");
    result = SendBlocks(file, SOCKZ_CMD_WRITE_NET_PRINTER, "NetPrintFile:printing %d bytes...",
                        "NetPrintFile:write printer error (%s).", bytes, wireBytes);
    RLOG(PRIORITY_INFO, "NetPrintFile:file's data printed.");
    RLOG(PRIORITY_INFO, "NetPrintFile:closing printer '%s:%s'...", host, port);
    // Saved across the close request, so that a failed print is still reported with its own cause.
    CString transferError = m_error;
    if (!CloseNetPrinter()) {
      result = LogFailure("NetPrintFile:close printer error (%s).");
    } else {
      RLOG(PRIORITY_INFO, "NetPrintFile:printer '%s:%s' closed.", host, port);
      if (!result) m_error = transferError;
    }
  }
  close(file);
  return result;
}

// Prints through a spooled document, which needs a strict order: open the printer, start the
// document, send the blocks, end the document, close the printer. TRUE requires each of these
// steps to succeed, and a step that fails ends the sequence, except for the sending itself.
BOOL CSockZ::RAWPrintFile(LPCTSTR userName, LPCTSTR localPath, LPCTSTR printerName, LPCTSTR documentName,
                          DWORD* bytes) {
  *bytes = 0;
  DWORD wireBytes = 0;
  RLOG(PRIORITY_INFO, "RAWPrintFile:opening local file '%s'...", localPath);
  int file = OpenLocal(localPath, m_error);
  if (file < 0) return LogFailure("RAWPrintFile:open local file error (%s)");
  BOOL result = FALSE;
  RLOG(PRIORITY_INFO, "RAWPrintFile:local file '%s' opened.", localPath);
  RLOG(PRIORITY_INFO, "RAWPrintFile:opening printer '%s' with UserName:%s...", printerName, userName);
  if (!OpenWinPrinter(userName, printerName)) {
    LogFailure("RAWPrintFile:open printer error (%s).");
  } else {
    RLOG(PRIORITY_INFO, "RAWPrintFile:printer '%s' opened.", printerName);
    RLOG(PRIORITY_INFO, "RAWPrintFile:start doc printer '%s'...", documentName);
    if (!StartDocWinPrinter(documentName)) {
      LogFailure("RAWPrintFile:start doc printer error (%s).");
    } else {
      RLOG(PRIORITY_INFO, "RAWPrintFile:start doc printer '%s' ok!.", documentName);
      RLOG(PRIORITY_INFO, "RAWPrintFile:printing file's datas...");
      // The outcome is only remembered here, so that the document is ended and the printer closed
      // after a failed transfer too; it becomes the result once both have worked.
      BOOL sent = SendBlocks(file, SOCKZ_CMD_WRITE_WIN_PRINTER, "RAWPrintFile:printing %d bytes...",
                             "RAWPrintFile:write printer error (%s).", bytes, &wireBytes);
      // The ratio is the sent share of what was read: 1000 bytes read and 250 sent give 25.00%. An
      // empty file is shown as 0 instead of dividing by zero.
      RLOG(PRIORITY_INFO, "RAWPrintFile:file's data printed (%u read/%u sent [ratio:%0.2lf%%]).", *bytes, wireBytes,
           *bytes ? wireBytes * 100.0 / *bytes : 0.0);
      RLOG(PRIORITY_INFO, "RAWPrintFile:end doc printer '%s'...", documentName);
      if (!EndDocWinPrinter()) {
        LogFailure("RAWPrintFile:end doc printer error (%s).");
      } else {
        RLOG(PRIORITY_INFO, "RAWPrintFile:end doc printer '%s' ok!.", documentName);
        RLOG(PRIORITY_INFO, "RAWPrintFile:closing printer '%s'...", printerName);
        if (!CloseWinPrinter()) {
          LogFailure("RAWPrintFile:close printer error (%s).");
        } else {
          RLOG(PRIORITY_INFO, "RAWPrintFile:printer '%s' closed.", printerName);
          result = sent;
        }
      }
    }
  }
  close(file);
  return result;
}

// The reply is read as version|fileDate|computerName|upTime. Fields after the first may be absent:
// fileDate and computerName then keep the caller's values, while upTime becomes 0.
BOOL CSockZ::GetVersion(CString& version, CString& fileDate, CString& computerName, int& upTime) {
  RLOG(PRIORITY_INFO, "Getting remote version...");
  CSockZReply reply;
  if (!RequestVersion(reply.Data(), reply.Size())) return LogFailure("GetVersion: error (%s).");
  CStringArrayEx items(reply.Text(), '|');
  version = items.GetItem(0);
  if (items.GetSize() > 1) fileDate = items.GetItem(1);
  if (items.GetSize() > 2) computerName = items.GetItem(2);
  upTime = items.GetSize() > 3 ? static_cast<int>(std::strtol(items.GetItem(3).GetString(), nullptr, 10)) : 0;
  RLOG(PRIORITY_INFO, "Get remote version :%s", version.GetString());
  RLOG(PRIORITY_DEBUG, "Version:'%s', FileDate:'%s', RemoteComputerName:'%s', UpTime:%u", version.GetString(),
       fileDate.GetString(), computerName.GetString(), static_cast<UINT>(upTime));
  return TRUE;
}

// The whole reply, up to its first NUL, is the name. A failure is logged with a prefix, but
// m_error keeps the plain reason.
BOOL CSockZ::GetUserName(CString& userName) {
  RLOG(PRIORITY_INFO, "Getting user name...");
  CSockZReply reply;
  if (!RequestGetUserName(reply.Data(), reply.Size())) return LogFailure("GetUserName: error (%s).");
  userName = reply.Text();
  RLOG(PRIORITY_INFO, "Get user name ok!");
  RLOG(PRIORITY_DEBUG, "UserName:'%s'", userName.GetString());
  return TRUE;
}

// The reply's text is only logged. On failure m_error carries the "SetUserName" prefix, because
// Rewrite is used here and not LogFailure.
BOOL CSockZ::SetUserName(LPCTSTR userName) {
  RLOG(PRIORITY_INFO, "Setting user name...");
  CSockZReply reply;
  if (!RequestSetUserName(userName, reply.Data(), reply.Size())) return Rewrite("SetUserName: error (%s).");
  RLOG(PRIORITY_INFO, "SetUserName:%s", reply.Text().GetString());
  return TRUE;
}

// TRUE means the peer replied OK to the request; nothing here waits for it to have exited.
BOOL CSockZ::RemoteExit(UINT exitCode, UINT restartHidden) {
  RLOG(PRIORITY_INFO, "Requesting for remote exiting (ExitCode:%u,RestartHidden:%u)...", exitCode, restartHidden);
  CSockZReply reply;
  if (!RequestRemoteExit(exitCode, restartHidden, reply.Data(), reply.Size())) {
    return LogFailure("Remote exit: error (%s).");
  }
  return TRUE;
}

// wait is a field for the peer and does not lengthen the wait on this side, which stays at
// m_timeout. The response text goes to the log and is not returned.
BOOL CSockZ::ExecuteCommand(LPCTSTR commandLine, LPCTSTR startFolder, BOOL wait, UINT show) {
  RLOG(PRIORITY_INFO, "Executing command '%s'[%s] (Wait:%u, Show:%u)...", commandLine, startFolder,
       static_cast<UINT>(wait), show);
  CSockZReply reply;
  if (!RequestExecuteCommand(commandLine, startFolder, wait, show, reply.Data(), reply.Size())) {
    return Rewrite("ExecuteCommand: error (%s).");
  }
  RLOG(PRIORITY_INFO, "ExecuteCommand response:%s", reply.Text().GetString());
  return TRUE;
}

// An accepted request is answered with the port as text, which is returned unchanged in
// attachedPort; on failure attachedPort is not touched.
BOOL CSockZ::HalqordIdent(LPCTSTR identifier, LPCTSTR host, LPCTSTR port, CString& attachedPort) {
  RLOG(PRIORITY_INFO, "Sending Halqord ident with '%s:%s:%s'...", identifier, host, port);
  CSockZReply reply;
  if (!RequestHalqordIdent(identifier, host, port, reply.Data(), reply.Size())) {
    return Rewrite("HalqordIdent: error (%s).");
  }
  attachedPort = reply.Text();
  RLOG(PRIORITY_INFO, "HalqordIdent reply(port):'%s'", attachedPort.GetString());
  RLOG(PRIORITY_DEBUG, "TrovanelS attached port:'%s'", attachedPort.GetString());
  return TRUE;
}

// The reply is read as id|lastLogin|devices, with "##" between the devices: 12|x|a##b gives the id
// 12, the last login x and the devices a and b. devices is cleared even if the request fails,
// while registerId and lastLogin then keep their values.
BOOL CSockZ::RegisterUser(LPCTSTR sid, LPCTSTR userName, LPCTSTR deviceSystem, LPCTSTR deviceId, WORD languageId,
                          int& registerId, CString& lastLogin, CStringArray& devices) {
  RLOG(PRIORITY_INFO, "Registering user '%s' {%s} / DeviceId:[%s]%s / LangId:%u...", userName, sid, deviceSystem,
       deviceId, languageId);
  devices.RemoveAll();
  CSockZReply reply;
  if (!RequestRegisterUser(sid, userName, deviceSystem, deviceId, languageId, reply.Data(), reply.Size())) {
    return Rewrite("RegisterUser: error (%s).");
  }
  CString text = reply.Text();
  RLOG(PRIORITY_INFO, "RegisterUser:%s", text.GetString());
  CStringArrayEx items(text, '|');
  // A first field that does not start with a number gives the id 0, since strtol reports no error
  // here.
  registerId = static_cast<int>(std::strtol(items.GetItem(0).GetString(), nullptr, 10));
  if (items.GetSize() > 1) lastLogin = items.GetItem(1);
  if (items.GetSize() > 2) {
    // The range-for keeps the temporary array alive for the whole loop. Empty pieces, such as one
    // left by a separator at the end, are not added.
    for (const CString& device : CStringArrayEx(items.GetItem(2), CString("##"))) {
      if (!device.IsEmpty()) devices.Add(device);
    }
  }
  RLOG(PRIORITY_INFO, " registerId for '%s' {%s} / DeviceId:%s / RegisterId:%u / Lastlogin:%s", userName, sid, deviceId,
       static_cast<UINT>(registerId), lastLogin.GetString());
  return TRUE;
}

// Needs the same four identifying fields as RegisterUser, without the language. The reply's text
// is only logged.
BOOL CSockZ::UnregisterDevice(LPCTSTR sid, LPCTSTR userName, LPCTSTR deviceSystem, LPCTSTR deviceId) {
  RLOG(PRIORITY_INFO, "Unregistering device for user '%s' {%s} / DeviceId:[%s]%s...", userName, sid, deviceSystem,
       deviceId);
  CSockZReply reply;
  if (!RequestUnregisterDevice(sid, userName, deviceSystem, deviceId, reply.Data(), reply.Size())) {
    return Rewrite("UnregisterDevice: error (%s).");
  }
  RLOG(PRIORITY_INFO, "UnregisterDevice:%s", reply.Text().GetString());
  RLOG(PRIORITY_INFO, " Unregistering device for user '%s' {%s} / DeviceId:[%s]%s OK", userName, sid, deviceSystem,
       deviceId);
  return TRUE;
}

// Works in two steps: the file is put into the peer's work folder, then the peer is asked to print
// it under that name. The print request must come second, since it refers to the file by its
// remote path.
BOOL CSockZ::PDFPrintFile(LPCTSTR userName, LPCTSTR localPath, LPCTSTR printerName, UINT copies, DWORD* bytes) {
  // The doubled percent signs leave a variable reference that is sent unexpanded. For the user ann
  // and /tmp/a.pdf the path is %TROVANELSVCWORKDIR%\ann-a.pdf; the prefix keeps files of the same
  // name from different users apart.
  CString remote = FormatString("%%%s%%\\%s-%s", "TROVANELSVCWORKDIR", userName, GetPathPart(localPath, 1).GetString());
  RLOG(PRIORITY_INFO, "PDFPrintFile:putting file '%s' to '%s' with username:'%s'...", localPath, remote.GetString(),
       userName);
  if (!PutFile(localPath, remote, bytes, nullptr)) return LogFailure("PDFPrintFile: put file error (%s)");
  RLOG(PRIORITY_INFO, "PDFPrintFile:Sending PDFPrint command with printer '%s'...", printerName);
  if (!RequestPDFPrint(userName, remote, printerName, copies)) {
    return LogFailure("PDFPrintFile: sending PDFPrint error (%s).");
  }
  RLOG(PRIORITY_INFO, "PDFPrintFile:PDFPrint to '%s' ok!", printerName);
  return TRUE;
}

// First asks for the remote path of the archived file, then fetches that file into localFolder
// within bound. localPath is set before the transfer, so it is filled in even when GetFile fails
// and has removed the file.
BOOL CSockZ::GetUserArchivedFileFromId(LPCTSTR sid, UINT fileId, LPCTSTR localFolder, CString& localPath,
                                       const SockZFileBound& bound) {
  RLOG(PRIORITY_INFO, "Getting user's archived file from SID and id [%s,%u]...", sid, fileId);
  CSockZReply reply;
  if (!RequestArchivedFile(sid, fileId, reply.Data(), reply.Size())) {
    return Rewrite("GetUserArchivedFileFromId: error (%s).");
  }
  CString remote = reply.Text();
  RLOG(PRIORITY_INFO, "Remote file name:%s", remote.GetString());
  // Only the last component of the peer's path is used, so its folders do not appear in the local
  // path.
  localPath = CombinePath(localFolder, RemoteFileName(remote));
  DWORD bytes = 0, wireBytes = 0;
  if (!GetFile(localPath, remote, &bytes, &wireBytes, bound)) return Rewrite("GetFile: error (%s).");
  return TRUE;
}

// Only the acceptance of the request counts; the reply's data is not read, and on failure m_error
// holds the peer's text within the prefix.
BOOL CSockZ::DeleteUserArchivedFileFromSid(LPCTSTR sid, UINT fileId) {
  RLOG(PRIORITY_INFO, "Deleting user's file '%u' for SID {%s}...", fileId, sid);
  CSockZReply reply;
  if (!RequestDeleteArchivedFile(sid, fileId, reply.Data(), reply.Size())) {
    return Rewrite("DeleteUserArchivedFileFromSid: error (%s).");
  }
  return TRUE;
}

// Splits the reply to a destroy request: the text before the '|' is handed to the caller, and the
// part after it lists the parameter files to fetch, separated by ';'. From
// done|C:\w\a.dat;C:\w\b.dat the caller gets "done", and a.dat and b.dat are copied into
// localFolder. A file that cannot be fetched is logged by GetFile and does not stop the others.
void CSockZ::TakeDestroyReply(const CString& text, UINT saveParameters, LPCTSTR localFolder, CString& reply) {
  CStringArrayEx items(text, '|');
  reply = items.GetItem(0);
  // The files are fetched only if saving was asked for, a folder is given and the reply has a
  // second field. The pointer is tested before it is read, so a null folder simply means no files.
  if (!saveParameters || !localFolder || !*localFolder || items.GetSize() < 2) return;
  CString folder = ExpandEnvVars(localFolder, FALSE);
  // The result is not examined: without the folder, GetFile cannot create its local file, and logs
  // that for each one.
  if (!DirectoryExists(folder)) CreateDirectory(folder, nullptr);
  for (const CString& remote : CStringArrayEx(items.GetItem(1), ';')) {
    // Only the file name of the service's path is used: the file stays inside the folder.
    CString local = CombinePath(folder, RemoteFileName(remote));
    RLOG(PRIORITY_INFO, "Getting printer parameters file remote:'%s', local:'%s'...", remote.GetString(),
         local.GetString());
    DWORD bytes = 0, wireBytes = 0;
    if (GetFile(local, remote, &bytes, &wireBytes)) {
      RLOG(PRIORITY_INFO, "Printer parameters file remote:'%s', local:'%s' successfully got.", remote.GetString(),
           local.GetString());
    }
  }
}

// The parameter files are fetched before the method returns, so a call with saveParameters lasts
// as long as those transfers. Their failure does not change the result, which tells only whether
// the peer accepted the destruction.
BOOL CSockZ::DestroyUserPrinter(LPCTSTR printer1, LPCTSTR printer2, LPCTSTR printer3, UINT maxWait, UINT forceDeletion,
                                UINT saveParameters, LPCTSTR localFolder, CString& reply) {
  // This text is only for the log lines. A null folder is replaced by an empty text, as it must
  // not reach the "%s".
  CString what =
      FormatString("%s/%s/%s/%u/%s", printer2, printer1, printer3, saveParameters, localFolder ? localFolder : "");
  RLOG(PRIORITY_INFO, "Destroying user's printer for '%s'...", what.GetString());
  CSockZReply buffer;
  if (!RequestDestroyUserPrinter(printer1, printer2, printer3, maxWait, forceDeletion, saveParameters, buffer.Data(),
                                 buffer.Size())) {
    return LogFailure("DestroyUserPrinter: error (%s).");
  }
  TakeDestroyReply(buffer.Text(), saveParameters, localFolder, reply);
  RLOG(PRIORITY_INFO, "Destroy user's printer for '%s' ok!", what.GetString());
  RLOG(PRIORITY_DEBUG, "DestroyPrinter-Infos:'%s'", reply.GetString());
  return TRUE;
}

// The form for several printers, chosen by owner and port instead of by printer. The reply has the
// same layout as that of DestroyUserPrinter and goes through the same TakeDestroyReply.
BOOL CSockZ::DestroyUserPrinters(LPCTSTR owner1, LPCTSTR owner2, UINT owner3, LPCTSTR owner4, UINT maxWait,
                                 UINT forceDeletion, LPCTSTR portName, UINT saveParameters, LPCTSTR localFolder,
                                 CString& reply) {
  CString what = FormatString("%s/%s/%u/%s/%s/%u/%s", owner2, owner1, owner3, owner4, portName, saveParameters,
                              localFolder ? localFolder : "");
  RLOG(PRIORITY_INFO, "Destroying user's printers for '%s'...", what.GetString());
  CSockZReply buffer;
  if (!RequestDestroyUserPrinters(owner1, owner2, owner3, owner4, maxWait, forceDeletion, portName, saveParameters,
                                  buffer.Data(), buffer.Size())) {
    return LogFailure("DestroyUserPrinters: error (%s).");
  }
  TakeDestroyReply(buffer.Text(), saveParameters, localFolder, reply);
  RLOG(PRIORITY_INFO, "Destroy user's printers for '%s' ok!", what.GetString());
  RLOG(PRIORITY_DEBUG, "DestroyPrinters-Infos:'%s'", reply.GetString());
  return TRUE;
}

BOOL CSockZ::GetArchiveUsersList(LPVOID, LPVOID) {
  RLOG(PRIORITY_INFO, "Getting archive users list...");
  return FALSE;
}

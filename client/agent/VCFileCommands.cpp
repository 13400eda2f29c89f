/*
 * Carries out the host's file commands on one open file and on the client's work folder. A path
 * for a file or folder command is first made relative to that folder and only then handed to the
 * folder object, except for the log alias, which is opened directly. Create or open fills m_file,
 * which the write, read, time and size commands use until the close; a second open is refused
 * meanwhile. Results go into the shared reply frame, failures into the error text through Fail.
 */
#include "client/agent/VCFileCommands.h"

#include <cstring>

#include "client/agent/ClientMessages.h"
#include "client/agent/ClientSettings.h"
#include "client/agent/VCPayload.h"
#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/base/PathUtils.h"
#include "commonlibcpp/base/SystemUtils.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/SystemTime.h"
#include "platform/WinError.h"

namespace {

const size_t kSystemTimeSize = VC_SYSTEMTIME_SIZE;

const char* AccessDeniedText() { return GetErrorText(ERROR_ACCESS_DENIED); }

}  // namespace

// m_folder is a reference obtained from the context, so the folder object must outlive this
// handler.
CVCFileCommands::CVCFileCommands(CClientContext& context, CVCReplyFrame& reply)
    : CVCCommands(context, reply), m_folder(context.GetWorkFolder()) {}

BOOL CVCFileCommands::Confine(LPCTSTR hostPath, CString& relative) const {
  if (m_folder.Locate(hostPath, relative)) return TRUE;
  m_context.Log(PRIORITY_ERROR, "VCCmd: path '%s' refused: it lies outside the client work folder", hostPath);
  // Set after the log call, so that logging cannot replace the code that callers turn into their
  // error text.
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}

BOOL CVCFileCommands::NoFileOpen(CString& error, LPCTSTR command) const {
  return Fail(error, command, CClientMessages::FormatMessageNoLevel(Language(), 119));
}

// The reason comes from the last error, so nothing that may change it should run between the
// failed call and this one.
BOOL CVCFileCommands::OpenFailed(CString& error, LPCTSTR command, UINT message, LPCTSTR path) const {
  return Fail(error, command, CClientMessages::FormatMessageNoLevel(Language(), message, path, GetLastErrorText()));
}

// act runs only when Confine accepted the path. Both kinds of failure end in the same message, and
// the last error left behind tells them apart.
BOOL CVCFileCommands::OnLocalPath(LPCTSTR path, LPCTSTR command, UINT message, CString& error,
                                  const std::function<BOOL(const CString&)>& act) {
  CString relative;
  if (!Confine(path, relative) || !act(relative)) return OpenFailed(error, command, message, path);
  return TRUE;
}

// Records whether the file is opened for writing, because FileSetTime depends on it. The flag is
// set even when the open fails; FileSetTime therefore checks for an open file before it looks at
// the flag.
BOOL CVCFileCommands::OpenWorkFile(const CString& relative, UINT flags) {
  m_writable = (flags & CFile::modeWrite) ? TRUE : FALSE;
  return m_folder.OpenFile(m_file, relative, flags | CFile::shareDenyNone | CFile::typeBinary);
}

// sizeof includes the closing NUL, so the payload for "4.7.0220" is 9 bytes.
BOOL CVCFileCommands::VCCmdGetVersion(CString&) {
  return m_reply.SetPayload(CLIENT_VERSION_TEXT, sizeof(CLIENT_VERSION_TEXT));
}

BOOL CVCFileCommands::VCCmdFileCreate(LPCTSTR path, CString& error) {
  m_context.Log(PRIORITY_DEBUG, "VCCmd:FileCreate FileName=%s (curdir=%s)", path, GetCurrentDir().GetString());
  // Checked before the path is touched: a file that is already open stays open, and the host must
  // close it first.
  if (m_file.IsOpen()) {
    return Fail(error, "FileCreate",
                CClientMessages::FormatMessageNoLevel(Language(), 117, m_file.GetFilePath().GetString()));
  }
  return OnLocalPath(path, "FileCreate", 36, error, [this](const CString& relative) {
    return OpenWorkFile(relative, CFile::modeCreate | CFile::modeWrite);
  });
}

BOOL CVCFileCommands::VCCmdFileOpen(LPCTSTR path, CString& error) {
  m_context.Log(PRIORITY_DEBUG, "VCCmd:FileOpen FileName=%s", path);
  CString log = m_context.GetLogFileName();
  DWORD limit = 0xFFFFFFFF;
  BOOL alias = CString(path).CompareNoCase(CLIENT_LOG_ALIAS) == 0;
  // The size is taken once, before the open. Lines the log gains later, such as the Debug line
  // below, lie beyond the limit and are not sent.
  if (alias) {
    if (!GetFileSizeByName(log, limit)) {
      m_context.Log(PRIORITY_ERROR, "Unable to get file size for current log file:%s (%s)", log.GetString(),
                    GetLastErrorText());
      // With an unknown size the log reads as empty: a limit of 0 makes FileRead return no bytes
      // and FileGetSize answer 0.
      limit = 0;
    }
    m_context.Log(PRIORITY_DEBUG, "Log file size:%u", limit);
  }
  if (m_file.IsOpen()) {
    return Fail(error, "FileOpen",
                CClientMessages::FormatMessageNoLevel(Language(), 117, m_file.GetFilePath().GetString()));
  }
  // The log alias names the engine's own log, wherever its configuration put it.
  if (alias) {
    // Set here because this branch does not pass through OpenWorkFile, which sets it for work
    // files.
    m_writable = FALSE;
    if (!m_file.Open(log, CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary)) {
      return OpenFailed(error, "FileOpen", 37, log);
    }
  } else if (!OnLocalPath(path, "FileOpen", 37, error,
                          [this](const CString& relative) { return OpenWorkFile(relative, CFile::modeRead); })) {
    return FALSE;
  }
  // Taken over only after a successful open, so a refused FileOpen does not change the limit of
  // the file already open. A work file gets 0xFFFFFFFF, which FileGetSize takes as no limit.
  m_readLimit = limit;
  return TRUE;
}

BOOL CVCFileCommands::VCCmdFileClose(CString& error) {
  m_context.Log(PRIORITY_DEBUG, "VCCmd:FileClose");
  if (!m_file.IsOpen()) return NoFileOpen(error, "FileClose");
  m_file.Close();
  return TRUE;
}

// The request carries no offset. The bytes go to the file's current position, so the host must
// send its chunks in file order.
BOOL CVCFileCommands::VCCmdFileWrite(const BYTE* data, WORD length, CString& error) {
  m_context.Log(PRIORITY_DEBUG, "VCCmd:FileWrite");
  if (!m_file.IsOpen()) return NoFileOpen(error, "FileWrite");
  try {
    m_file.Write(data, length);
  } catch (const CFileException& failure) {
    return Fail(error, "FileWrite", GetErrorText(static_cast<DWORD>(failure.m_lOsError)));
  }
  return TRUE;
}

// The request is six bytes, a 32-bit offset and a 16-bit maximum, both little-endian. The data is
// read straight into the reply's payload. Reading fewer bytes than asked, or none, is a success,
// and the payload length tells the host how many came.
BOOL CVCFileCommands::VCCmdFileRead(const BYTE* data, WORD length, CString& error) {
  m_context.Log(PRIORITY_DEBUG, "VCCmd:FileRead");
  if (!m_file.IsOpen()) return NoFileOpen(error, "FileRead");
  if (length < 6) return Fail(error, "FileRead", CClientMessages::FormatMessageNoLevel(Language(), 115));
  DWORD offset = GetLE32(data);
  int maximum = GetLE16(data + 4);
  // In 64 bits: an offset near 2^32 cannot wrap past the limit.
  if (static_cast<ULONGLONG>(offset) + static_cast<ULONGLONG>(maximum) > m_readLimit) {
    m_context.Log(PRIORITY_INFO, "Read file size is limited to %u", m_readLimit);
    // With a limit of 1000, offset 900 and maximum 200, the sum 1100 passes the limit and 100
    // bytes remain. An offset of 1000 or more leaves none; testing it first keeps the unsigned
    // subtraction from wrapping.
    maximum = offset >= m_readLimit ? 0 : static_cast<int>(m_readLimit - offset);
  }
  m_context.Log(PRIORITY_DEBUG, "Read from offset:%u (MaxFileLength:%u) - Max read:%d", offset, m_readLimit, maximum);
  if (maximum > VC_PAYLOAD_MAX) {
    m_context.Log(PRIORITY_WARN, "Read max length > buffer size --> new max length:%d", VC_PAYLOAD_MAX);
    // The read goes directly into the payload, so the count must not pass its size. The host gets
    // the rest by asking again from a later offset.
    maximum = VC_PAYLOAD_MAX;
  }
  UINT read = 0;
  try {
    m_file.Seek(offset, CFile::begin);
    read = maximum > 0 ? m_file.Read(m_reply.Payload(), static_cast<UINT>(maximum)) : 0;
  } catch (const CFileException& failure) {
    return Fail(error, "FileRead", GetErrorText(static_cast<DWORD>(failure.m_lOsError)));
  }
  m_context.Log(PRIORITY_DEBUG, "%d bytes read", static_cast<int>(read));
  m_reply.SetPayloadLength(static_cast<WORD>(read));
  return TRUE;
}

BOOL CVCFileCommands::VCCmdFileDelete(LPCTSTR path, CString& error) {
  m_context.Log(PRIORITY_DEBUG, "VCCmd:FileDelete FileName=%s", path);
  return OnLocalPath(path, "FileDelete", 125, error,
                     [this](const CString& relative) { return m_folder.DeleteFile(relative); });
}

// The destination comes first here, while the folder's MoveFile takes the source first.
BOOL CVCFileCommands::VCCmdFileMove(LPCTSTR destination, LPCTSTR source, CString& error) {
  m_context.Log(PRIORITY_DEBUG, "VCCmd:FileMove FileNameSrc=%s FileNameDst=%s", source, destination);
  CString from, to;
  // Both ends must lie in the work folder. The first check that fails stops the chain, so nothing
  // is moved and the last error belongs to that check.
  if (!Confine(source, from) || !Confine(destination, to) || !m_folder.MoveFile(from, to)) {
    return Fail(error, "FileMove",
                CClientMessages::FormatMessageNoLevel(Language(), 124, source, destination, GetLastErrorText()));
  }
  return TRUE;
}

BOOL CVCFileCommands::VCCmdFileSetTime(const BYTE* data, WORD length, CString& error) {
  m_context.Log(PRIORITY_DEBUG, "VCCmd:FileSetTime");
  if (!m_file.IsOpen()) return NoFileOpen(error, "FileSetTime");
  // The payload is three times of 16 bytes each, 48 in all, passed on in the order creation, last
  // access, last write. Bytes after the 48th are ignored.
  if (length < 3 * kSystemTimeSize) {
    return Fail(error, "FileSetTime", CClientMessages::FormatMessageNoLevel(Language(), 115));
  }
  FILETIME times[3] = {};
  for (int i = 0; i < 3; ++i) {
    SYSTEMTIME time = GetSystemTime(data + i * kSystemTimeSize);
    SystemTimeToFileTime(&time, &times[i]);
  }
  // As on Windows, times are set through a file opened for writing only.
  if (!m_writable) SetLastError(ERROR_ACCESS_DENIED);
  if (!m_writable || !m_file.SetFileTime(&times[0], &times[1], &times[2])) {
    return Fail(error, "FileSetTime", CClientMessages::FormatMessageNoLevel(Language(), 121, GetLastErrorText()));
  }
  return TRUE;
}

// The reply has the layout that FileSetTime takes, so the host can send the 48 bytes back
// unchanged. Parts of a time finer than a millisecond are lost in the SYSTEMTIME form.
BOOL CVCFileCommands::VCCmdFileGetTime(CString& error) {
  m_context.Log(PRIORITY_DEBUG, "VCCmd:FileGetTime");
  if (!m_file.IsOpen()) return NoFileOpen(error, "FileGetTime");
  FILETIME times[3] = {};
  if (!m_file.GetFileTime(&times[0], &times[1], &times[2])) {
    return Fail(error, "FileGetTime", CClientMessages::FormatMessageNoLevel(Language(), 120, GetLastErrorText()));
  }
  for (int i = 0; i < 3; ++i) {
    SYSTEMTIME time{};
    FileTimeToSystemTime(&times[i], &time);
    PutSystemTime(m_reply.Payload() + i * kSystemTimeSize, time);
  }
  m_reply.SetPayloadLength(3 * kSystemTimeSize);
  return TRUE;
}

BOOL CVCFileCommands::VCCmdFileGetSize(CString& error) {
  m_context.Log(PRIORITY_DEBUG, "VCCmd:FileGetSize");
  if (!m_file.IsOpen()) return NoFileOpen(error, "FileGetSize");
  DWORD high = 0, low = 0;
  m_file.GetFileSize(high, low);
  // The log read through its alias is the log as it was at the open (it grows while it is read).
  if (m_readLimit != 0xFFFFFFFF && (high != 0 || low > m_readLimit)) {
    high = 0;
    low = m_readLimit;
  }
  // High half first, each half big-endian, so the eight bytes read as one 64-bit number: a size of
  // 0x100000002 is sent as 00 00 00 01 00 00 00 02.
  PutBE32(m_reply.Payload(), high);
  PutBE32(m_reply.Payload() + 4, low);
  m_reply.SetPayloadLength(8);
  return TRUE;
}

// A missing file or folder is an answer, not a failure: the command succeeds with a 32-bit 1 or 0.
BOOL CVCFileCommands::ReplyExists(BOOL exists) {
  PutLE32(m_reply.Payload(), exists ? 1 : 0);
  m_reply.SetPayloadLength(4);
  return TRUE;
}

BOOL CVCFileCommands::VCCmdFileExists(LPCTSTR path, CString& error) {
  m_context.Log(PRIORITY_DEBUG, "VCCmd:FileExists FileName=%s (curdir=%s)", path, GetCurrentDir().GetString());
  CString relative;
  // A path outside the work folder fails with the access-denied text instead of answering 0, so
  // the host can tell a refusal from a missing file.
  if (!Confine(path, relative)) return Fail(error, "FileExists", AccessDeniedText());
  BOOL exists = m_folder.FileExists(relative);
  m_context.Log(PRIORITY_DEBUG, "VCCmd:FileExists FileName=%s Exist=%d", path, exists);
  return ReplyExists(exists);
}

BOOL CVCFileCommands::VCCmdDirCreate(LPCTSTR path, CString& error) {
  m_context.Log(PRIORITY_DEBUG, "VCCmd:DirCreate DirName=%s", path);
  return OnLocalPath(path, "DirCreate", 122, error,
                     [this](const CString& relative) { return m_folder.CreateFolders(relative); });
}

BOOL CVCFileCommands::VCCmdDirRemove(LPCTSTR path, CString& error) {
  m_context.Log(PRIORITY_DEBUG, "VCCmd:DirRemove DirName=%s", path);
  return OnLocalPath(path, "DirRemove", 123, error,
                     [this](const CString& relative) { return m_folder.RemoveFolder(relative); });
}

BOOL CVCFileCommands::VCCmdDirExists(LPCTSTR path, CString& error) {
  m_context.Log(PRIORITY_DEBUG, "VCCmd:DirExists DirName=%s", path);
  CString relative;
  if (!Confine(path, relative)) return Fail(error, "DirExists", AccessDeniedText());
  BOOL exists = m_folder.FolderExists(relative);
  m_context.Log(PRIORITY_DEBUG, "VCCmd:DirExists DirName=%s Exist=%d", path, exists);
  return ReplyExists(exists);
}

BOOL CVCFileCommands::VCCmdFileExecute(LPCTSTR commandLine, LPCTSTR startFolder, CString& error) {
  m_context.Log(PRIORITY_DEBUG, "VCCmd:FileExecute Command='%s' StartDir='%s'", commandLine, startFolder);
  if (!RegGetHKLMTrovanelClientAllowFileExecute()) {
    m_context.Log(PRIORITY_ERROR,
                  "VCCmd:FileExecute refused: the host may not start programs on this device (machine setting "
                  "%s is off)",
                  RegValuePathTrovanelClientAllowFileExecute().GetString());
  } else if (ExecuteProgram(commandLine, startFolder, FALSE, 1)) {
    return TRUE;
  }
  // A refusal by the setting and a failed start both end here with the same message; the line
  // logged above marks the refusal.
  return Fail(error, "FileExecute", CClientMessages::FormatMessageNoLevel(Language(), 126, commandLine));
}

BOOL CVCFileCommands::VCCmdWriteLog(const BYTE* data, WORD length, CString& error) {
  if (length < 4) return Fail(error, "WriteLog", CClientMessages::FormatMessageNoLevel(Language(), 115));
  int priority = static_cast<int>(GetLE32(data));
  const char* text = reinterpret_cast<const char*>(data + 4);
  // The text ends at its first NUL or at the end of the payload, whichever comes first, so the
  // host need not send a NUL. A length of 10 leaves at most 6 bytes of text, and a length of 4
  // gives an empty line.
  CString line = AnsiToText(std::string_view(text, strnlen(text, length - 4u)));
  m_context.Log(PRIORITY_DEBUG, "VCCmd:WriteLog Text='%s' Level='%d'", line.GetString(), priority);
  // The line is written with the host's own priority. Without a logger the command still succeeds.
  if (m_context.GetLogger()) m_context.GetLogger()->Log(priority, line);
  return TRUE;
}

BOOL CVCFileCommands::VCCmdEnumDrives(CString&) {
  m_context.Log(PRIORITY_DEBUG, "VCCmd:EnumDrives");
  for (int letter = 0; letter < 26; ++letter) {
    char root[4] = {static_cast<char>('A' + letter), ':', '\\', '\0'};
    // One 32-bit drive type per letter, at four times the letter's index: C is at offset 8, and 26
    // letters fill 104 bytes. Letters without a drive keep their place, so the host can index the
    // reply by letter.
    PutLE32(m_reply.Payload() + 4 * letter, GetDriveType(root));
  }
  m_context.Dump(PRIORITY_DEBUG, "DrivesType", m_reply.Payload(), 104);
  m_reply.SetPayloadLength(104);
  return TRUE;
}

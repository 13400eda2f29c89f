// The compound transfers and the session-level operations of CIndWtsCtxApiTrovanel.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <vector>

#include "client/agent/ZlibEx.h"
#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/base/FileText.h"
#include "commonlibcpp/base/MD5Context.h"
#include "commonlibcpp/base/PathUtils.h"
#include "commonlibcpp/log/LogFactory.h"
#include "console/channel/IndWtsCtxApiTrovanel.h"
#include "platform/Environment.h"
#include "platform/SystemTime.h"

namespace {

// A compressed block must fit the 2000-byte payload: fixed Huffman codes take at most 9 bits a byte,
// plus the stream header and the block's closing bits, so compressed jobs read smaller raw blocks.
const DWORD kRawBlock = VC_PAYLOAD_MAX;
// By the 9-bit bound, 1760 bytes take at most 15840 bits, or 1980 bytes, which leaves 20 of the
// 2000 for the header and the closing bits. Raising this value eats into that reserve, and
// SendData refuses a block that no longer fits.
const DWORD kCompressedRawBlock = 1760;
// Offsets and byte totals are DWORDs, so 4294967295 bytes is the largest file they can count.
const ULONGLONG kMaxTransfer = 0xFFFFFFFFull;

// A local file descriptor closed with its scope.
class CLocalFile {
 public:
  // O_CLOEXEC keeps the descriptor out of programs this process starts. The mode 0600 applies only
  // when O_CREAT makes a new file, which then belongs to its owner alone.
  CLocalFile(LPCTSTR path, int flags) : m_fd(open(path, flags | O_CLOEXEC, 0600)) {}
  ~CLocalFile() {
    if (m_fd >= 0) close(m_fd);
  }
  bool IsOpen() const { return m_fd >= 0; }
  int Fd() const { return m_fd; }
  // Reads up to count bytes (fewer only at the end); -1 on failure.
  long Read(BYTE* buffer, DWORD count) const {
    DWORD got = 0;
    // A single read may return less than asked for before the end. PutFile and SendFile take a
    // short block as the end of the file, so without this loop they could stop too early.
    while (got < count) {
      ssize_t n = read(m_fd, buffer + got, count - got);
      if (n < 0) return -1;
      if (n == 0) break;
      got += static_cast<DWORD>(n);
    }
    return static_cast<long>(got);
  }
  bool Write(const BYTE* data, DWORD length) const {
    // Goes on after a partial write. A length of 0 succeeds without a call, which GetFile relies
    // on when the last remote block is empty.
    for (DWORD done = 0; done < length;) {
      ssize_t n = write(m_fd, data + done, length - done);
      if (n <= 0) return false;
      done += static_cast<DWORD>(n);
    }
    return true;
  }
  // Returns 0 for an empty file and also when fstat fails.
  ULONGLONG Size() const {
    struct stat info = {};
    return fstat(m_fd, &info) == 0 ? static_cast<ULONGLONG>(info.st_size) : 0;
  }

 private:
  int m_fd;
};

// Waits while the transfer runs faster than the limit (Kb/s; 0: no pacing).
void Pace(DWORD limit, DWORD start, DWORD bytes, bool divideFirst) {
  if (limit == 0) return;
  for (;;) {
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 gives
    // 32 ms. The rate is an average since start, so time lost earlier lets later blocks go faster.
    DWORD elapsed = GetTickCount() - start;
    // Avoids a division by zero for blocks that finish within the first millisecond.
    if (elapsed == 0) elapsed = 1;
    // One byte per millisecond counts as 10 Kb/s. The order decides the rounding: 4000 bytes in
    // 300 ms are 13 * 10 = 130 when divided first, but 40000 / 300 = 133 otherwise. With a limit
    // of 130 the first form returns at once, and the second waits until 306 ms have passed.
    DWORD rate = divideFirst ? (bytes / elapsed) * 10 : (bytes * 10) / elapsed;
    if (rate <= limit) return;
    Sleep(1);
  }
}

// Converts by way of FILETIME, so the result stays in UTC and keeps no more than milliseconds. It
// is all zeros if the conversion fails.
SYSTEMTIME ToSystemTime(const timespec& time) {
  FILETIME fileTime = FileTimeFromTimespec(time);
  SYSTEMTIME systemTime = {};
  FileTimeToSystemTime(&fileTime, &systemTime);
  return systemTime;
}

}  // namespace

// Always returns FALSE, so a caller can leave with it or store it as its result and go on to clean
// up. A later failure replaces the text of an earlier one in both m_lastError and error; the log
// keeps each.
BOOL CIndWtsCtxApiTrovanel::Fail(const CString& text, CString& error, LPCTSTR operation) {
  m_lastError = text;
  error = text;
  Log(PRIORITY_ERROR, "Command:%s msg:%s", operation, text.GetString());
  return FALSE;
}

BOOL CIndWtsCtxApiTrovanel::GetFile(LPCTSTR remoteName, LPCTSTR localPath, DWORD tail, DWORD speedLimit,
                                    CString& error) {
  Log(PRIORITY_DEBUG, "Command:GetFile %s --> %s speed:%u", remoteName, localPath, speedLimit);
  CString text;
  // The local file is created or emptied before the client is asked, so a failed transfer can
  // leave it empty or partly written.
  CLocalFile local(localPath, O_WRONLY | O_CREAT | O_TRUNC);
  if (!local.IsOpen()) {
    text.Format("Unable to create local file '%s' (%s)", localPath, ::GetLastErrorText());
    return Fail(text, error, "GetFile");
  }
  if (!OpenFile(remoteName)) {
    text.Format("Unable to open remote file '%s' (%s)", remoteName, m_lastError.GetString());
    return Fail(text, error, "GetFile");
  }
  BOOL result = TRUE;
  DWORD high = 0, size = 0;
  if (!GetFileSize(high, size)) {
    text.Format("Unable to get file size for '%s' (%s)", remoteName, m_lastError.GetString());
    result = Fail(text, error, "GetFile");
  } else if (high != 0) {
    // ReadFile carries a 32-bit offset, so a file with a non-zero high half could not be addressed
    // to its end.
    text.Format("Remote file '%s' is too large (4 GiB or more)", remoteName);
    result = Fail(text, error, "GetFile");
  } else {
    Log(PRIORITY_DEBUG, "Command:GetFile: File size: %u", size);
    // A tail of 0 or one that covers the file means the whole file. With a tail of 8192, a file of
    // 10000 bytes starts at 1808 and one of 5000 at 0.
    DWORD offset = tail != 0 && tail < size ? size - tail : 0;
    Log(PRIORITY_DEBUG, "Command:GetFile Offset is %u", offset);
    DWORD total = 0, start = GetTickCount();
    BYTE block[VC_PAYLOAD_MAX];
    // The end is found by a block that is not full, not by the size asked for above. A file of
    // 4000 bytes takes three reads, of 2000, 2000 and 0 bytes; the 8192-byte tail takes five, the
    // last of 192.
    for (;;) {
      Log(PRIORITY_DEBUG, "Command:ReadFile from offset %u, %d bytes max", offset, VC_PAYLOAD_MAX);
      WORD got = 0;
      if (!ReadFile(block, offset, VC_PAYLOAD_MAX, got)) {
        text.Format("Unable to read remote file (%s)", m_lastError.GetString());
        result = Fail(text, error, "GetFile");
        break;
      }
      if (!local.Write(block, got)) {
        text.Format("Unable to write local file '%s' (%s)", localPath, ::GetLastErrorText());
        result = Fail(text, error, "GetFile");
        break;
      }
      total += got;
      if (got != VC_PAYLOAD_MAX) break;
      offset += VC_PAYLOAD_MAX;
      Pace(speedLimit, start, total, true);
    }
    Log(PRIORITY_DEBUG, "Command:GetFile: local file written %u total bytes.", total);
    SYSTEMTIME times[3];
    // Tried even when the copy broke off, but before CloseFile, because the command carries no
    // file name. A failure here is only logged and does not change the result.
    if (!GetFileTime(times[0], times[1], times[2])) {
      Log(PRIORITY_ERROR, "Unable to get file time for '%s' (%s)", remoteName, m_lastError.GetString());
    } else {
      FILETIME fileTimes[3];
      for (int i = 0; i < 3; ++i) SystemTimeToFileTime(&times[i], &fileTimes[i]);
      // futimens expects the access time first and the modification time second. The creation time
      // in slot 0 has no place there. Setting them after the last write keeps that write from
      // moving the modification time on.
      timespec stamps[2] = {TimespecFromFileTime(fileTimes[1]), TimespecFromFileTime(fileTimes[2])};
      if (futimens(local.Fd(), stamps) != 0) {
        Log(PRIORITY_ERROR, "Unable to set file time for local file '%s' (%s)", localPath, ::GetLastErrorText());
      }
    }
  }
  // The client keeps the file open until it is told to close it, whatever failed above.
  if (!CloseFile()) {
    text.Format("Unable to close remote file (%s)", m_lastError.GetString());
    result = Fail(text, error, "GetFile");
  }
  Log(PRIORITY_DEBUG, "Command:GetFile ended.");
  return result;
}

BOOL CIndWtsCtxApiTrovanel::GetClientLogFile(LPCTSTR localPath, DWORD speedLimit, CString& error) {
  Log(PRIORITY_DEBUG, "Command:GetClientLogFile --> %s speed:%u", localPath, speedLimit);
  // Asks for a special name in place of a path and for the last 8192 bytes at most. The cut is
  // made by bytes, so the first line of the copy may be incomplete.
  return GetFile("$$TrovanelClientLogFile$$", localPath, 8192, speedLimit, error);
}

BOOL CIndWtsCtxApiTrovanel::PutFile(LPCTSTR localPath, LPCTSTR remoteName, DWORD speedLimit, CString& error) {
  Log(PRIORITY_INFO, "Command:PutFile %s --> %s speed:%u", localPath, remoteName, speedLimit);
  CString text;
  CLocalFile local(localPath, O_RDONLY);
  if (!local.IsOpen()) {
    text.Format("Unable to open source file '%s' (%s)", localPath, ::GetLastErrorText());
    return Fail(text, error, "PutFile");
  }
  if (local.Size() > kMaxTransfer) {
    text.Format("Source file '%s' is too large (4 GiB or more)", localPath);
    return Fail(text, error, "PutFile");
  }
  // The times as they were: reading the file moves its access time on.
  struct stat info = {};
  fstat(local.Fd(), &info);
  // This command is acknowledged, so a refusal shows here. Nothing is open on the client then, and
  // the method can leave without CloseFile.
  if (!CreateFile(remoteName)) {
    text.Format("Unable to create remote file '%s' (%s)", remoteName, m_lastError.GetString());
    return Fail(text, error, "PutFile");
  }
  BOOL result = TRUE;
  DWORD total = 0, start = GetTickCount();
  BYTE block[VC_PAYLOAD_MAX];
  // An empty source file ends the loop on its first pass, and the remote file is still created,
  // dated and closed.
  for (;;) {
    long got = local.Read(block, VC_PAYLOAD_MAX);
    if (got < 0) {
      text.Format("Unable to read source file '%s' (%s)", localPath, ::GetLastErrorText());
      result = Fail(text, error, "PutFile");
      break;
    }
    if (got == 0) break;
    // Blocks are not acknowledged, so this reports trouble with the channel, not with the client's
    // disk.
    if (!WriteFile(block, static_cast<DWORD>(got))) {
      text.Format("Unable to write remote file (%s)", m_lastError.GetString());
      result = Fail(text, error, "PutFile");
      break;
    }
    total += static_cast<DWORD>(got);
    Pace(speedLimit, start, total, true);
    // Read fills its buffer unless the file ends, so a short block is the last one and saves a
    // further read.
    if (got < static_cast<long>(VC_PAYLOAD_MAX)) break;
  }
  Log(PRIORITY_INFO, "Command:PutFile: remote file written %u total bytes.", total);
  // struct stat has no creation time, so the modification time stands in for it. The command names
  // no file and must therefore come before CloseFile.
  if (!SetFileTime(ToSystemTime(info.st_mtim), ToSystemTime(info.st_atim), ToSystemTime(info.st_mtim))) {
    text.Format("Unable to set remote file time (%s)", m_lastError.GetString());
    result = Fail(text, error, "PutFile");
  }
  if (!CloseFile()) {
    text.Format("Unable to close remote file (%s)", m_lastError.GetString());
    result = Fail(text, error, "PutFile");
  }
  BOOL exists = FALSE;
  // The writes, the times and the close went out without acknowledgement; this question is the
  // first to bring an answer since CreateFile. It covers the existence of the file, not its
  // contents.
  if (!IsFileExist(remoteName, exists)) {
    text.Format("Unable to determine if file exists (%s)", m_lastError.GetString());
    result = Fail(text, error, "PutFile");
    exists = FALSE;
  }
  // Also reached when the question itself failed, because exists was set to FALSE. The caller then
  // gets this text, while the log holds both.
  if (!exists) result = Fail("Remote file was not created on remote station", error, "PutFile");
  Log(PRIORITY_INFO, "Command:PutFile ended.");
  return result;
}

BOOL CIndWtsCtxApiTrovanel::PrintFile(LPCTSTR localPath, LPCTSTR printerName, LPCTSTR documentName,
                                      BOOL compressed, DWORD speedLimit, DWORD& rawBytes, DWORD& sentBytes,
                                      CString& error) {
  Log(PRIORITY_DEBUG, "Command:PrintFile %s (DocName:%s) --> %s (compressed:%u, speed:%u Kb/s)", localPath,
      documentName, printerName, compressed ? 1u : 0u, speedLimit);
  // documentName must not be null here: SendFile takes a null name as the mark of a network
  // printer and would open the target as an address. An empty name is fine.
  return SendFile(localPath, printerName, documentName, compressed, speedLimit, rawBytes, sentBytes, error);
}

BOOL CIndWtsCtxApiTrovanel::NetFile(LPCTSTR localPath, LPCTSTR address, DWORD speedLimit, DWORD& rawBytes,
                                    DWORD& sentBytes, CString& error) {
  Log(PRIORITY_DEBUG, "Command:NetFile %s --> %s (speed:%u Kb/s)", localPath, address, speedLimit);
  // The null document name selects the network commands. Compression stays off, since the open
  // command for a network printer has no field that would announce it.
  return SendFile(localPath, address, nullptr, FALSE, speedLimit, rawBytes, sentBytes, error);
}

// PrintFile (a document name) and NetFile (none) alike: the file in blocks between an open and a close.
BOOL CIndWtsCtxApiTrovanel::SendFile(LPCTSTR localPath, LPCTSTR target, LPCTSTR documentName, BOOL compressed,
                                     DWORD speedLimit, DWORD& rawBytes, DWORD& sentBytes, CString& error) {
  const BOOL net = documentName == nullptr;
  LPCTSTR operation = net ? "NetFile" : "PrintFile";
  // Cleared before the first possible return, so the caller never sees totals of an earlier job.
  rawBytes = sentBytes = 0;
  CString text;
  CLocalFile local(localPath, O_RDONLY);
  if (!local.IsOpen()) {
    text.Format("Unable to open source file '%s' (%s)", localPath, ::GetLastErrorText());
    return Fail(text, error, operation);
  }
  if (local.Size() > kMaxTransfer) {
    text.Format("Source file '%s' is too large (4 GiB or more)", localPath);
    return Fail(text, error, operation);
  }
  CZlibEx codec;
  if (!(net ? OpenNetPrinter(target) : OpenWinPrinter(target, documentName, compressed))) {
    text.Format(net ? "Unable to open remote net '%s' (%s)" : "Unable to open remote printer '%s' (%s)", target,
                m_lastError.GetString());
    return Fail(text, error, operation);
  }
  Log(PRIORITY_INFO, "Command:%s bandwidth will be limited to %u Kb/s", operation, speedLimit);
  // One codec serves the whole job and is started once, ahead of the first block; an uncompressed
  // job leaves it unused.
  codec.DeflateInit();
  CMD5Context digest;
  digest.Init();
  const DWORD blockSize = compressed ? kCompressedRawBlock : kRawBlock;
  BOOL result = TRUE;
  DWORD start = GetTickCount();
  BYTE block[VC_PAYLOAD_MAX];
  std::vector<BYTE> packed;
  for (;;) {
    // Paces by the bytes that go over the channel, after compression, and before the next block is
    // read. On the first pass nothing has been sent, so the rate is 0 and there is no wait.
    Pace(speedLimit, start, sentBytes, false);
    long got = local.Read(block, blockSize);
    if (got < 0) {
      text.Format("Unable to read source file '%s' (%s)", localPath, ::GetLastErrorText());
      result = Fail(text, error, operation);
      break;
    }
    if (got == 0) break;
    // The digest covers the raw bytes, so the MD5 in the log can be compared with that of the
    // source file whether or not the job was compressed.
    digest.Update(block, static_cast<size_t>(got));
    const BYTE* send = block;
    DWORD sendSize = static_cast<DWORD>(got);
    if (compressed) {
      codec.Deflate(block, sendSize, packed);
      // Points into packed, which the next Deflate call fills again, so the block must be sent
      // within this pass.
      send = packed.data();
      sendSize = static_cast<DWORD>(packed.size());
    }
    // Both totals are raised before the write, so after a failure they include the block that did
    // not get through.
    rawBytes += static_cast<DWORD>(got);
    sentBytes += sendSize;
    Log(PRIORITY_DEBUG, "Command:%s %d bytes", net ? "WriteNetPrinter" : "WriteWinPrinter", static_cast<int>(sendSize));
    if (!(net ? WriteNetPrinter(send, sendSize) : WriteWinPrinter(send, sendSize))) {
      text.Format(net ? "Unable to write net flow (%s)" : "Unable to write printing flow (%s)",
                  m_lastError.GetString());
      result = Fail(text, error, operation);
      break;
    }
    // Compares the raw size, not the packed one, which says nothing about the end of the file. A
    // compressed job of 4000 bytes goes out as blocks of 1760, 1760 and 480 raw bytes, and the
    // last one ends the loop.
    if (got < static_cast<long>(blockSize)) break;
  }
  CString md5;
  digest.GetHashText(md5);
  Log(PRIORITY_DEBUG, "Command:%s: remote printer written %u total bytes (deflate %u bytes) (MD5Sum:%s).", operation,
      rawBytes, sentBytes, md5.GetString());
  // Sent after a failed read or write as well, so that the client is told to close the printer it
  // opened. If this fails too, its text replaces the earlier one.
  if (!(net ? CloseNetPrinter() : CloseWinPrinter())) {
    text.Format(net ? "Unable to close remote net (%s)" : "Unable to close remote printer (%s)",
                m_lastError.GetString());
    result = Fail(text, error, operation);
  }
  Log(PRIORITY_INFO, "Command:%s ended (%u bytes, deflate %u bytes).", operation, rawBytes, sentBytes);
  return result;
}

// The line is used as a format string and must hold exactly one %u, for the session. After TRUE
// the channel is open and the caller has to close it on every path.
BOOL CIndWtsCtxApiTrovanel::StartSessionOperation(LPCTSTR line, DWORD session) {
  Log(PRIORITY_DEBUG, line, session);
  if (!IsStarted()) {
    m_lastError = "Wts/Ctx api not started";
    Log(PRIORITY_ERROR, "Wts/Ctx api not started");
    return FALSE;
  }
  Log(PRIORITY_DEBUG, "Wts/Ctx api started");
  Log(PRIORITY_DEBUG, "Opening virtual channel...");
  return ChannelOpen(session);
}

BOOL CIndWtsCtxApiTrovanel::EnumClientDrives(DWORD session, BYTE drives[VC_DRIVES_SIZE]) {
  if (!StartSessionOperation("Enumerating drives on client for session ID:%u...", session)) return FALSE;
  if (EnumDrives(drives)) {
    ChannelClose();
    return TRUE;
  }
  // ChannelClose puts its own text in m_lastError when it fails, so the reason is saved first and
  // put back afterwards.
  CString failure = m_lastError;
  ChannelClose();
  Log(PRIORITY_ERROR, "Unable to enum drives (%s)", failure.GetString());
  m_lastError = failure;
  return FALSE;
}

BOOL CIndWtsCtxApiTrovanel::GetClientType(DWORD session, DWORD& productId) {
  if (!StartSessionOperation("Trying to get client type for session ID:%u...", session)) return FALSE;
  CString name, directory;
  DWORD build = 0, product = 0, hardware = 0;
  // The details come from the session API, not from a command on the channel, yet the method needs
  // the channel to open first. productId is left unchanged on failure.
  BOOL result = GetClientInfo(name, directory, build, product, hardware, session);
  if (result) {
    Log(PRIORITY_INFO, "ClientName:%s, ClientDirectory:%s, BuildNumber:%08x, ProductID:%u, HardwareID:%u",
        name.GetString(), directory.GetString(), build, product, hardware);
    productId = product;
  } else {
    m_lastError = ::GetLastErrorText();
    Log(PRIORITY_ERROR, "Unable to get client type (%s)", m_lastError.GetString());
  }
  ChannelClose();
  return result;
}

// Copies a script to the client, makes it executable, runs it there and fetches the list it leaves
// behind, all over one opening of the channel. The %TROVANELWORKDIR% in the remote names is sent
// as written and not expanded on this side.
BOOL CIndWtsCtxApiTrovanel::GetLinuxPrinters(DWORD session, CString& defaultPrinter, CStringArray& printers) {
  Log(PRIORITY_INFO, "Getting linux printers for session ID:%u...", session);
  if (!StartSessionOperation("Opening channel for session ID:%u...", session)) return FALSE;
  CString error;
  CString script = CombinePath(CombinePath(GetModuleDirectory(), "scripts"), "getprinters.sh");
  if (!PutFile(script, "%TROVANELWORKDIR%/getprinters.sh", 0, error)) {
    ChannelClose();
    m_lastError = CString("Unable to execute remote command (") + error + ")";
    return FALSE;
  }
  // The second command is sent only if the first went out. Neither is acknowledged, so TRUE does
  // not mean that the script has run.
  BOOL result = FileExecute("chmod 755 %TROVANELWORKDIR%/getprinters.sh", "%TROVANELWORKDIR%") &&
                FileExecute("%TROVANELWORKDIR%/getprinters.sh", "%TROVANELWORKDIR%");
  if (!result) m_lastError = CString("Unable to execute remote command (") + m_lastError + ")";
  // The list lands in the user's own temporary folder, never a fixed name others could plant.
  CString listFile = CombinePath(GetPrivateTempFolder(), "printers.dat");
  if (result) {
    // With no reply to wait for, this pause gives the script half a second to write its list
    // before it is fetched.
    Sleep(500);
    if (!GetFile("%TROVANELWORKDIR%/printers.dat", listFile, 0, 0, error)) {
      m_lastError.Format("Unable to get file '%s' (%s)", listFile.GetString(), error.GetString());
      result = FALSE;
    }
  }
  CFileText list;
  if (result && list.OpenEx(listFile, CFile::modeRead)) {
    CString line;
    UINT length = 0;
    while (list.Gets(line, 8000, length)) {
      Log(PRIORITY_INFO, "'%s'", line.GetString());
      // The prefix is 11 characters long and matches in any case: "DEFPRINTER:Laser" sets the
      // default to "Laser", and the last such line wins. Other lines are appended to printers,
      // which is not emptied first.
      if (line.Left(11).CompareNoCase("DEFPRINTER:") == 0) {
        defaultPrinter = line.Mid(11);
      } else {
        printers.Add(line);
      }
    }
  }
  ChannelClose();
  if (!result) Log(PRIORITY_ERROR, "Unable to get linux printers (%s)", m_lastError.GetString());
  return result;
}

BOOL CIndWtsCtxApiTrovanel::WriteLogToClient(DWORD level, LPCTSTR text) {
  // A channel that cannot be opened ends the call here; the fallback name is tried only after a
  // failed write.
  if (!ChannelOpen(0xFFFFFFFF)) return FALSE;
  BOOL written = WriteClientLog(level, text);
  if (!written) {
    ChannelClose();
    Log(PRIORITY_WARN, "Unable to write to virtual channel (%s)", m_lastError.GetString());
    Log(PRIORITY_INFO, "Virtual channel '%s' not opened, trying other...", m_channelName.GetString());
    // The name is a member, so later openings by this object use the fallback name too.
    m_channelName = TROVANEL_VC_FALLBACK_NAME;
    if (!ChannelOpen(0xFFFFFFFF)) return FALSE;
    written = WriteClientLog(level, text);
    if (!written) Log(PRIORITY_WARN, "Unable to write to virtual channel (%s)", m_lastError.GetString());
  }
  // A failed close turns the result to FALSE even when the text was written; otherwise the last
  // write decides.
  if (!ChannelClose()) {
    Log(PRIORITY_ERROR, "Unable to close virtual channel (%s)", m_lastError.GetString());
    return FALSE;
  }
  return written;
}

/*
 * Carries commands to the client as frames on a virtual channel and hands back what the client
 * answers. A command puts its arguments in the payload area of the shared send record, and VCWrite
 * then fills in the header before them and writes both through WriteAll. When an acknowledgement
 * is wanted, ReadReply leaves the matching frame in the shared receive record, where the command
 * picks out text, a flag, times or sizes. That answer must be used before the next acknowledged
 * command overwrites it. A failure returns FALSE with its text in m_lastError, and ChannelOpen
 * must have succeeded beforehand.
 */
#include "console/channel/IndWtsCtxApiTrovanel.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "client/agent/ClientEngine.h"
#include "client/agent/VCPayload.h"
#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/log/LogFactory.h"
#include "platform/CodePage.h"
#include "productcommon/common/TrovanelCommon.h"

// Payload bytes stay here between commands, so a command must pass VCWrite the exact length it has
// filled, or bytes of an earlier command would go out with it.
BYTE CIndWtsCtxApiTrovanel::ms_send[VC_FRAME_MAX];
BYTE CIndWtsCtxApiTrovanel::ms_vc_datas_rec[VC_FRAME_MAX];

namespace {

// Null until the first object is constructed. Log is silent until then, and the direct Dump calls
// test the pointer themselves.
CLogger* s_log = nullptr;

// Stores the high byte first, as the frame header needs it: 300 (0x012C) becomes 01 2C. The
// integers that ReadFile and WriteClientLog put in a payload go low byte first instead.
void PutWord(BYTE* at, WORD value) {
  at[0] = static_cast<BYTE>(value >> 8);
  at[1] = static_cast<BYTE>(value);
}

}  // namespace

CIndWtsCtxApiTrovanel::CIndWtsCtxApiTrovanel() : CIndWtsCtxApi(FALSE) {
  if (!s_log) s_log = CLogFactory::Instance().GetLogger("net.brevok.Trovanel.IndWtsCtxApiTrovanel");
}

void CIndWtsCtxApiTrovanel::Log(int priority, LPCTSTR format, ...) {
  // A larger priority value is a more detailed message, so one above the logger's level is dropped
  // before any formatting is done.
  if (!s_log || s_log->GetLevel() < priority) return;
  CString text;
  va_list args;
  va_start(args, format);
  text.FormatV(format, args);
  va_end(args);
  s_log->Log(priority, text);
}

CString CIndWtsCtxApiTrovanel::ReplyText() {
  TVCDatasRec reply;
  TVCDatasRec::Read(ms_vc_datas_rec, VC_HEADER_SIZE, reply);
  // The size is capped so that the copy stays inside the receive record. The text then ends at the
  // first NUL; without one, find returns npos and substr keeps it all.
  std::string text(reinterpret_cast<const char*>(ReplyPayload()), std::min<size_t>(reply.wDatasSize, VC_PAYLOAD_MAX));
  return AnsiToText(text.substr(0, text.find('\0')));
}

BOOL CIndWtsCtxApiTrovanel::ChannelOpen(DWORD session) {
  Log(PRIORITY_INFO, "Trying to open virtual channel '%s'...", m_channelName.GetString());
  if (!VirtualChannelOpen(session, m_channelName)) {
    // The :: matters: the member of the same name would only return the old m_lastError. The text
    // is taken before Log runs, since logging could change the thread's last error.
    m_lastError = ::GetLastErrorText();
    Log(PRIORITY_ERROR, "Unable to open virtual channel (%s)", m_lastError.GetString());
    return FALSE;
  }
  Log(PRIORITY_INFO, "Virtual channel '%s' opened.", m_channelName.GetString());
  return TRUE;
}

BOOL CIndWtsCtxApiTrovanel::ChannelClose() {
  Log(PRIORITY_INFO, "Trying to close virtual channel '%s'...", m_channelName.GetString());
  if (!VirtualChannelClose()) {
    m_lastError = ::GetLastErrorText();
    Log(PRIORITY_ERROR, "ChannelClose: Unable to close virtual channel (%s)", m_lastError.GetString());
    return FALSE;
  }
  Log(PRIORITY_INFO, "Virtual channel '%s' closed.", m_channelName.GetString());
  return TRUE;
}

// The payload must already be in the send record, and dataLength must not exceed VC_PAYLOAD_MAX,
// where that record ends. PutText and SendData keep to this limit for their callers.
BOOL CIndWtsCtxApiTrovanel::VCWrite(WORD command, WORD dataLength, BOOL wantAck) {
  // Four words make up the header: version, want-ack, command, payload size. Command 300 with an
  // acknowledgement and 6 payload bytes gives 00 01, 01 2C, 00 06 after the version.
  PutWord(ms_send, VC_VERSION_V3);
  PutWord(ms_send + 2, wantAck ? 1 : 0);
  PutWord(ms_send + 4, command);
  PutWord(ms_send + 6, dataLength);
  Log(PRIORITY_DEBUG, "VCWrite: command:%s, wantack:%s, data length:%u.", CTrovanelCommon::GetVCCommandName(command),
      wantAck ? "yes" : "no", static_cast<UINT>(dataLength));
  if (!WriteAll(ms_send, VC_HEADER_SIZE + dataLength)) {
    m_lastError.Format("Unable to write to virtual channel '%s' (%s)", m_channelName.GetString(), ::GetLastErrorText());
    Log(PRIORITY_DEBUG, "VCWrite msg:%s", m_lastError.GetString());
    return FALSE;
  }
  // Without an acknowledgement, TRUE means only that the channel took the bytes; whether the
  // client could carry out the command is not known here.
  if (!wantAck) {
    Log(PRIORITY_DEBUG, "VCWrite: end.");
    return TRUE;
  }
  Log(PRIORITY_DEBUG, "VCWrite: waiting for ack...");
  Log(PRIORITY_DEBUG, "VC read with time out:%u sec...", m_replyTimeout);
  if (!ReadReply(command)) return FALSE;
  TVCDatasRec reply;
  TVCDatasRec::Read(ms_vc_datas_rec, VC_HEADER_SIZE, reply);
  Log(PRIORITY_DEBUG, "VCWrite: %d bytes read sizeof(HDR)=%u, Payload:%u, ACK=%d", static_cast<int>(m_lastReadSize),
      static_cast<UINT>(VC_HEADER_SIZE), static_cast<UINT>(reply.wDatasSize), static_cast<int>(reply.wWantAck));
  // In a reply the want-ack word carries the verdict: 1 is an ACK, and any other value a NACK
  // whose payload is the client's reason as text.
  if (reply.wWantAck == 1) {
    Log(PRIORITY_DEBUG, "VCWrite: end.");
    return TRUE;
  }
  m_lastError = CString("Station sent a NACK (") + ReplyText() + ")";
  Log(PRIORITY_ERROR, "VCWrite msg:%s", m_lastError.GetString());
  return FALSE;
}

BOOL CIndWtsCtxApiTrovanel::WriteAll(const BYTE* data, DWORD length) {
  // The channel is a byte stream that may take fewer bytes than offered (none while it is full): the
  // rest follows, within the reply time-out.
  CDeadline deadline(m_replyTimeout * 1000);
  // The deadline is looked at only when a write takes nothing, so a slow write that still makes
  // progress is not cut off.
  for (DWORD done = 0; done < length;) {
    DWORD written = 0;
    BOOL ok = VirtualChannelWrite(reinterpret_cast<const char*>(data + done), length - done, &written);
    // A failed call that leaves no error code counts as a full channel and is tried again; one
    // with an error code ends the write at once.
    if (!ok && GetLastError() != ERROR_SUCCESS) return FALSE;
    done += written;
    if (written == 0) {
      if (deadline.HasPassed()) {
        SetLastError(WAIT_TIMEOUT);
        return FALSE;
      }
      Sleep(1);
    }
  }
  return TRUE;
}

// Collects pieces until length bytes are there. The caller's deadline is shared, so the header and
// the payload of a frame together get one time-out. A length of 0 succeeds without touching the
// channel, which is how a reply with no payload passes.
BOOL CIndWtsCtxApiTrovanel::ReadExactly(BYTE* buffer, DWORD length, const CDeadline& deadline) {
  for (DWORD got = 0; got < length;) {
    DWORD read = 0;
    if (deadline.HasPassed() ||
        !VirtualChannelRead(deadline.RemainingMilliseconds(), reinterpret_cast<char*>(buffer + got), length - got,
                            &read)) {
      return FALSE;
    }
    got += read;
  }
  return TRUE;
}

BOOL CIndWtsCtxApiTrovanel::ReadReply(WORD command) {
  // The stream carries frames back to back: the header, then exactly its payload. A frame of another
  // command answered a request that had already timed out: it is skipped.
  CDeadline deadline(m_replyTimeout * 1000);
  for (;;) {
    TVCDatasRec reply;
    BOOL ok = ReadExactly(ms_vc_datas_rec, VC_HEADER_SIZE, deadline) &&
              TVCDatasRec::Read(ms_vc_datas_rec, VC_HEADER_SIZE, reply);
    // The size is checked before the payload is read, because the receive record has room for just
    // VC_PAYLOAD_MAX bytes behind the header.
    if (ok && (reply.wVersion != VC_VERSION_V3 || reply.wDatasSize > VC_PAYLOAD_MAX)) {
      SetLastError(ERROR_INVALID_DATA);
      ok = FALSE;
    }
    if (ok) ok = ReadExactly(ms_vc_datas_rec + VC_HEADER_SIZE, reply.wDatasSize, deadline);
    if (!ok) {
      // A passed deadline may leave no error code of its own; setting one makes the message name a
      // time-out instead of a success.
      if (GetLastError() == ERROR_SUCCESS) SetLastError(WAIT_TIMEOUT);
      m_lastReadSize = 0;
      m_lastError.Format("Unable to read in virtual channel (%s)", ::GetLastErrorText());
      Log(PRIORITY_ERROR, "VCWrite unable to read in channel msg:%s", m_lastError.GetString());
      return FALSE;
    }
    // The header is counted in, so callers subtract VC_HEADER_SIZE: the 8-byte answer to
    // GetFileSize is kept here as 16.
    m_lastReadSize = static_cast<WORD>(VC_HEADER_SIZE + reply.wDatasSize);
    Log(PRIORITY_DEBUG, "VirtualChannelRead %d bytes (offset:%u, ulRead:%u, wDatasSize:%u, HeaderSize:%u)",
        static_cast<int>(m_lastReadSize), 0u, static_cast<UINT>(m_lastReadSize), static_cast<UINT>(reply.wDatasSize),
        static_cast<UINT>(VC_HEADER_SIZE));
    // A frame for another command has been read whole by now, so the next pass starts at a header.
    // The deadline is not renewed, and skipped frames do not lengthen the wait.
    if (reply.wCmd == command) return TRUE;
    Log(PRIORITY_WARN, "VCWrite: reply of command %u discarded while waiting for command %u",
        static_cast<UINT>(reply.wCmd), static_cast<UINT>(command));
  }
}

// Returns the bytes used including the NUL, so the result is also the offset for a following text:
// "abc" gives 4, and a null or empty text gives 1. The room must be at least 1, or room - 1 would
// wrap to a huge value.
WORD CIndWtsCtxApiTrovanel::PutText(LPCTSTR text, size_t at, size_t room) {
  std::string ansi = TextToAnsi(text ? text : "");
  size_t length = std::min(ansi.size(), room - 1);
  std::memcpy(SendPayload() + at, ansi.data(), length);
  SendPayload()[at + length] = 0;
  return static_cast<WORD>(length + 1);
}

// A text too long for the payload is cut to fit, not refused; a command that cannot bear a cut
// must check the length first, as FileExecute does.
BOOL CIndWtsCtxApiTrovanel::SendText(WORD command, LPCTSTR text, BOOL wantAck) {
  return VCWrite(command, PutText(text), wantAck);
}

BOOL CIndWtsCtxApiTrovanel::SendData(WORD command, const BYTE* data, DWORD length) {
  // Checked before the length is narrowed to a WORD, which would turn 65537 into 1. Data is
  // refused, not cut, and a length of 0 needs no data pointer.
  if (length > VC_PAYLOAD_MAX) {
    m_lastError.Format("Block of %u bytes is larger than %u bytes", length, static_cast<UINT>(VC_PAYLOAD_MAX));
    return FALSE;
  }
  if (length) std::memcpy(SendPayload(), data, length);
  return VCWrite(command, static_cast<WORD>(length), FALSE);
}

BOOL CIndWtsCtxApiTrovanel::ReplyFlag(BOOL& flag) {
  TVCDatasRec reply;
  TVCDatasRec::Read(ms_vc_datas_rec, VC_HEADER_SIZE, reply);
  // The flag is a 32-bit value with the low byte first, and any non-zero value is true. A payload
  // under 4 bytes counts as false, not as a failure.
  flag = reply.wDatasSize >= 4 && GetLE32(ReplyPayload()) != 0;
  return TRUE;
}

BOOL CIndWtsCtxApiTrovanel::GetClientVersion(CString& version) {
  Log(PRIORITY_DEBUG, "Command:GetClientVersion...");
  if (!VCWrite(VC_CMD_GET_VERSION, 0, TRUE)) return FALSE;
  version = ReplyText();
  Log(PRIORITY_DEBUG, "Command:GetClientVersion : %s.", version.GetString());
  return TRUE;
}

BOOL CIndWtsCtxApiTrovanel::CreateFile(LPCTSTR remoteName) {
  Log(PRIORITY_DEBUG, "Command:CreateFile '%s'...", remoteName);
  if (!SendText(VC_CMD_FILE_CREATE, remoteName, TRUE)) return FALSE;
  Log(PRIORITY_DEBUG, "Command:CreateFile '%s' created.", remoteName);
  return TRUE;
}

BOOL CIndWtsCtxApiTrovanel::OpenFile(LPCTSTR remoteName) {
  Log(PRIORITY_DEBUG, "Command:OpenFile '%s'...", remoteName);
  return SendText(VC_CMD_FILE_OPEN, remoteName, TRUE);
}

BOOL CIndWtsCtxApiTrovanel::CloseFile() {
  Log(PRIORITY_DEBUG, "Command:CloseFile");
  return VCWrite(VC_CMD_FILE_CLOSE, 0, FALSE);
}

BOOL CIndWtsCtxApiTrovanel::WriteFile(const BYTE* data, DWORD length) {
  Log(PRIORITY_DEBUG, "Command:WriteFile %u bytes", length);
  return SendData(VC_CMD_FILE_WRITE, data, length);
}

BOOL CIndWtsCtxApiTrovanel::ReadFile(BYTE* buffer, DWORD offset, WORD maximum, WORD& size) {
  Log(PRIORITY_DEBUG, "Command:ReadFile");
  // The request is 6 bytes, low byte first: the offset in bytes 0 to 3, the maximum in 4 and 5.
  // Offset 4000 and maximum 2000 give A0 0F 00 00 D0 07.
  PutLE32(SendPayload(), offset);
  SendPayload()[4] = static_cast<BYTE>(maximum);
  SendPayload()[5] = static_cast<BYTE>(maximum >> 8);
  if (!VCWrite(VC_CMD_FILE_READ, 6, TRUE)) return FALSE;
  TVCDatasRec reply;
  TVCDatasRec::Read(ms_vc_datas_rec, VC_HEADER_SIZE, reply);
  // The caller's buffer is only promised to hold maximum bytes, so a longer reply must be refused
  // before the copy.
  if (reply.wDatasSize > maximum) {
    m_lastError.Format("Client sent %u bytes for a read of %u", static_cast<UINT>(reply.wDatasSize),
                       static_cast<UINT>(maximum));
    return FALSE;
  }
  if (s_log && s_log->GetLevel() >= PRIORITY_TRACE) {
    s_log->Dump(PRIORITY_TRACE, "Datas", ReplyPayload(), std::min<UINT>(reply.wDatasSize, 50));
  }
  Log(PRIORITY_DEBUG, "ms_vc_datas_rec.wDatasSize=%d", static_cast<int>(reply.wDatasSize));
  std::memcpy(buffer, ReplyPayload(), reply.wDatasSize);
  // Fewer bytes than asked for is how GetFile recognises the end of the remote file.
  size = reply.wDatasSize;
  return TRUE;
}

BOOL CIndWtsCtxApiTrovanel::DeleteFile(LPCTSTR remoteName) {
  Log(PRIORITY_DEBUG, "Command:DeleteFile '%s'...", remoteName);
  return SendText(VC_CMD_FILE_DELETE, remoteName, TRUE);
}

BOOL CIndWtsCtxApiTrovanel::SetFileTime(const SYSTEMTIME& creation, const SYSTEMTIME& lastAccess,
                                        const SYSTEMTIME& lastWrite) {
  Log(PRIORITY_DEBUG, "Command:SetFileTime");
  // Three records of 16 bytes each, at 0, 16 and 32, make up the 48 bytes sent; GetFileTime reads
  // the same layout back.
  PutSystemTime(SendPayload(), creation);
  PutSystemTime(SendPayload() + 16, lastAccess);
  PutSystemTime(SendPayload() + 32, lastWrite);
  return VCWrite(VC_CMD_FILE_SET_TIME, 48, FALSE);
}

BOOL CIndWtsCtxApiTrovanel::GetFileTime(SYSTEMTIME& creation, SYSTEMTIME& lastAccess, SYSTEMTIME& lastWrite) {
  Log(PRIORITY_DEBUG, "Command:GetFileTime");
  if (!VCWrite(VC_CMD_FILE_GET_TIME, 0, TRUE)) return FALSE;
  // A longer reply is accepted and its tail ignored; a shorter one is refused, since bytes of an
  // earlier reply may still lie behind it. The caller's times stay unchanged then.
  if (m_lastReadSize < VC_HEADER_SIZE + 48) {
    m_lastError.Format("Datas' size returned is different from expected (%d != %d)",
                       static_cast<int>(m_lastReadSize - VC_HEADER_SIZE), 48);
    return FALSE;
  }
  creation = GetSystemTime(ReplyPayload());
  lastAccess = GetSystemTime(ReplyPayload() + 16);
  lastWrite = GetSystemTime(ReplyPayload() + 32);
  return TRUE;
}

BOOL CIndWtsCtxApiTrovanel::GetFileSize(DWORD& high, DWORD& low) {
  Log(PRIORITY_DEBUG, "Command:GetFileSize");
  if (!VCWrite(VC_CMD_FILE_GET_SIZE, 0, TRUE)) return FALSE;
  if (m_lastReadSize < VC_HEADER_SIZE + 8) {
    m_lastError.Format("Datas' size returned is different from expected (%d != %d)",
                       static_cast<int>(m_lastReadSize - VC_HEADER_SIZE), 8);
    return FALSE;
  }
  // Both halves come high byte first, unlike the offset ReadFile sends: 00 00 00 00 00 00 07 D0 is
  // high 0 and low 2000.
  high = GetBE32(ReplyPayload());
  low = GetBE32(ReplyPayload() + 4);
  return TRUE;
}

// The return value tells whether the client answered, and exists carries the answer; it is left as
// it was when FALSE is returned.
BOOL CIndWtsCtxApiTrovanel::IsFileExist(LPCTSTR remoteName, BOOL& exists) {
  Log(PRIORITY_DEBUG, "Command:IsFileExist '%s'...", remoteName);
  if (!SendText(VC_CMD_FILE_EXISTS, remoteName, TRUE)) return FALSE;
  ReplyFlag(exists);
  Log(PRIORITY_DEBUG, "IsFileExist ? %s", exists ? "yes" : "no");
  return TRUE;
}

BOOL CIndWtsCtxApiTrovanel::CreateDirectory(LPCTSTR remoteFolder) {
  Log(PRIORITY_DEBUG, "Command:CreateDirectory '%s'...", remoteFolder);
  return SendText(VC_CMD_DIR_CREATE, remoteFolder, TRUE);
}

BOOL CIndWtsCtxApiTrovanel::RemoveDirectory(LPCTSTR remoteFolder) {
  Log(PRIORITY_DEBUG, "Command:RemoveDirectory '%s'...", remoteFolder);
  return SendText(VC_CMD_DIR_REMOVE, remoteFolder, TRUE);
}

BOOL CIndWtsCtxApiTrovanel::IsDirectoryExist(LPCTSTR remoteFolder, BOOL& exists) {
  Log(PRIORITY_DEBUG, "Command:IsDirectoryExist '%s'...", remoteFolder);
  if (!SendText(VC_CMD_DIR_EXISTS, remoteFolder, TRUE)) return FALSE;
  ReplyFlag(exists);
  Log(PRIORITY_DEBUG, "IsDirectoryExist ? %s", exists ? "yes" : "no");
  return TRUE;
}

BOOL CIndWtsCtxApiTrovanel::FilePrint(LPCTSTR request) {
  Log(PRIORITY_DEBUG, "Command:FilePrint '%s'...", request);
  return SendText(VC_CMD_FILE_PRINT, request, FALSE);
}

BOOL CIndWtsCtxApiTrovanel::FileExecute(LPCTSTR commandLine, LPCTSTR startFolder) {
  Log(PRIORITY_DEBUG, "Command:FileExecute '%s'...", commandLine);
  // Both texts must fit whole: a cut command line would run something else.
  std::string command = TextToAnsi(commandLine ? commandLine : "");
  std::string folder = TextToAnsi(startFolder ? startFolder : "");
  // The 2 stands for the NUL after each text. Passing this check also guarantees that the second
  // PutText below has room for the whole folder.
  if (command.size() + folder.size() + 2 > VC_PAYLOAD_MAX) {
    m_lastError.Format("Command line and start folder exceed %u bytes", static_cast<UINT>(VC_PAYLOAD_MAX));
    return FALSE;
  }
  WORD size = PutText(commandLine);
  // The folder follows directly behind the command's NUL: "ls" and "/tmp" take 3 + 5 = 8 bytes.
  size = static_cast<WORD>(size + PutText(startFolder, size, VC_PAYLOAD_MAX - size));
  return VCWrite(VC_CMD_FILE_EXECUTE, size, FALSE);
}

BOOL CIndWtsCtxApiTrovanel::WriteClientLog(DWORD level, LPCTSTR text) {
  Log(PRIORITY_DEBUG, "Command:WriteClientLog");
  PutLE32(SendPayload(), level);
  // The level fills the first 4 bytes, so the text starts at 4 and its room shrinks by as much;
  // "ok" makes a payload of 3 + 4 = 7 bytes.
  WORD size = PutText(text, 4, VC_PAYLOAD_MAX - 4);
  return VCWrite(VC_CMD_WRITE_LOG, static_cast<WORD>(size + 4), FALSE);
}

BOOL CIndWtsCtxApiTrovanel::EnumDrives(BYTE drives[VC_DRIVES_SIZE]) {
  Log(PRIORITY_DEBUG, "Command:EnumDrives");
  if (!SendText(VC_CMD_ENUM_DRIVES, "", TRUE)) return FALSE;
  int size = m_lastReadSize - VC_HEADER_SIZE;
  if (s_log && s_log->GetLevel() >= PRIORITY_DEBUG) s_log->Dump(PRIORITY_DEBUG, "DrivesType", ReplyPayload(), size);
  // The size must match exactly, because the copy below fills the caller's whole array.
  if (size != VC_DRIVES_SIZE) {
    m_lastError.Format("Datas' size returned is different from expected (%d != %d)", size, VC_DRIVES_SIZE);
    Log(PRIORITY_ERROR, "EnumDrives msg:%s", m_lastError.GetString());
    return FALSE;
  }
  std::memcpy(drives, ReplyPayload(), VC_DRIVES_SIZE);
  return TRUE;
}

BOOL CIndWtsCtxApiTrovanel::GetPrintersList(CPrinterArray& printers) {
  Log(PRIORITY_DEBUG, "Command:GetPrintersList");
  if (!SendText(VC_CMD_ENUM_PRINTERS, "", TRUE)) return FALSE;
  CString list = ReplyText();
  Log(PRIORITY_DEBUG, "EnumPrinters:'%s'", list.GetString());
  CPrinterConfig::ParsePrintersList(printers, list);
  return TRUE;
}

BOOL CIndWtsCtxApiTrovanel::OpenWinPrinter(LPCTSTR printerName, LPCTSTR documentName, BOOL compressed) {
  Log(PRIORITY_DEBUG, "Command:OpenWinPrinter '%s'...", printerName);
  std::string printer = TextToAnsi(printerName ? printerName : "").substr(0, 1023);
  std::string document = TextToAnsi(documentName ? documentName : "").substr(0, 2047);
  CString text;
  text.Format("%s|%s|%d", printer.c_str(), document.c_str(), compressed ? 1 : 0);
  // Leaves one byte of the payload for the NUL that the copy takes along from c_str(). "Lp|doc|1"
  // is 8 characters and goes out as 9 bytes.
  std::string bytes = text.str().substr(0, VC_PAYLOAD_MAX - 1);
  std::memcpy(SendPayload(), bytes.c_str(), bytes.size() + 1);
  return VCWrite(VC_CMD_WIN_PRINTER_OPEN, static_cast<WORD>(bytes.size() + 1), TRUE);
}

BOOL CIndWtsCtxApiTrovanel::CloseWinPrinter() {
  Log(PRIORITY_DEBUG, "Command:CloseWinPrinter");
  return VCWrite(VC_CMD_WIN_PRINTER_CLOSE, 0, FALSE);
}

BOOL CIndWtsCtxApiTrovanel::WriteWinPrinter(const BYTE* data, DWORD length) {
  Log(PRIORITY_DEBUG, "Command:WriteWinPrinter %u bytes", length);
  return SendData(VC_CMD_WIN_PRINTER_WRITE, data, length);
}

BOOL CIndWtsCtxApiTrovanel::OpenNetPrinter(LPCTSTR address) {
  Log(PRIORITY_DEBUG, "Command:OpenNetPrinter '%s'...", address);
  // The address is cut before the separator is added, so the "|" is always sent. At most 1023 + 1
  // characters and the NUL are copied, which the payload can hold.
  std::string text = TextToAnsi(address ? address : "").substr(0, 1023) + "|";
  std::memcpy(SendPayload(), text.c_str(), text.size() + 1);
  return VCWrite(VC_CMD_NET_PRINTER_OPEN, static_cast<WORD>(text.size() + 1), TRUE);
}

BOOL CIndWtsCtxApiTrovanel::CloseNetPrinter() {
  Log(PRIORITY_DEBUG, "Command:CloseNetPrinter");
  return VCWrite(VC_CMD_NET_PRINTER_CLOSE, 0, FALSE);
}

BOOL CIndWtsCtxApiTrovanel::WriteNetPrinter(const BYTE* data, DWORD length) {
  Log(PRIORITY_DEBUG, "Command:WriteNetPrinter %u bytes", length);
  return SendData(VC_CMD_NET_PRINTER_WRITE, data, length);
}

BOOL CIndWtsCtxApiTrovanel::GetClientIniParameter(LPCTSTR name, CString& value) {
  Log(PRIORITY_DEBUG, "Command:GetClientIniParameter '%s'...", name);
  CString text;
  // The name ends with "^", and SetClientIniParameter closes its value the same way:
  // "name^value^".
  text.Format("%s^", name);
  if (!SendText(300, text, TRUE)) return FALSE;
  value = ReplyText();
  Log(PRIORITY_DEBUG, "Command:GetClientIniParameter returns: Value:%s", value.GetString());
  return TRUE;
}

BOOL CIndWtsCtxApiTrovanel::SetClientIniParameter(LPCTSTR name, LPCTSTR value) {
  Log(PRIORITY_DEBUG, "Command:SetClientIniParameter '%s'...", name);
  CString text;
  text.Format("%s^%s^", name, value);
  if (!SendText(301, text, TRUE)) return FALSE;
  Log(PRIORITY_DEBUG, "Command:SetClientIniParameter returns: %s", ReplyText().GetString());
  return TRUE;
}

CString CIndWtsCtxApiTrovanel::LimitTextLength(const CString& text) {
  // The result never exceeds 100 characters: 100 pass unchanged, while 101 become the first 97 and
  // three dots.
  if (text.GetLength() <= 100) return text;
  return text.Left(97) + "...";
}

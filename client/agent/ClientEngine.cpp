#include "client/agent/ClientEngine.h"

#include <cstring>

#include "client/agent/ClientMessages.h"
#include "commonlibcpp/base/SystemUtils.h"
#include "platform/CodePage.h"
#include "productcommon/common/TrovanelCommon.h"

namespace {

WORD GetBE16(const BYTE* at) { return static_cast<WORD>((at[0] << 8) | at[1]); }

// The text at the offset up to its NUL or the payload's end, from the ANSI code page; the offset moves
// past the NUL.
CString TakeText(const BYTE* payload, WORD size, size_t& offset) {
  if (offset >= size) return CString();
  const char* start = reinterpret_cast<const char*>(payload + offset);
  size_t length = strnlen(start, size - offset);
  offset += length + 1;
  return AnsiToText(std::string_view(start, length));
}

// Where the message's first '&' stands, looked for up to its end or its first NUL; -1 when absent.
int FirstAmpersand(const BYTE* data, WORD length) {
  for (WORD i = 0; i < length && data[i] != 0; ++i) {
    if (data[i] == '&') return i;
  }
  return -1;
}

}  // namespace

CClientEngine::CClientEngine(CClientContext& context)
    : m_context(context), m_files(context, m_reply), m_printers(context, m_reply) {}

CClientEngine& CClientEngine::Instance() {
  static CClientEngine engine(CClientContext::Instance());
  return engine;
}

int CClientEngine::ParseReceivedDatas(const BYTE* data, WORD length) {
  m_context.Log(PRIORITY_DEBUG, "ParseReceivedDatas %u bytes (header version:%04X)", static_cast<UINT>(length),
                length >= 2 ? GetBE16(data) : 0u);
  if (length >= 2 && GetBE16(data) == VC_VERSION_V3) {
    TVCDatasRec header;
    if (!TVCDatasRec::Read(data, length, header)) return BadFormat(data, length);
    // The announced size must be what arrived: no handler reads past the message.
    if (length - VC_HEADER_SIZE != header.wDatasSize) {
      BadFormat(data, length);
      if (header.wWantAck) {
        BuildReply(header.wCmd, FALSE, CClientMessages::FormatMessageNoLevel(m_context.GetLanguage(), 115));
      }
      return 0;
    }
    return ParseDatasV30(header.wWantAck, header.wCmd, data + VC_HEADER_SIZE, header.wDatasSize);
  }
  if (length >= 3 && data[2] == '?') return PrintText(TRUE, data, length);
  int ampersand = FirstAmpersand(data, length);
  if (ampersand >= 1 && ampersand <= 5) return PrintText(FALSE, data, length);
  return BadFormat(data, length);
}

int CClientEngine::BadFormat(const BYTE* data, WORD length) {
  m_context.Dump(PRIORITY_ERROR, CClientMessages::FormatMessageNoLevel(m_context.GetLanguage(), 115), data,
                 length < 80 ? length : 80);
  return 0;
}

int CClientEngine::PrintText(BOOL v2, const BYTE* data, WORD length) {
  if (m_printRequests) {
    return v2 ? m_printRequests->ParseDatasV20(data, length) : m_printRequests->ParseDatasV10(data, length);
  }
  m_context.Log(PRIORITY_ERROR, "%s print request refused: this engine has no print queue", v2 ? "V2" : "V1");
  return 0;
}

int CClientEngine::ParseDatasV30(WORD wantAck, WORD command, const BYTE* payload, WORD size) {
  WORD language = m_context.GetLanguage();
  m_context.Log(PRIORITY_INFO, "%s",
                CClientMessages::FormatMessageNoLevel(language, 105, CTrovanelCommon::GetVCCommandName(command),
                                                      static_cast<int>(command)));
  if (m_reply.IsPending()) m_context.Log(PRIORITY_WARN, "%s", CClientMessages::FormatMessageNoLevel(language, 118));
  m_context.Log(PRIORITY_DEBUG, "+ParseDatasV30 WantAck=%d Cmd=%d DatasSize=%d", wantAck, command, size);
  m_context.Dump(PRIORITY_TRACE, "Datas", payload, size < 16 ? size : 16);
  CString error = "No Error";
  m_reply.SetPayloadLength(0);
  BOOL ok = RunCommand(command, payload, size, error);
  if (wantAck) BuildReply(command, ok, error);
  const TVCDatasRec& reply = m_reply.GetHeader();
  m_context.Log(PRIORITY_DEBUG, "-ParseDatasV30 WantAck=%d Ack=%d Cmd=%d DatasSize=%d Error=%s", wantAck,
                reply.wWantAck, reply.wCmd, reply.wDatasSize, error.GetString());
  return TRUE;
}

void CClientEngine::BuildReply(WORD command, BOOL ok, const CString& error) {
  if (ok) {
    m_reply.SetHeader(1, command, m_reply.GetPayloadLength());
  } else {
    std::string text = TextToAnsi(error.str());
    if (text.size() > VC_PAYLOAD_MAX - 1) text.resize(VC_PAYLOAD_MAX - 1);
    m_reply.SetPayload(text.c_str(), text.size() + 1);
    m_context.Log(PRIORITY_DEBUG, "NACK buffer size:%d, length:%u, text:%s", VC_PAYLOAD_MAX,
                  static_cast<UINT>(text.size() + 1), error.GetString());
    m_reply.SetHeader(0, command, m_reply.GetPayloadLength());
  }
  m_reply.SetPending(TRUE);
}

BOOL CClientEngine::RunCommand(WORD command, const BYTE* payload, WORD size, CString& error) {
  size_t offset = 0;
  switch (command) {
    case VC_CMD_GET_VERSION:
      return m_files.VCCmdGetVersion(error);
    case VC_CMD_FILE_CLOSE:
      return m_files.VCCmdFileClose(error);
    case VC_CMD_FILE_WRITE:
      return m_files.VCCmdFileWrite(payload, size, error);
    case VC_CMD_FILE_READ:
      return m_files.VCCmdFileRead(payload, size, error);
    case VC_CMD_FILE_SET_TIME:
      return m_files.VCCmdFileSetTime(payload, size, error);
    case VC_CMD_FILE_GET_TIME:
      return m_files.VCCmdFileGetTime(error);
    case VC_CMD_FILE_GET_SIZE:
      return m_files.VCCmdFileGetSize(error);
    case VC_CMD_WRITE_LOG:
      return m_files.VCCmdWriteLog(payload, size, error);
    case VC_CMD_ENUM_DRIVES:
      return m_files.VCCmdEnumDrives(error);
    case VC_CMD_FILE_PRINT:
      return VCCmdFilePrint(TakeText(payload, size, offset), error);
    case VC_CMD_ENUM_PRINTERS:
      return m_printers.VCCmdEnumPrinters(error);
    case VC_CMD_WIN_PRINTER_OPEN:
      return m_printers.VCCmdWinPrinterOpen(TakeText(payload, size, offset), error);
    case VC_CMD_WIN_PRINTER_WRITE:
      return m_printers.VCCmdWinPrinterWrite(payload, size, error);
    case VC_CMD_WIN_PRINTER_CLOSE:
      return m_printers.VCCmdWinPrinterClose(error);
    case VC_CMD_NET_PRINTER_OPEN:
      return m_printers.VCCmdNetPrinterOpen(TakeText(payload, size, offset), error);
    case VC_CMD_NET_PRINTER_WRITE:
      return m_printers.VCCmdNetPrinterWrite(payload, size, error);
    case VC_CMD_NET_PRINTER_CLOSE:
      return m_printers.VCCmdNetPrinterClose(error);
  }
  CString first = ExpandEnvVars(TakeText(payload, size, offset), FALSE);
  CString second = ExpandEnvVars(TakeText(payload, size, offset), FALSE);
  return RunPathCommand(command, first, second, error);
}

BOOL CClientEngine::RunPathCommand(WORD command, const CString& first, const CString& second, CString& error) {
  switch (command) {
    case VC_CMD_FILE_CREATE:
      return m_files.VCCmdFileCreate(first, error);
    case VC_CMD_FILE_OPEN:
      return m_files.VCCmdFileOpen(first, error);
    case VC_CMD_FILE_DELETE:
      return m_files.VCCmdFileDelete(first, error);
    case VC_CMD_FILE_MOVE:
      return m_files.VCCmdFileMove(first, second, error);
    case VC_CMD_FILE_EXISTS:
      return m_files.VCCmdFileExists(first, error);
    case VC_CMD_DIR_CREATE:
      return m_files.VCCmdDirCreate(first, error);
    case VC_CMD_DIR_REMOVE:
      return m_files.VCCmdDirRemove(first, error);
    case VC_CMD_DIR_EXISTS:
      return m_files.VCCmdDirExists(first, error);
    case VC_CMD_FILE_EXECUTE:
      return m_files.VCCmdFileExecute(first, second, error);
  }
  error = CClientMessages::FormatMessageNoLevel(m_context.GetLanguage(), 116, static_cast<int>(command));
  m_context.Log(PRIORITY_ERROR, "%s", error.GetString());
  return FALSE;
}

BOOL CClientEngine::VCCmdFilePrint(const CString& text, CString& error) {
  m_context.Log(PRIORITY_DEBUG, "VCCmd:FilePrint PrintCommand=%s", text.GetString());
  if (m_printRequests) return m_printRequests->ParsePrintCommand(text, text.GetLength());
  error = "FilePrint: this engine has no print queue";
  m_context.Log(PRIORITY_ERROR, "%s", error.GetString());
  return FALSE;
}

BOOL CClientEngine::GetDatasToSend(const BYTE** frame, WORD* length) {
  if (!m_reply.IsPending()) return FALSE;
  *length = m_reply.FrameLength();
  m_context.Log(PRIORITY_INFO, "There are datas to send. Length:%d", static_cast<int>(*length));
  m_reply.SetPending(FALSE);
  *frame = m_reply.Frame();
  return TRUE;
}

int ParseReceivedDatas(const BYTE* data, WORD length) {
  return CClientEngine::Instance().ParseReceivedDatas(data, length);
}

BOOL GetDatasToSend(const BYTE** frame, WORD* length) {
  return CClientEngine::Instance().GetDatasToSend(frame, length);
}

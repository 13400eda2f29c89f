/*
 * Passes print data from the host to a spooler job or to a network printer's TCP port, and answers
 * with the list of local printers. A spooler job runs from open through writes to close: chunks
 * are inflated if needed, gathered in m_pending, handed over in blocks by Spool and hashed, and
 * the close answers with the digest. The network path sends each chunk at once and gives no
 * digest. The two paths share no state, so a job and a connection can be open together.
 */
#include "client/agent/VCPrinterCommands.h"

#include <cstdlib>

#include "client/agent/ClientMessages.h"
#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/base/StringArrayEx.h"
#include "platform/CodePage.h"
#include "productcommon/common/PrinterConfig.h"
#include "productcommon/common/TrovanelCommon.h"

namespace {

// Chunks reach the spooler in blocks of this size (and at the close), not one write per chunk.
const size_t kSpoolBlock = 64 * 1024;

// The printers list cut after the last whole item that fits the reply with its NUL.
std::string FitPrintersList(const std::string& list, BOOL& cut) {
  cut = list.size() + 1 > VC_PAYLOAD_MAX;
  if (!cut) return list;
  // The search starts at the last index of the payload and the cut falls before the '*' found,
  // which leaves room for the NUL. If the maximum were 10, "abcd*efgh*ij" would be cut at index 9
  // to the nine bytes "abcd*efgh". Without a '*' in range the result is empty.
  size_t end = list.rfind('*', VC_PAYLOAD_MAX - 1);
  return end == std::string::npos ? std::string() : list.substr(0, end);
}

}  // namespace

CVCPrinterCommands::CVCPrinterCommands(CClientContext& context, CVCReplyFrame& reply)
    : CVCCommands(context, reply), m_netPrinter("") {}

// The request is "printer|document|flag". Without a second item the document gets a default name;
// a nonzero flag says that the chunks are compressed.
BOOL CVCPrinterCommands::VCCmdWinPrinterOpen(LPCTSTR request, CString& error) {
  CStringArrayEx items(request, '|');
  CString printer = items.GetItem(0);
  CString document = items.GetSize() < 2 ? CString("TrovanelClient Job") : items.GetItem(1);
  UINT flag = static_cast<UINT>(std::strtoul(items.GetItem(2).GetString(), nullptr, 10));
  m_context.Log(PRIORITY_DEBUG, "VCCmd:WinPrinterOpen PrinterName=%s, DocName=%s (Compressed:%u)", printer.GetString(),
                document.GetString(), flag);
  if (m_job.IsOpen()) return Fail(error, "WinPrinterOpen", CClientMessages::FormatMessageNoLevel(Language(), 129));
  if (!m_job.OpenPrinter(printer, nullptr)) {
    return Fail(error, "WinPrinterOpen",
                CClientMessages::FormatMessageNoLevel(Language(), 130, printer.GetString(), GetLastErrorText()));
  }
  if (!m_job.StartDocPrinter(document, nullptr, "RAW")) {
    // Formatted before ClosePrinter, which could change the last error. The printer is closed so
    // that a later open is not refused as already open.
    CString reason = CClientMessages::FormatMessageNoLevel(Language(), 131, document.GetString(), GetLastErrorText());
    m_job.ClosePrinter();
    return Fail(error, "WinPrinterOpen", reason);
  }
  m_compressed = flag != 0;
  m_written = 0;
  m_pending.clear();
  // Byte count, buffer, inflater and digest start afresh for each job, so nothing of an earlier
  // job enters this one's data or digest. They then carry over from write to write.
  m_inflater.InflateInit();
  m_digest.Init();
  return TRUE;
}

BOOL CVCPrinterCommands::VCCmdWinPrinterWrite(const BYTE* data, WORD length, CString& error) {
  m_context.Log(PRIORITY_DEBUG, "VCCmd:WinPrinterWrite Compressed:%u", m_compressed ? 1u : 0u);
  if (!m_job.IsOpen()) return Fail(error, "WinPrinterWrite", CClientMessages::FormatMessageNoLevel(Language(), 119));
  const BYTE* bytes = data;
  DWORD size = length;
  if (m_compressed) {
    if (!m_inflater.Inflate(data, length, m_inflated)) {
      error = "Uncompression error";
      m_context.Log(PRIORITY_ERROR, "%s", error.GetString());
    }
    bytes = m_inflated.data();
    size = static_cast<DWORD>(m_inflated.size());
  }
  m_pending.insert(m_pending.end(), bytes, bytes + size);
  // Until a block is full the bytes only wait in memory, so a successful write does not mean the
  // spooler has them. With 65000 bytes waiting, a chunk of 1000 makes 66000, which go out in one
  // call.
  if (m_pending.size() >= kSpoolBlock) Spool();
  return TRUE;
}

void CVCPrinterCommands::Spool() {
  DWORD size = static_cast<DWORD>(m_pending.size()), written = 0;
  if (size > 0) m_job.WritePrinter(m_pending.data(), size, &written);
  if (written != size) {
    m_context.Log(PRIORITY_ERROR, "VCCmd:WinPrinterWrite Unable to write whole buffer (%u != %u)", written, size);
  }
  m_written += written;
  // Only the bytes the spooler accepted are hashed. After a short write the digest therefore
  // differs from one taken over all the data sent.
  m_digest.Update(m_pending.data(), written);
  m_pending.clear();
}

BOOL CVCPrinterCommands::VCCmdWinPrinterClose(CString& error) {
  m_context.Log(PRIORITY_DEBUG, "VCCmd:WinPrinterClose");
  if (!m_job.IsOpen()) return Fail(error, "WinPrinterClose", CClientMessages::FormatMessageNoLevel(Language(), 119));
  // The last, partly filled block must go out before the document ends.
  Spool();
  // A job the spooler did not commit never answers a digest.
  BOOL committed = m_job.EndDocPrinter();
  // Read before ClosePrinter, while it still describes the end of the document. The job is closed
  // in either case, so the host can open a new one after a failure.
  CString reason = m_job.GetLastErrorText();
  m_job.ClosePrinter();
  CString digest;
  m_digest.GetHashText(digest);
  m_context.Log(PRIORITY_DEBUG, "VCCmd:WinPrinterClose (%u bytes, MD5Sum:%s)", m_written, digest.GetString());
  if (!committed) return Fail(error, "WinPrinterClose", reason);
  return m_reply.SetPayload(digest.GetString(), static_cast<size_t>(digest.GetLength()) + 1);
}

BOOL CVCPrinterCommands::VCCmdNetPrinterOpen(LPCTSTR request, CString& error) {
  m_context.Log(PRIORITY_DEBUG, "VCCmd:NetPrinterOpen NetPrinterParams=%s", request);
  CString device = CStringArrayEx(request, '|').GetItem(0);
  if (request[0] == '/') {
    CString reason;
    reason.Format("NetPrinter device '%s' not supported", device.GetString());
    return Fail(error, "NetPrinterOpen", reason);
  }
  CString host, port;
  CTrovanelCommon::SplitHostPort(device, "9100", host, port);
  m_context.Log(PRIORITY_DEBUG, "VCCmd:NetPrinterOpen [Hostname:%s, Port:%s]", host.GetString(), port.GetString());
  if (m_netPrinter.IsConnected()) return Fail(error, "NetPrinterOpen", "NetPrinter already opened");
  if (!m_netPrinter.CreateClient(CSockAddress(host, nullptr), CSockPort(port, "tcp"))) {
    CString reason;
    reason.Format("Unable to connect to '%s:%s' (%s)", host.GetString(), port.GetString(),
                  m_netPrinter.GetErrorText().GetString());
    return Fail(error, "NetPrinterOpen", reason);
  }
  m_context.Log(PRIORITY_INFO, "VCCmd:NetPrinterOpen connected to '%s:%s'.", host.GetString(), port.GetString());
  return TRUE;
}

BOOL CVCPrinterCommands::VCCmdNetPrinterWrite(const BYTE* data, WORD length, CString& error) {
  if (!m_netPrinter.IsConnected()) return Fail(error, "NetPrinterWrite", "No NetPrinter opened");
  int sent = 0;
  // A partial send counts as a failure too. The handler does not close the connection then; that
  // is left to NetPrinterClose.
  if (!m_netPrinter.Send(data, length, &sent) || sent != length) {
    CString reason;
    reason.Format("Send error (%d != %u)", sent, static_cast<UINT>(length));
    return Fail(error, "NetPrinterWrite", reason);
  }
  return TRUE;
}

BOOL CVCPrinterCommands::VCCmdNetPrinterClose(CString& error) {
  m_context.Log(PRIORITY_DEBUG, "VCCmd:NetPrinterClose");
  if (!m_netPrinter.IsConnected()) return Fail(error, "NetPrinterClose", "No NetPrinter opened");
  m_netPrinter.Shutdown(0);
  m_netPrinter.Close();
  return TRUE;
}

BOOL CVCPrinterCommands::VCCmdEnumPrinters(CString&) {
  m_context.Log(PRIORITY_DEBUG, "VCCmd:EnumPrinters");
  BOOL cut = FALSE;
  // Converted before it is cut, because the limit counts the bytes sent and not characters. A cut
  // list is still a success, and only the log tells of it.
  std::string list = FitPrintersList(TextToAnsi(CPrinterConfig::GetLocalPrintersList(TRUE).str()), cut);
  if (cut) {
    m_context.Log(PRIORITY_WARN, "VCCmd:EnumPrinters printers list cut to %u bytes to fit the reply",
                  static_cast<UINT>(list.size()));
  }
  m_reply.SetPayload(list.c_str(), list.size() + 1);
  m_context.Dump(PRIORITY_DEBUG, "EnumPrinters", m_reply.Payload(), m_reply.GetPayloadLength());
  return TRUE;
}

// The spooler printer (30 to 34), the network printer (40 to 42) and the server's printers list (39).
// Data writes (34, 42) have no reply: a failed one is kept and answered by the next end of document or
// close of its kind, so a truncated job is never reported as printed.
#include "productcommon/common/PrinterConfig.h"
#include "service/session/SockZServerSession.h"

// Runs two separate print channels for a session: a spooler printer in m_printer and a direct
// socket in m_netPrinter, with at most one of each open at a time. The spooler expects open, start
// of document, writes, end of document and close; the network printer has only open, writes and
// close. Each channel keeps its own write error, which stops further writes until it is reported
// or reset. The byte count m_spoolBytes is shared by both. The printers list uses none of this
// state.
void CSockZServerSession::ServeOpenWinPrinter() {
  CString name = Field(0);
  Log(PRIORITY_INFO, "Server/opening win printer '%s'...", name.GetString());
  if (m_printer.IsOpen()) {
    ReplyKO("[%u] Server/open win printer error (%s).", "a win printer is already opened");
    return;
  }
  if (!m_printer.OpenPrinter(name, nullptr)) {
    ReplyKO("[%u] ServerMode/OpenWinPrinter (%s)", FormatString("unable to open win printer '%s' (%s)",
                                                                 name.GetString(),
                                                                 m_printer.GetLastErrorText().GetString()));
    return;
  }
  // The count restarts at an open, not at a start of document. Two documents of 100 and 50 bytes
  // on one opening are therefore logged as 100, then 150. Opening a net printer resets the same
  // counter.
  m_spoolBytes = 0;
  m_printerWriteError.Empty();
  Log(PRIORITY_INFO, "Server/win printer '%s' opened.", name.GetString());
  ReplyEmptyOK();
}

void CSockZServerSession::ServeCloseWinPrinter() {
  Log(PRIORITY_INFO, "Server/closing win printer...");
  if (!m_printer.IsOpen()) {
    ReplyKO("[%u] Server/close win printer error (%s).", "no win printer is yet opened");
    return;
  }
  // A document still open is dropped with the printer: it was never ended, so it is never printed.
  BOOL closed = m_printer.ClosePrinter();
  // The error is copied and cleared before the outcome is known, so no path can leave it behind
  // for the next printer.
  CString writeError = m_printerWriteError;
  m_printerWriteError.Empty();
  if (!writeError.IsEmpty() || !closed) {
    // A failed write comes before the close and explains more, so it wins when both went wrong;
    // the printer's own error is used only when no write failed.
    CString cause = writeError.IsEmpty() ? m_printer.GetLastErrorText() : "write failed: " + writeError;
    ReplyKO("[%u] ServerMode/CloseWinPrinter (%s)", FormatString("unable to close win printer (%s)", cause.GetString()));
    return;
  }
  Log(PRIORITY_INFO, "Server/win printer closed.");
  ReplyEmptyOK();
}

void CSockZServerSession::ServeStartDocWinPrinter() {
  Log(PRIORITY_INFO, "Server/start doc win printer '%s'...", m_request.GetString());
  if (!m_printer.IsOpen()) {
    ReplyKO("[%u] Server/start doc win printer error (%s).", "no win printer is yet opened");
    return;
  }
  // "RAW" tells the spooler to pass the data on unchanged: the peer must send bytes the printer
  // already understands.
  if (!m_printer.StartDocPrinter(m_request, nullptr, "RAW")) {
    ReplyKO("[%u] ServerMode/StartDocPrinter (%s)", FormatString("unable to start doc win printer '%s' (%s)",
                                                                  m_request.GetString(),
                                                                  m_printer.GetLastErrorText().GetString()));
    return;
  }
  // Reset only once the new document has started, so an earlier document's failure cannot be
  // charged to it.
  m_printerWriteError.Empty();
  Log(PRIORITY_INFO, "Server/start doc win printer '%s' ok!.", m_request.GetString());
  ReplyEmptyOK();
}

void CSockZServerSession::ServeEndDocWinPrinter() {
  Log(PRIORITY_INFO, "Server/end doc win printer'...");
  if (!m_printer.IsOpen()) {
    ReplyKO("[%u] Server/end doc win printer error (%s).", "no win printer is yet opened");
    return;
  }
  if (!m_printerWriteError.IsEmpty()) {
    // The document stays unended and is dropped at the close: a truncated job is not delivered.
    CString error = "unable to end doc win printer (write failed: " + m_printerWriteError + ")";
    // Reported once: a close that follows no longer sees this failure and answers OK if
    // ClosePrinter succeeds.
    m_printerWriteError.Empty();
    ReplyKO("[%u] ServerMode/EndDocPrinter (%s)", error);
    return;
  }
  // Reached only when no write error is pending.
  if (!m_printer.EndDocPrinter()) {
    ReplyKO("[%u] ServerMode/EndDocPrinter (%s)",
            FormatString("unable to end doc win printer (%s)", m_printer.GetLastErrorText().GetString()));
    return;
  }
  Log(PRIORITY_INFO, "Server/end doc win printer ok! SpoolSize:%u.", m_spoolBytes);
  ReplyEmptyOK();
}

void CSockZServerSession::ServeWriteWinPrinter() {
  Log(PRIORITY_INFO, "Server/write win printer %d bytes...", m_dataLength);
  // Nothing is stored in this case, as there is no document to fail; the log is the only trace.
  if (!m_printer.IsOpen()) {
    Log(PRIORITY_ERROR, "Server/write win printer error (no win printer is yet opened).");
    return;
  }
  // Later data is dropped once a write has failed: it would follow a gap, and its own error would
  // hide the first cause.
  if (!m_printerWriteError.IsEmpty()) return;
  DWORD written = 0;
  // A call that succeeds but takes fewer bytes than given counts as a failure too, since the rest
  // is not sent again.
  if (!m_printer.WritePrinter(const_cast<BYTE*>(m_data), static_cast<DWORD>(m_dataLength), &written) ||
      written != static_cast<DWORD>(m_dataLength)) {
    m_printerWriteError = m_printer.GetLastErrorText();
    // A short write may leave no error text, and an empty string here would mean that nothing
    // failed. Taking 300 of 512 bytes then gives "300 of 512 bytes written".
    if (m_printerWriteError.IsEmpty()) m_printerWriteError.Format("%u of %d bytes written", written, m_dataLength);
    Log(PRIORITY_ERROR, "Server/write win printer error (%s).", m_printerWriteError.GetString());
    return;
  }
  // Counts only writes that were taken whole; the bytes of a short one are left out.
  m_spoolBytes += written;
  Log(PRIORITY_DEBUG, "Server/write win printer %d bytes written.", m_dataLength);
}

void CSockZServerSession::ServeOpenNetPrinter() {
  CString host = m_request, port;
  // Split at the first colon: "printer1:9100" gives host "printer1" and port "9100". Without a
  // colon the whole text is the host and the port stays empty.
  int colon = m_request.Find(':');
  if (colon >= 0) {
    host = m_request.Left(colon);
    port = m_request.Mid(colon + 1);
  }
  Log(PRIORITY_INFO, "Server/opening net printer '%s:%s'...", host.GetString(), port.GetString());
  if (m_netPrinter.IsOpen()) {
    ReplyKO("[%u] Server/open net printer error (%s).", "a net printer is already opened");
    return;
  }
  CString refusal;
  // Asked before the connection is tried, so a refused peer causes no traffic to the host it
  // named.
  if (!m_access.MayOpenNetPrinter(host, port, refusal)) {
    Refuse(refusal);
    return;
  }
  if (!m_netPrinter.CreateClient(CSockAddress(host, nullptr), CSockPort(port, "tcp"))) {
    // The error text is taken before Close, which could replace it. Closing leaves the socket
    // ready for another open in the same session.
    CString error = m_netPrinter.GetErrorText();
    m_netPrinter.Close();
    ReplyKO("[%u] ServerMode/OpenNetPrinter (%s)", FormatString("unable to open net printer '%s:%s' (%s)",
                                                                 host.GetString(), port.GetString(), error.GetString()));
    return;
  }
  // A printer that stops reading would hold the session in its send past the service's stop.
  if (m_wakeList) m_netPrinterEntry = m_wakeList->Add(m_netPrinter.GetSocket());
  // This is the counter the spooler printer uses as well, so opening a net printer while a win
  // printer is open restarts its count.
  m_spoolBytes = 0;
  m_netWriteError.Empty();
  Log(PRIORITY_INFO, "Server/net printer '%s:%s' opened.", host.GetString(), port.GetString());
  ReplyEmptyOK();
}

void CSockZServerSession::ServeCloseNetPrinter() {
  Log(PRIORITY_INFO, "Server/closing net printer...");
  if (!m_netPrinter.IsOpen()) {
    ReplyKO("[%u] Server/close net printer error (%s).", "no net printer is yet opened");
    return;
  }
  // The entry leaves the wake list before the socket is closed. The other way round, the list
  // would for a moment hold a closed descriptor, whose number the system may already have given to
  // another file or socket.
  m_netPrinterEntry.Release();
  BOOL closed = m_netPrinter.Close();
  // Same pattern as for the win printer: copied, cleared, then reported, with the write failure
  // taking precedence over the close's own error.
  CString writeError = m_netWriteError;
  m_netWriteError.Empty();
  if (!writeError.IsEmpty() || !closed) {
    CString cause = writeError.IsEmpty() ? m_netPrinter.GetErrorText() : "write failed: " + writeError;
    ReplyKO("[%u] ServerMode/CloseNetPrinter (%s)", FormatString("unable to close net printer (%s)", cause.GetString()));
    return;
  }
  Log(PRIORITY_INFO, "Server/net printer closed.");
  ReplyEmptyOK();
}

void CSockZServerSession::ServeWriteNetPrinter() {
  Log(PRIORITY_INFO, "Server/write net printer %d bytes...", m_dataLength);
  if (!m_netPrinter.IsOpen()) {
    Log(PRIORITY_ERROR, "Server/write net printer error (no net printer is yet opened).");
    return;
  }
  // As for the spooler, one failure silences the writes that follow until the close reports it or
  // a new open clears it.
  if (!m_netWriteError.IsEmpty()) return;
  int sent = 0;
  // A partial send is a failure even if the call succeeds: with 200 of 512 bytes sent, the other
  // 312 are not retried.
  if (!m_netPrinter.Send(m_data, m_dataLength, &sent) || sent != m_dataLength) {
    m_netWriteError = m_netPrinter.GetErrorText();
    Log(PRIORITY_ERROR, "Server/write net printer error (%s).", m_netWriteError.GetString());
    return;
  }
  m_spoolBytes += static_cast<DWORD>(sent);
  Log(PRIORITY_DEBUG, "Server/write net printer %d bytes written.", m_dataLength);
}

void CSockZServerSession::ServePrintersList() {
  Log(PRIORITY_INFO, "Server/get printers list...");
  // The list is asked for on each request and needs no open printer.
  CString list = CPrinterConfig::GetLocalPrintersList(TRUE);
  Log(PRIORITY_DEBUG, " PrintersList: %s", list.GetString());
  Log(PRIORITY_INFO, "PrintersList:%s", list.GetString());
  ReplyOK(list, FALSE);
}

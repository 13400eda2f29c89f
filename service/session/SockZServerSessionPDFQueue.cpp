// The PDF queue's entry: a PDF job text for the queue (90), "file*printer*copies*user". The queue
// prints a job only when its file lies in the work folder and its printer exists; a peer that is
// neither an administrator nor a print peer may also queue only its own files, for its own account.
#include "service/jobs/PDFQueue.h"
#include "service/session/SockZServerSession.h"

BOOL CSockZServerSession::MayQueuePDF(CString& refusal) {
  if (m_access.IsPrivileged()) return TRUE;
  CString file, printer, user, path;
  UINT copies = 0;
  CPDFQueue::ParseJobText(m_request, file, printer, copies, user);
  if (!m_access.Allows(RuleActsForUser, user, "printing", refusal)) return FALSE;
  return m_access.ConfinePath(ResolvePath(file), FALSE, FileRead, m_workFolder, path, refusal);
}

void CSockZServerSession::ServePDFQueue() {
  if (!m_pdfQueue) {
    ReplyNotServed(m_command);
    return;
  }
  Log(PRIORITY_INFO, "Server/PDF print '%s'...", m_request.GetString());
  CString refusal;
  if (!MayQueuePDF(refusal)) {
    Refuse(refusal);
    return;
  }
  if (!m_pdfQueue->AddJob(m_request, GetConnectionNumber())) {
    ReplyKO("[%u] Server/PDF print (%s).", "PDF job refused: a field holds a line end");
    return;
  }
  Log(PRIORITY_INFO, "New PDF job added to queue, now %u job(s) queued", static_cast<UINT>(m_pdfQueue->GetCount()));
  ReplyEmptyOK();
}

/*
 * Holds one event source from Open to Close and writes each event as an entry whose type follows
 * from its priority.
 */
#include "commonlibcpp/log/EventLogAppender.h"

#include "commonlibcpp/log/LoggerUtility.h"
#include "platform/EventLog.h"

namespace {

const WORD kCategory = 100;

WORD EntryType(const CLoggingEvent* event) {
  // Lower numbers are more severe. Header and footer come without an event, which is tested before
  // the priority is read.
  if (!event || event->m_priority >= PRIORITY_INFO) return EVENTLOG_INFORMATION_TYPE;
  return event->m_priority <= PRIORITY_ERROR ? EVENTLOG_ERROR_TYPE : EVENTLOG_WARNING_TYPE;
}

}  // namespace

CEventLogAppender::~CEventLogAppender() {
  // Closed here, while the event log member still exists.
  CString ignored;
  Close(ignored);
}

BOOL CEventLogAppender::Open(CString& error) {
  if (m_eventLog.IsOpen()) return TRUE;
  if (!m_eventLog.Open(GetName())) {
    error.Format("unable to register event source:%s", CLoggerUtility::GetLastErrorText().GetString());
    return FALSE;
  }
  // The base class opens after the source is registered and closes before it is released, because
  // Write has no effect without one.
  return CAppenderSkeleton::Open(error);
}

BOOL CEventLogAppender::Close(CString& error) {
  if (!m_eventLog.IsOpen()) return TRUE;
  CAppenderSkeleton::Close(error);
  if (!m_eventLog.Close()) {
    error.Format("unable to deregister event source:%s", CLoggerUtility::GetLastErrorText().GetString());
    return FALSE;
  }
  return TRUE;
}

void CEventLogAppender::Write(const CString& text, const CLoggingEvent* event) {
  m_eventLog.Report(EntryType(event), kCategory, text);
}

BOOL CEventLogAppender::DoAppend(const CLoggingEvent& event) { return OutputEvent(event); }

/*
 * Carries an event from the append call to the virtual Write. OutputEvent turns it away unless the
 * appender is open, then formats it into the shared buffer and writes it, both under the lock.
 * Start and Stop set the open flag from the results of Open and Close, which send the layout's
 * header and footer through the same Write.
 */
#include "commonlibcpp/log/AppenderSkeleton.h"

#include "commonlibcpp/log/LayoutSkeleton.h"
#include "commonlibcpp/log/LoggerUtility.h"

CAppenderSkeleton::CAppenderSkeleton() : CAppenderSkeleton("[NoAppenderName]", PRIORITY_NOTSET) {}

CAppenderSkeleton::CAppenderSkeleton(const char* name, int threshold) : m_name(name), m_threshold(threshold) {}

BOOL CAppenderSkeleton::SetParam(const char* name, const char* value) {
  CString param(name);
  if (param.CompareNoCase("Threshold") == 0) {
    int threshold = ParsePriority(value);
    // An unknown priority is refused before the assignment, so the old threshold stays in force.
    if (threshold == PRIORITY_UNDEFINED) return FALSE;
    m_threshold = threshold;
  } else if (param.CompareNoCase("Active") == 0) {
    m_active = CLoggerUtility::ParseBool(value);
  } else if (param.CompareNoCase("AutoStart") == 0) {
    m_autoStart = CLoggerUtility::ParseBool(value);
  } else {
    return FALSE;
  }
  return TRUE;
}

CString CAppenderSkeleton::GetParam(const char*) const { return CString(); }

BOOL CAppenderSkeleton::Open(CString&) {
  CString header;
  // Start sets the open flag only after this returns, so the header is written while IsOpen is
  // still FALSE.
  if (GetHeader(header)) Write(header, nullptr);
  return TRUE;
}

BOOL CAppenderSkeleton::Close(CString&) {
  CString footer;
  if (GetFooter(footer)) Write(footer, nullptr);
  return TRUE;
}

void CAppenderSkeleton::Write(const CString&, const CLoggingEvent*) {}

BOOL CAppenderSkeleton::DoAppend(const CLoggingEvent&) {
  if (!m_open) return FALSE;
  CSingleLock lock(&m_lock, TRUE);
  return TRUE;
}

BOOL CAppenderSkeleton::Start(CString& error) {
  m_open = Open(error);
  return m_open;
}

BOOL CAppenderSkeleton::Stop(CString& error) {
  BOOL closed = Close(error);
  // A failed close leaves the appender open, so it goes on accepting events and Stop can be called
  // again.
  m_open = !closed;
  return closed;
}

BOOL CAppenderSkeleton::FormatEvent(const CLoggingEvent& event, CString& text) {
  // OutputEvent passes the same buffer for each event, so the previous text has to go first.
  text.Empty();
  // Tested ahead of the layout, so raw messages get neither formatting nor a line end.
  if (event.m_priority == PRIORITY_RAW) {
    text = event.m_message;
    return TRUE;
  }
  if (m_layout) return m_layout->Format(event, text);
  if (RequiresLayout(event, text)) return FALSE;
  text = event.m_message;
  text += '\n';
  return TRUE;
}

BOOL CAppenderSkeleton::GetHeader(CString& text) {
  return m_layout ? m_layout->Header(text, GetClassName(), m_name) : FALSE;
}

BOOL CAppenderSkeleton::GetFooter(CString& text) {
  return m_layout ? m_layout->Footer(text, GetClassName(), m_name) : FALSE;
}

BOOL CAppenderSkeleton::OutputEvent(const CLoggingEvent& event) {
  if (!m_open) return FALSE;
  CSingleLock lock(&m_lock, TRUE);
  if (!FormatEvent(event, m_text)) return FALSE;
  Write(m_text, &event);
  return TRUE;
}

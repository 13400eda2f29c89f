/*
 * Surrounds the console appender's write with two sleeps. Parameters go to the base class first,
 * and only names it does not accept are compared with the one added here.
 */
#include "commonlibcpp/log/SlowResAppender.h"

#include "commonlibcpp/log/LoggerUtility.h"
#include "platform/SystemTime.h"

CString CSlowResAppender::GetAppenderParams() const { return FormatString("TimeOut:%u", m_timeOut); }

BOOL CSlowResAppender::SetParam(const char* name, const char* value) {
  if (CConsoleAppender::SetParam(name, value)) return TRUE;
  if (CString(name).CompareNoCase("TimeOut") != 0) return FALSE;
  m_timeOut = static_cast<DWORD>(CLoggerUtility::ParseNumber(value));
  return TRUE;
}

CString CSlowResAppender::GetParam(const char* name) const {
  CString value = CConsoleAppender::GetParam(name);
  if (!value.IsEmpty()) return value;
  return CString(name).CompareNoCase("TimeOut") == 0 ? FormatString("%u", m_timeOut) : CString();
}

BOOL CSlowResAppender::DoAppend(const CLoggingEvent& event) {
  if (!IsOpen()) return FALSE;
  // Held through both sleeps, so threads logging to this appender wait for one another.
  CSingleLock lock(&m_lock, TRUE);
  // Integer halves: a TimeOut of 101 sleeps 50 ms before and 50 ms after the write.
  Sleep(m_timeOut / 2);
  CConsoleAppender::DoAppend(event);
  Sleep(m_timeOut / 2);
  return TRUE;
}

/*
 * Passes log text on to a window by way of CLogBox::PostText, along with a line limit and an
 * auto-scroll flag. Register must run before the log factory can create this appender by its class
 * name. The window handle arrives through SetParam like the other settings.
 */
#include "commonlibcpp/logwindow/EditWindowAppender.h"

#include <cstdint>

#include "commonlibcpp/log/LogFactory.h"
#include "commonlibcpp/log/LoggerUtility.h"
#include "commonlibcpp/logwindow/LogBox.h"

namespace {

CAppenderSkeleton* MakeEditWindowAppender(const char* name, int threshold) {
  return new CEditWindowAppender(name, threshold);
}

}  // namespace

void CEditWindowAppender::Register() {
  CLogFactory::Instance().RegisterAppenderClass("EditWindowAppender", MakeEditWindowAppender);
}

CString CEditWindowAppender::GetAppenderParams() const {
  CString text;
  text.Format("MaxLines:%u, AutoScroll:%s", static_cast<unsigned>(m_maxLines), CLoggerUtility::BoolText(m_autoScroll));
  return text;
}

BOOL CEditWindowAppender::SetParam(const char* name, const char* value) {
  // The base class gets the first try at each name; FALSE at the end means that neither class
  // knows it.
  if (CAppenderSkeleton::SetParam(name, value)) return TRUE;
  CString param(name);
  CSingleLock lock(&m_lock, TRUE);
  if (param.CompareNoCase("HWND") == 0) {
    // The handle is given as a number in text form and widened to pointer size before the cast.
    m_hwnd = reinterpret_cast<HWND>(static_cast<intptr_t>(CLoggerUtility::ParseNumber(value)));
  } else if (param.CompareNoCase("MaxLines") == 0) {
    m_maxLines = CLoggerUtility::ParseNumber(value);
  } else if (param.CompareNoCase("AutoScroll") == 0) {
    m_autoScroll = CLoggerUtility::ParseBool(value);
  } else {
    return FALSE;
  }
  return TRUE;
}

// Only these two names are answered; others, HWND included, give an empty string.
CString CEditWindowAppender::GetParam(const char* name) const {
  CString param(name);
  CString value;
  if (param.CompareNoCase("MaxLines") == 0) value.Format("%u", static_cast<unsigned>(m_maxLines));
  if (param.CompareNoCase("AutoScroll") == 0) value = CLoggerUtility::BoolText(m_autoScroll);
  return value;
}

void CEditWindowAppender::Write(const CString& text, const CLoggingEvent*) {
  // Until a non-zero handle is set, text is dropped silently.
  if (m_hwnd) CLogBox::PostText(m_hwnd, text, m_maxLines, m_autoScroll);
}

/*
 * Puts the escape sequence for an event's priority before its formatted text and a reset after it,
 * so the colour does not run on into later output. The ClearScreen parameter is handled here once
 * the base class has had its turn at the name.
 */
#include "commonlibcpp/log/UDPConsoleColorAppender.h"

#include "commonlibcpp/log/LoggerUtility.h"

namespace {

const char kReset[] = "\x1b[0m";

const char* ColourOf(int priority) {
  switch (priority) {
    case PRIORITY_TRACE: return "\x1b[01;34m";
    case PRIORITY_DEBUG: return "\x1b[01;36m";
    case PRIORITY_INFO: return "\x1b[01;37m";
    case PRIORITY_WARN: return "\x1b[01;33m";
    case PRIORITY_ERROR: return "\x1b[01;31m";
    case PRIORITY_FATAL: return "\x1b[01;35m";
    case PRIORITY_FORCE: return "\x1b[01;32m";
    // An unlisted priority gets the reset sequence and so no colour of its own.
    default: return kReset;
  }
}

}  // namespace

CString CUDPConsoleColorAppender::GetAppenderParams() const {
  return FormatString("%s, ClearScreen:%s, ", CUDPConsoleAppender::GetAppenderParams().GetString(),
                      CLoggerUtility::BoolText(m_clearScreen));
}

BOOL CUDPConsoleColorAppender::SetParam(const char* name, const char* value) {
  if (CUDPConsoleAppender::SetParam(name, value)) return TRUE;
  if (CString(name).CompareNoCase("ClearScreen") != 0) return FALSE;
  m_clearScreen = CLoggerUtility::ParseBool(value);
  return TRUE;
}

CString CUDPConsoleColorAppender::GetParam(const char* name) const {
  CString value = CUDPConsoleAppender::GetParam(name);
  if (!value.IsEmpty() || CString(name).CompareNoCase("ClearScreen") != 0) return value;
  return CLoggerUtility::BoolText(m_clearScreen);
}

BOOL CUDPConsoleColorAppender::OnOpened(CString&) {
  // The literal is split because a hex escape takes in the hex digits after it: "\x1b4" would be
  // one escape.
  if (m_clearScreen) UDPSend("\x1b" "4");
  return TRUE;
}

CString CUDPConsoleColorAppender::EventText(const CLoggingEvent& event, const CString& formatted) {
  return ColourOf(event.m_priority) + formatted + kReset;
}

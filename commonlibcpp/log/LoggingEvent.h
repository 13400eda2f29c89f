// One log call on its way from a logger to its appenders.
#pragma once

#include "commonlibcpp/log/Priority.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

class CLoggingEvent {
 public:
  CLoggingEvent();
  virtual ~CLoggingEvent() = default;

  CString m_message;
  CString m_category;
  // The calling thread's id in decimal.
  CString m_thread;
  int m_priority;
  // Milliseconds from the logger's creation (wraps with the 32-bit tick count).
  DWORD m_elapsed;
  // The appender being served and its class name, set before each appender gets the event.
  CString m_appenderName;
  CString m_appenderClass;
};

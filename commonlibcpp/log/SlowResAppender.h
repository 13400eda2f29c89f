// A console appender that takes TimeOut milliseconds per event, as a slow medium would.
#pragma once

#include "commonlibcpp/log/ConsoleAppender.h"

class CSlowResAppender : public CConsoleAppender {
 public:
  CSlowResAppender(const char* name, int threshold) : CConsoleAppender(name, threshold) {}

  const char* GetClassName() const override { return "SlowResourceAppender"; }
  CString GetAppenderParams() const override;
  // Also "TimeOut" (milliseconds).
  BOOL SetParam(const char* name, const char* value) override;
  CString GetParam(const char* name) const override;
  BOOL DoAppend(const CLoggingEvent& event) override;

 private:
  DWORD m_timeOut = 100;
};

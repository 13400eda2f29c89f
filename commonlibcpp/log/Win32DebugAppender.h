// Writes each event's text to the debugger output.
#pragma once

#include "commonlibcpp/log/AppenderSkeleton.h"

// An appender without parameters to report: its parameter text is empty, and name and threshold go
// straight to the base class. Write ignores the event it receives.
class CWin32DebugAppender : public CAppenderSkeleton {
 public:
  CWin32DebugAppender(const char* name, int threshold) : CAppenderSkeleton(name, threshold) {}

  const char* GetClassName() const override { return "Win32DebugAppender"; }
  CString GetAppenderParams() const override { return CString(); }
  void Write(const CString& text, const CLoggingEvent* event) override;
  BOOL DoAppend(const CLoggingEvent& event) override;
};

// Writes each event's text to standard output.
#pragma once

#include "commonlibcpp/log/AppenderSkeleton.h"

// Keeps no state of its own: standard output is neither opened nor closed here, and with no
// parameters added the parameter text stays empty.
class CConsoleAppender : public CAppenderSkeleton {
 public:
  CConsoleAppender(const char* name, int threshold) : CAppenderSkeleton(name, threshold) {}

  const char* GetClassName() const override { return "ConsoleAppender"; }
  CString GetAppenderParams() const override { return CString(); }
  void Write(const CString& text, const CLoggingEvent* event) override;
  BOOL DoAppend(const CLoggingEvent& event) override;
};

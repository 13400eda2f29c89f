// An appender that keeps every text it is given, for checking what loggers and layouts produce.
#pragma once

#include <vector>

#include "commonlibcpp/log/AppenderSkeleton.h"

class CCaptureAppender : public CAppenderSkeleton {
 public:
  CCaptureAppender(const char* name, int threshold) : CAppenderSkeleton(name, threshold) {
    CString ignored;
    Start(ignored);
  }
  void Write(const CString& text, const CLoggingEvent*) override { texts.push_back(text); }
  BOOL DoAppend(const CLoggingEvent& event) override { return OutputEvent(event); }

  std::vector<CString> texts;
};

/*
 * Sends the text by its length, and so relies on no terminating zero.
 */
#include "commonlibcpp/log/ConsoleAppender.h"

#include <cstdio>

void CConsoleAppender::Write(const CString& text, const CLoggingEvent*) {
  std::fwrite(text.GetString(), 1, static_cast<size_t>(text.GetLength()), stdout);
}

BOOL CConsoleAppender::DoAppend(const CLoggingEvent& event) { return OutputEvent(event); }

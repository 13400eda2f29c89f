/*
 * Sends the text given to Write to the debugger and leaves event handling to OutputEvent.
 */
#include "commonlibcpp/log/Win32DebugAppender.h"

#include "platform/DebugOutput.h"

void CWin32DebugAppender::Write(const CString& text, const CLoggingEvent*) { OutputDebugString(text); }

BOOL CWin32DebugAppender::DoAppend(const CLoggingEvent& event) { return OutputEvent(event); }

// Date patterns of the log lines and log file names, always of the local time.
//   ""/"ISO8601": 2024-03-05 09:12:44,381   "ABSOLUTE": 09:12:44,381   "YY_MM_dd_HH_mm_ss": 24-03-05 09:12:44
//   otherwise runs of y M d H h m s S a, and quoted text: "'.'yyyy-MM-dd" gives .2024-03-05.
#pragma once

#include "platform/String.h"
#include "platform/Win32Types.h"

// The current local time formatted by the pattern.
CString FormatDate(const char* pattern);

// The given time formatted by the pattern, appended to `out`.
void AppendDate(CString& out, const char* pattern, const SYSTEMTIME& time);

// The current local time formatted by the pattern, appended to `out`. Logging asks for it on every
// line, so the default form's text up to the second is kept per thread for the current second.
void AppendDateNow(CString& out, const char* pattern);

// The local time now. The calendar part is kept per thread for the current second.
void GetLocalTimeNow(SYSTEMTIME* time);

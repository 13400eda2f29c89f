/*
 * Reports success and leaves the caller's text exactly as it was.
 */
#include "commonlibcpp/log/NullLayout.h"

BOOL CNullLayout::Format(const CLoggingEvent&, CString&) { return TRUE; }

// The printf formatting of log calls. Most log formats use only plain conversions (%d, %u, %s, %x
// with their length modifiers, %c, %%), which are written here directly: the C library's formatter
// costs more than all the rest of a line. Any other conversion, flag, width or precision, and a null
// %s, hand the whole format to vsnprintf, so the text is always the one the C library gives.
#pragma once

#include <cstdarg>

#include "platform/String.h"

// Appends the formatted text to out.
void AppendLogFormat(CString& out, const char* format, va_list args);

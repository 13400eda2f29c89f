// The outside converters of the file printing (ImageMagick, img2pdf, LibreOffice): started from an
// argument vector without a shell, in a process group of their own with no descriptor of the service
// beyond /dev/null on the standard streams, and killed with their whole group when they pass the time
// limit (LibreOffice starts children of its own).
#pragma once

#include <vector>

#include "platform/String.h"
#include "platform/Win32Types.h"

#define CONVERTER_TIME_LIMIT_SECONDS 120u

// "-a b" and "c" of a command line's arguments, Windows-style splitting.
std::vector<CString> SplitConverterOptions(const CString& options);

// Runs argv in folder, waiting at most limitSeconds. TRUE when it ran to its end (exitCode is its
// status, 128 + signal when a signal ended it); FALSE with the error text when it could not start or
// was killed at the limit.
BOOL RunConverterProcess(const std::vector<CString>& argv, const CString& folder, UINT limitSeconds, DWORD& exitCode,
                         CString& error);
// "a b c" of the arguments, each one in double quotes when it holds a blank, for the log.
CString DescribeCommand(const std::vector<CString>& argv);

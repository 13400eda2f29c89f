// Secrets of the setup command line: the value after an option that carries a password
// (dbPassword, written with '-' or '/', in any case) is shown as "******" in every log line.
#pragma once

#include <cstdio>
#include <vector>

#include "platform/String.h"

// The argument as the log may show it.
CString MaskedArgument(const std::vector<CString>& arguments, size_t index);
// Arguments 1 and up, masked, separated by blanks.
CString MaskedCommandLine(const std::vector<CString>& arguments);

// -h, -help, --help (either option character, any case); -v, --version likewise.
BOOL IsHelpArgument(const CString& argument);
BOOL IsVersionArgument(const CString& argument);
// The setup mode's options, for --help (standard output) and after a rejected argument (stderr).
void PrintSetupUsage(FILE* stream);

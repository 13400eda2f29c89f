// The whole command line checked before a program acts, as a Linux program answers it: -h, --help
// (the option "help" the caller declares) print the usage and end with 0; a refused line prints the
// parser's reason and the usage on standard error and ends with 2. Nothing else is done or written.
#pragma once

#include <initializer_list>

#include "platform/Win32Types.h"

class CommandLineParser;

// TRUE when the program goes on with the parsed options; FALSE with the exit code when it ends here.
// Each of the flag options given must have the value Yes or No (any case), 1 or 0.
BOOL CheckCommandLine(CommandLineParser& parser, int count, const char* const* arguments, int& exitCode,
                      std::initializer_list<const char*> flagOptions = {});

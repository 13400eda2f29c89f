// The files and texts of the logging configuration: the library's built-in text, the search for a
// program's configuration file, the configuration dump and the text for a UDP console.
#pragma once

#include "platform/String.h"
#include "platform/Win32Types.h"

// The configuration applied when a program passes no built-in text of its own.
extern const char* const g_defaultLogConfiguration;

// Reads a whole file as text in the ANSI code page; FALSE when it cannot be opened or read.
BOOL ReadTextFile(const char* path, CString& text);

// The program file whose name and folder the search uses: the running program's, unless a test set
// another with SetLogProgramFile (an empty or null path goes back to the running program's).
CString GetLogProgramFile();
void SetLogProgramFile(const char* path);

// The text of the first readable configuration file: the explicit file, or with `search` the file named
// after the explicit file or the program in the configured folders; empty when none is read.
CString FindLogConfigurationText(BOOL search, const char* explicitFile);

// Writes the configuration dump when LOG4CPP_DUMP_CONFIG is exactly "1"; a file that cannot be made is skipped.
void DumpLogConfiguration(const char* programName, const CString& configurationText);

// A configuration for a UDP console: `categories` is a comma-separated list of names, each optionally
// followed by ":" and a level text.
CString BuildUdpConsoleConfiguration(int rootLevel, const char* categories, int defaultLevel, BOOL withConsole);

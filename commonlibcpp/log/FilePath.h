// File names of the log files: variable expansion, splitting and joining, folder creation.
#pragma once

#include "platform/String.h"
#include "platform/Win32Types.h"

// Expands %VAR%, $VAR and ${VAR} from the environment ("%%" gives "%"); $EXEPATH is the program's folder.
CString ExpandFileName(const char* text);

// The folder of the running program, without its last '/'; "" when unknown.
CString GetModuleFolder();

// folder: up to and including the last '/'; extension: after the last '.' of the name, without it;
// base name: the name after the folder without "." and extension.
void SplitPath(const char* path, CString& folder, CString& baseName, CString& extension);
CString MakePath(const char* folder, const char* baseName, const char* extension);

// Creates the folder and its missing parents. On failure, with `error` given:
// "!Error: Unable to create directory '<prefix>' (<system text>)".
BOOL CreateFolderPath(const char* folder, CString* error);

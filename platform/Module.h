// Module paths and the root folder under which all machine state of the platform layer lives.
#pragma once

#include "platform/String.h"
#include "platform/Win32Types.h"

// Full path of the program (module NULL) or of the shared library holding the address `module`
// (a value from GetModuleHandle or any address inside the library). Win32 return contract:
// characters copied, size when truncated (last error ERROR_INSUFFICIENT_BUFFER), 0 on failure.
DWORD GetModuleFileName(HMODULE module, char* buffer, DWORD size);
CString GetModuleFileNameString(HMODULE module = nullptr);

// The folder of TROVANEL_ROOT ("/" when unset), without a trailing '/' except for "/" itself.
CString TrovanelRoot();

// TrovanelRoot() joined with a relative path ("var/log/trovanel" gives "<root>/var/log/trovanel").
CString TrovanelRootPath(const char* relative);

// Creates a folder and its missing parents; TRUE when it exists afterwards.
BOOL CreateFolderTree(const char* path, unsigned mode = 0755);

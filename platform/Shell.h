// ShellExecute's "open" on Linux: an executable file is started (with the parameters split by the
// Windows command-line rules), any other file or address ("scheme:...") is handed to xdg-open, the desktop's
// opener. Nothing goes through a shell. The started program is not waited for.
#pragma once

#include "platform/Win32Types.h"

#define SW_HIDE 0
#define SW_SHOWNORMAL 1

#define SE_ERR_FNF 2
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_NOASSOC 31

// Above 32 on success; else SE_ERR_FNF (no such file), SE_ERR_ACCESSDENIED, or SE_ERR_NOASSOC (a
// verb other than "open", or no opener), with the thread's last error set. The show command and
// the owner window have no effect here.
HINSTANCE ShellExecute(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, int show);

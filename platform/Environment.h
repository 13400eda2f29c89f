// Environment variables with the Windows look-up: a name is first taken as it is, then without regard
// to case (A to Z), and the Windows folder variables fall back to their Linux places:
// TEMP and TMP -> $TMPDIR or /tmp, USERPROFILE -> $HOME, APPDATA -> $XDG_CONFIG_HOME or $HOME/.config,
// ProgramFiles -> the install prefix, COMPUTERNAME -> the host's name (GetComputerName).
#pragma once

#include "platform/String.h"
#include "platform/Win32Types.h"

// TRUE and the value when the variable is set (or mapped); FALSE and "" otherwise.
BOOL GetEnvironmentValue(const char* name, CString& value);

// Win32 contract: the characters copied; the size needed (with the NUL) when the buffer is too small;
// 0 with ERROR_ENVVAR_NOT_FOUND when the variable is not set.
DWORD GetEnvironmentVariable(const char* name, char* buffer, DWORD size);

// Sets the variable for the process, or removes it when the value is null.
BOOL SetEnvironmentVariable(const char* name, const char* value);

// The folder the program is installed under, below TROVANEL_ROOT: <p> of its installed place
// (<p>/bin, <p>/lib/trovanel), else the build's install prefix; one outside the root is taken below it.
CString GetInstallPrefix();

// The temporary folder of a program whose files other accounts must not reach (the client agent and
// gateway, the console, the installers): $XDG_RUNTIME_DIR when it names a folder of the user's own that
// other accounts cannot reach (mode 0700), else "trovanel/temp" in the user's cache folder
// ($XDG_CACHE_HOME, else $HOME/.cache), its missing levels made 0700.
// "" with the last error set when that folder cannot be made.
CString GetPrivateTempFolder();
// Points TEMP and TMP at that folder, so that a log folder "%TEMP%/..." (the installers', which run as
// root, the tray program's) never lies in a folder other accounts may write.
void PublishPrivateTemp();

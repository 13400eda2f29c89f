// Shortcuts in the special folders (SpecialFolders.h) as .desktop files (ShellLink.h): a shortcut
// "<name>" of a special folder's sub-folder "A\B" is the file <folder>/A/B/<name>.desktop.
#pragma once

#include "platform/String.h"
#include "platform/Win32Types.h"

// Creates the shortcut (show command 1), or removes it and then every folder between it and the
// special folder that it left empty; a folder that still holds anything stays, as does the special
// folder itself. Removing a shortcut that is not there is no error.
BOOL SetShortcut(int csidl, LPCTSTR name, LPCTSTR target, LPCTSTR workingDir, LPCTSTR arguments, LPCTSTR subFolder,
                 BOOL create);
BOOL SetCommonProgramsShortcut(LPCTSTR name, LPCTSTR target, LPCTSTR workingDir, LPCTSTR arguments,
                               LPCTSTR subFolder, BOOL create);
BOOL SetUserProgramsShortcut(LPCTSTR name, LPCTSTR target, LPCTSTR workingDir, LPCTSTR arguments,
                             LPCTSTR subFolder, BOOL create);
// The client programs' name for the user's Programs shortcut.
inline BOOL CreateProgramsShortcut(LPCTSTR name, LPCTSTR target, LPCTSTR workingDir, LPCTSTR arguments,
                                   LPCTSTR subFolder, BOOL create) {
  return SetUserProgramsShortcut(name, target, workingDir, arguments, subFolder, create);
}
// The user's autostart entry named after the program's file name without extension.
BOOL IsRunAtStartup(LPCTSTR programPath);
void SetRunAtStartup(LPCTSTR programPath, BOOL enable);
// The text in the ANSI code page as UTF-16 in the buffer (cut to size - 1 units, NUL-ended).
WCHAR* AnsiToWide(const char* text, WCHAR* buffer, int size);

// Programs of the Linux desktop: a program found on PATH, and the application the desktop opens a
// MIME type with, by the XDG rules: the "mimeapps.list" files of $XDG_CONFIG_HOME, $XDG_CONFIG_DIRS,
// $XDG_DATA_HOME/applications and $XDG_DATA_DIRS/applications (each "<desktop>-mimeapps.list" of
// $XDG_CURRENT_DESKTOP first) are read in that order, their [Default Applications] first, then
// their [Added Associations], then the "mimeinfo.cache" files; the first listed .desktop file whose
// program exists wins, the program being the first word of its Exec line (quotes and escapes of
// the Desktop Entry format undone). Nothing is cached: every call reads the files again.
#pragma once

#include "platform/String.h"
#include "platform/Win32Types.h"

class CProgramLookup {
 public:
  // The full path of an executable file: the name itself when it holds a '/', else the first
  // match in the folders of PATH; "" when there is none.
  static CString FindProgram(LPCTSTR name);
  // The program of the desktop's default application for the type; "" when it has none.
  static CString DefaultApplicationProgram(LPCTSTR mimeType);
  // The program of a Desktop Entry Exec value: its first word, unquoted and unescaped.
  static CString ExecProgram(LPCTSTR exec);
};

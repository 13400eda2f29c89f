// Window helpers of the console's windows: the position of a window kept as the DWORD values "Left",
// "Top" (and "Right", "Bottom") of a registry key, activation of one of the program's windows by its
// title, the top-most band and the console's message boxes. User-interface thread only.
#pragma once

// Ours first: the toolkit's headers then keep their own _T.
#include "platform/Registry.h"
#include "platform/String.h"
#include "platform/Win32Types.h"
#include "productcommon/controls/Clipboard.h"

#include <wx/toplevel.h>

// The window's left and top (and right and bottom) under the key, created when missing; a key that
// cannot be opened shows "Enregistrement de la configuration impossible." and gives FALSE.
BOOL SaveWindowPosition(wxTopLevelWindow& window, LPCTSTR subKey, HKEY root);
BOOL SaveWindowRect(wxTopLevelWindow& window, LPCTSTR subKey, HKEY root);
// The stored place given back to the window (the size kept by RestoreWindowPosition); FALSE and the
// window left where it is when a value is missing.
BOOL RestoreWindowPosition(wxTopLevelWindow& window, LPCTSTR subKey, HKEY root);
BOOL RestoreWindowRect(wxTopLevelWindow& window, LPCTSTR subKey, HKEY root);

// The program's top-level window of exactly this title shown (restored when minimised) and raised;
// with keepForeground the window active before stays active. FALSE when no window has the title.
BOOL ActivateWindowByTitle(LPCTSTR title, BOOL keepForeground);
void SetTopMost(wxTopLevelWindow& window, BOOL topMost);

// A message box captioned with the console's name in the language (catalogue message 0, or the
// caption's message); the button's id (wxID_OK, wxID_YES, wxID_NO, wxID_CANCEL).
int ConsoleMessageBox(wxWindow* parent, const CString& text, long style, WORD language, int caption = 0);

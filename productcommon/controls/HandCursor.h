// The hand cursor of the link controls (WM_SETCURSOR): the toolkit's own, so no library is loaded from
// a path the environment chooses and no CopyIcon of a resource of another program is needed.
#pragma once

#include <wx/cursor.h>

inline wxCursor LoadHandCursor() { return wxCursor(wxCURSOR_HAND); }

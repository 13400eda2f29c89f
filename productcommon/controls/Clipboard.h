// The clipboard of the program's windows (the toolkit's, UTF-8 text). User-interface thread only.
#pragma once

#include "platform/Win32Types.h"

// TRUE when the text was put on the clipboard and the clipboard closed again.
BOOL CopyTextToClipboard(LPCTSTR text);

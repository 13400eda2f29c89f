// The console's own folder for its log and the files it writes (the connection tests' logs, copies it
// fetches): root's under $TROVANEL_ROOT's log folder, anyone else's in the user's private temporary
// folder, never a fixed name in the shared temporary folder. The start-up points TEMP at it.
#pragma once

#include "platform/String.h"

// "" when the user's private folder cannot be made.
CString GetConsoleFolder();

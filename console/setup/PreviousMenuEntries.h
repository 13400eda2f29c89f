// The menu entries of the previous release. It wrote the server's two entries below /usr/local whatever
// the programs' prefix; this release writes them into its own prefix (ShellFolders.h), so that after an
// upgrade each entry would stand twice in the menu, and a purge would leave the old ones behind.
#pragma once

#include <vector>

#include "platform/String.h"

// Removes those two entries by name below TROVANEL_ROOT, then their folders "Trovanel Server" and
// "Brevok" when that leaves them empty, each relative to its folder as PortFolder opens and checks it:
// no link is followed, nothing goes from a folder that several accounts may change, and an entry that
// is a link or not a regular file stays. Returns a line with the reason for each entry (or folder) that
// is there and stays, one that holds something excepted; a missing entry or folder is no error.
std::vector<CString> RemovePreviousMenuEntries();

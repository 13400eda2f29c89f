// The folders the setup makes on the way to one of its own where the system had none (the programs'
// menu folder, <prefix>/share/applications, on a machine without desktop entries), recorded in
// $TROVANEL_ROOT/var/lib/trovanel/TrovanelAdmMadeFolders (one path a line): the uninstallation removes
// them once they are empty, and never a folder that was there before the setup came.
#pragma once

#include <vector>

#include "platform/String.h"

// The folder and those above it that do not exist, the deepest first.
std::vector<CString> MissingFolders(const CString& folder);
// Records those of the missing folders that exist now: the setup made them.
void RecordMadeFolders(const std::vector<CString>& missing);
// Removes every recorded folder that is empty, the deepest first (one that holds anything stays), and
// the record.
void RemoveMadeFolders();

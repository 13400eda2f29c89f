// The folders the setup makes on the way to one of its own where the system had none (the programs'
// menu folder, <prefix>/share/applications, on a machine without desktop entries; the all-users
// autostart folder, <first configuration folder>/autostart), recorded in
// $TROVANEL_ROOT/var/lib/trovanel/TrovanelAdmMadeFolders (one path a line): the uninstallation removes
// them once they are empty, and never a folder that was there before the setup came. The root is opened
// once for a recording or a removal, by the path the installation gives, and its owner is that folder's:
// the record is reached (its folder made), read, written and removed, and each recorded folder removed,
// by walks down from that one descriptor that follow no link, as the root's owner may have made any name
// inside the root a link, a base's own too (the path to the root no other account may change: the
// setup refuses any other root at its start). The record is written only into a folder of the root's
// owner that others may not write (a new file beside it, made afresh and renamed over it); it is trusted
// only as a plain file of the root's owner that neither group nor others may write, and of what it names
// only folders at or below the menu's and the autostart folder's bases (the programs' prefix, the first
// configuration folder), with no "." or ".." in their path, are removed, each in the folder above it.
#pragma once

#include <vector>

#include "platform/String.h"

// The folder and those above it that do not exist, the deepest first.
std::vector<CString> MissingFolders(const CString& folder);
// Records those of the missing folders that exist now: the setup made them.
void RecordMadeFolders(const std::vector<CString>& missing);
// Removes every recorded folder below the bases that is empty, the deepest first (one that holds
// anything stays), and the record; a record not trusted is left as it is, and nothing removed. Returns a
// line naming each folder (or the record) that stays for another reason, a link on its way or at its name.
std::vector<CString> RemoveMadeFolders();

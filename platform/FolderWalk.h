// Walks down from an opened folder that follow no link: a folder of another account (a root it owns) may
// hold its links at any name, which a walk by path would follow wherever they lead.
#pragma once

#include <sys/types.h>

#include <vector>

#include "platform/String.h"

// Why a name in the opened folder cannot be walked into or removed after the call failed with the
// error: "a link", "not a folder" or the error's text.
CString WalkRefusal(int at, const CString& name, int error);
// The folder the names lead to down from the opened folder (which stays open), following no link, opened
// as a path only; a missing level is made with the mode when one is given. -1 with reason empty when a
// level is missing, else with why the walk stopped: "'<level>' on its way is <why>", the level named by
// its path after `walked`.
int WalkDown(int root, CString walked, const std::vector<CString>& names, CString& reason, mode_t mode = 0);

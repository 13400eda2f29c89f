// systemd's side of the service control manager: systemctl run with arguments, the folder of the units
// the control manager writes, and the whole-file reads and writes of its files (a unit, a pid file, a
// report), each written beside and renamed so that a reader never sees half of it. Root may write them
// in a root that another account owns, where that account may have made any name a link: root reaches a
// file's folder from the root it lies in ($TROVANEL_ROOT, or "/" for a path outside it) by a walk that
// follows no link and makes missing folders (0755), writes and removes the file relative to that folder's
// descriptor, and writes only into a folder of its own or of that root's owner.
#pragma once

#include <vector>

#include "platform/String.h"
#include "platform/Win32Types.h"

// systemctl with the arguments (never with NOTIFY_SOCKET: systemd would take what it sends for the
// caller's); its exit status, or -1 when it could not run.
int Systemctl(std::vector<CString> arguments);
// What systemctl with the arguments prints ("" when it could not run).
CString SystemctlOutput(const std::vector<CString>& arguments);
// reset-failed of those of the units that systemd holds as failed: one it has dropped (its file gone and
// systemd reloaded, while it was not failed) has no state to reset and is refused ("Unit ... not loaded").
void ResetFailedUnits(const std::vector<CString>& units);
// $TROVANEL_ROOT/etc/systemd/system.
CString SystemdUnitFolder();
CString ReadTextFile(const CString& path);
// Writes the file (an absolute path) whole: a new file of this writer's own beside it
// (WriteProcessFileReplacingAt, platform/FileReplace.h), renamed over it, so that a reader finds the old
// text or the new and two writers at once both succeed (the later rename wins). Its folder is made when
// missing. Root's write into a folder of a third account, or past a link on its way, is refused with
// ERROR_ACCESS_DENIED (GetTextFileFolderRefusal says why).
BOOL WriteTextFile(const CString& path, const CString& text);
// Removes the file (a link at its name too), reaching its folder as WriteTextFile does; FALSE with the
// error set when it cannot be (a missing file or folder among them).
BOOL RemoveTextFile(const CString& path);
// Why WriteTextFile refuses root's write into the folder: "root writes no file into '<folder>': it is
// <account>'s, not root's or the root owner's", or "...: '<level>' on its way is a link"; empty when it
// does not (always for another account than root).
CString GetTextFileFolderRefusal(const CString& folder);

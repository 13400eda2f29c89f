// systemd's side of the service control manager: systemctl run with arguments, the folder of the units
// the control manager writes, and the whole-file reads and writes of its files (a unit, a pid file, a
// report), each written beside and renamed so that a reader never sees half of it.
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
// Writes the file whole: a new file of this writer's own beside it, renamed over it, so that a reader
// finds the old text or the new and two writers at once both succeed (the later rename wins).
BOOL WriteTextFile(const CString& path, const CString& text);

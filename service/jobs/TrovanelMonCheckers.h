// The watch of the product's port monitor ("Trovanel Monitor", outside this system):
// - TrovanelMonLogChecker looks at the last 150 bytes of the monitor's log twice, the retrigger time
//   apart; the marker "Trying to open printer '" (without case) at both reads means the monitor hangs
//   on opening a printer, and the administrator's script (TrovanelSvcTrovanelMonLogCheckerScript, a
//   program or /bin/sh script started with no shell around its name) runs. The main loop's schedule
//   calls it every TrovanelSvcTrovanelMonLogCheckerInterval seconds (600 s after a hang).
// - TrovanelMonPortsCheckerThread logs the number of the monitor's ports, 4 s after its start and
//   then every 120 s.
#pragma once

#include "platform/Win32Types.h"
#include "service/jobs/CheckerRecord.h"

// hang is set when the marker was found at both reads (a missing log leaves it as it was).
void TrovanelMonLogChecker(BOOL& hang);
// Whether the log checker runs: a script and an interval are set.
BOOL IsTrovanelMonLogCheckerOn();

UINT TrovanelMonPortsCheckerThread(CheckerRecord* record);

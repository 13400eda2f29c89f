// Writes a RES_EXE resource of the running program into a new file (0755): created exclusively and
// never through a link, then read back and compared with the resource's bytes before anyone copies or
// runs it.
#pragma once

#include "client/installers/InstallerReport.h"

BOOL ExtractResourceToFile(int resourceId, const char* path, CInstallerReport& report);

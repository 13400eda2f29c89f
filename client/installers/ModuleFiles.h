// The module's files in the ICA client folder: the driver and the optional second file, copied from
// their sources or deleted.
#pragma once

#include "client/installers/InstallerReport.h"
#include "client/installers/ModuleStep.h"

// The driver, then the second file; progress is logged with the file name, failures with source,
// target and reason.
BOOL CopyModuleFiles(const CModuleStep& step, CInstallerReport& report, const char* progress,
                     const char* driverFailure, const char* secondFailure);
// Each target that exists; "Unable to delete file '%s' (%s)" at the first that stays.
BOOL RemoveModuleFiles(const CModuleStep& step, CInstallerReport& report);
// Both machine-wide channel names of the gateway driver (results do not count).
void WriteGatewayChannelNames(const char* channelName);

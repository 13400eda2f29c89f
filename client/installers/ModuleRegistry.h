// The registry variant of the ICA client's module configuration, under the root where the client was
// found: the module in the engine's VirtualDriver list (as a whole item), its value under the
// VirtualDriver key and its own key with the driver names; and the module's files in the client folder.
#pragma once

#include "client/installers/InstallerReport.h"
#include "client/installers/ModuleStep.h"
#include "platform/Registry.h"

// The three driver names are always written, so the module never points at another driver file.
BOOL RegisterVirtualDriverInRegistry(HKEY root, const char* moduleName, const char* driverFileName, BOOL remove,
                                     CInstallerReport& report);

// The gateway's form passes the channel name: written as both channel-name settings after the copy.
BOOL InstallClientModuleRegistry(const CModuleStep& step, HKEY root, CInstallerReport& report,
                                 const char* channelName = nullptr);

// Where the ICA client lives: the install location of its installation record, under HKEY_LOCAL_MACHINE
// and then HKEY_CURRENT_USER wherever the client's engine key marks a registry client, else the folder
// of the ".ica" file association's open command (an INI client).
#pragma once

#include "client/installers/InstallerReport.h"
#include "platform/Registry.h"
#include "platform/String.h"

#define ICA_MODULES_KEY "SOFTWARE\\Citrix\\ICA Client\\Engine\\Configuration\\Advanced\\Modules"
#define ICA_ENGINE_KEY ICA_MODULES_KEY "\\ICA 3.0"
#define ICA_INSTALL_RECORD_KEY "SOFTWARE\\Citrix\\Install\\{94F321B9-45B0-4125-970D-DE3D98CBCA1C}"

// The folder, empty when not found; root is where it was found (HKEY_CURRENT_USER when not found).
CString FindIcaClientInstallLocation(HKEY& root, CLogger* log);
// The folder of the ".ica" open command, empty when any read fails or the command is too short.
CString FindIcaClientFromIcaAssociation(CLogger* log);

// The installers' search: the install location (a registry client at root), else the association (an
// INI client, registry FALSE); each step logged. Empty when neither finds a folder.
CString LocateIcaClient(HKEY& root, BOOL& registry, CLogger* log);

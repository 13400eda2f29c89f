// The INI variant of the ICA client's module configuration: the client folder's "Module.ini" is copied
// line by line into "Module.trovanel.ini" with only the module's entries changed (its name in the
// VirtualDriver list of [ICA 3.0], its key line in [VirtualDriver], its own section), then swapped in
// with the previous file kept as "Module.trovanel.bak.ini". Names are compared as whole items.
#pragma once

#include <string>
#include <vector>

#include "client/installers/InstallerReport.h"
#include "client/installers/ModuleStep.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

// TRUE when the line (not a ';' comment) is the key's line: its text before the first '=' (the whole
// line without one), blanks trimmed, equals the key without regard to case.
BOOL IniLineHasKey(const char* line, const char* key);

// The edit on lines without their line ends; logs its steps through the logger.
std::vector<std::string> UpdateModuleIniLines(const std::vector<std::string>& lines, const char* moduleName,
                                              const char* driverFileName, BOOL remove, CLogger* log);

BOOL UpdateModuleIni(const char* moduleIniPath, const char* newPath, const char* moduleName,
                     const char* driverFileName, BOOL remove, CInstallerReport& report);

// The edit, the swap (the backup moved back when the new file cannot take its place) and the files.
// The gateway's form passes the channel name: written as both channel-name settings after the copy.
BOOL InstallClientModuleIni(const CModuleStep& step, CInstallerReport& report, const char* channelName = nullptr);

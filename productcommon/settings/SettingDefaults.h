// The computed defaults of the settings table (SettingsTable.h). None is stored: each getter works
// its default out again at every call, so it follows the program folder, the machine's root
// (TROVANEL_ROOT), the environment and the screen.
#pragma once

#include "platform/String.h"
#include "platform/SystemMetrics.h"
#include "platform/Win32Types.h"

// The folder of the running program.
CString ProgramFolder();
// That folder joined with the name.
CString InProgramFolder(LPCTSTR name);
// A folder of the machine's state below TROVANEL_ROOT ("var/log/trovanel", "var/lib/trovanel") joined
// with the name: the programs never write beside themselves.
CString InMachineFolder(LPCTSTR relative, LPCTSTR name);
// The folder held by the environment variable joined with the name; the name alone when it is unset.
CString InEnvFolder(LPCTSTR variable, LPCTSTR name);
// Half the screen's width (SM_CXSCREEN) or height (SM_CYSCREEN), rounded toward zero, less the pixels.
int ScreenCentre(int metric, int less);

// The name format of auto-created printers the print service falls back on: "%PRINTER_NAME%" on a
// desktop session host (flag set), else the name with its server and session.
CString GetDefaultAutoCreatedPrinterNameFormat(int flag);

/*
 * Works out the settings defaults that depend on where the program runs: its own folder, the
 * machine's state folders, an environment variable or the screen size. The functions keep no state
 * and only build a text or a number; they create no folder and check no path. The rows of the
 * settings table name them as default expressions, so they run inside the getters, possibly many
 * times, and should stay cheap and free of side effects.
 */
#include "productcommon/settings/SettingDefaults.h"

#include "commonlibcpp/base/PathUtils.h"
#include "commonlibcpp/base/SystemUtils.h"
#include "platform/Module.h"

CString ProgramFolder() { return GetModuleDirectory(); }

// With "GS" this gives the GS entry of the running program's folder. Two programs installed in
// different folders therefore get different defaults for the same setting until a value is stored.
CString InProgramFolder(LPCTSTR name) { return CombinePath(ProgramFolder(), name); }

// The relative part is resolved against the machine's root first, and only then is the name added,
// so moving the root moves each of these defaults together.
CString InMachineFolder(LPCTSTR relative, LPCTSTR name) { return CombinePath(TrovanelRootPath(relative), name); }

CString InEnvFolder(LPCTSTR variable, LPCTSTR name) { return CombinePath(GetEnvVar(variable), name); }

// The division comes before the subtraction: a width of 1920 less 180 gives 780, and an odd 1081
// less 250 gives 540 - 250 = 290. Nothing holds the result at zero: a width of 300 gives -30.
int ScreenCentre(int metric, int less) { return GetSystemMetrics(metric) / 2 - less; }

CString GetDefaultAutoCreatedPrinterNameFormat(int flag) {
  // Any flag other than 0 counts as set. The names between percent signs are returned as plain
  // text; replacing them with real values is left to the caller.
  return flag ? "%PRINTER_NAME%" : "Trovanel-%PRINTER_NAME% (on %TROVANELS_SERVER%) in session %SESSION_NUM%";
}

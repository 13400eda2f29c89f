/*
 * Opens printers through a function pointer shared by the process: LoadSystemCalls sets it,
 * UnloadSystemCalls clears it, and OpenPrinter picks its call by whether it is set. Either way the
 * caller gets the spooler's own result and last error.
 */
#include "productcommon/common/MonitorUtilities.h"

#include "commonlibcpp/log/LogFactory.h"
#include "platform/WinError.h"

namespace {

CLogger* Log() {
  static CLogger* s_log = CLogFactory::Instance().GetLogger("net.brevok.Trovanel.Common.MonitorUtilities");
  return s_log;
}

typedef BOOL (*OpenPrinter2Function)(LPCTSTR, HANDLE*, LPPRINTER_DEFAULTS, PRINTER_OPTIONS*);
OpenPrinter2Function g_openPrinter2 = nullptr;

}  // namespace

BOOL CMonitorUtilities::LoadSystemCalls() {
  LOG_IF_ENABLED(Log(), PRIORITY_DEBUG, "Loading new system calls...");
  // A repeated call keeps the pointer already set.
  if (g_openPrinter2) return TRUE;
  LOG_IF_ENABLED(Log(), PRIORITY_DEBUG, "Trying to get proc address for '%s'...", "OpenPrinter2W");
  g_openPrinter2 = ::OpenPrinter2;
  LOG_IF_ENABLED(Log(), PRIORITY_DEBUG, "'%s' function supported on this OS.", "OpenPrinter2W");
  return TRUE;
}

BOOL CMonitorUtilities::UnloadSystemCalls() {
  // From here on OpenPrinter uses the plain call again.
  g_openPrinter2 = nullptr;
  return TRUE;
}

BOOL CMonitorUtilities::OpenPrinter(LPCTSTR printerName, HANDLE* printer, LPPRINTER_DEFAULTS defaults) {
  // Only for the log lines: the spooler gets the caller's pointer, null included.
  const char* name = printerName ? printerName : "";
  BOOL ok = FALSE;
  bool second = g_openPrinter2 != nullptr;
  if (second) {
    LOG_IF_ENABLED(Log(), PRIORITY_DEBUG, "Invoking OpenPrinter2 instead of OpenPrinter for '%s'...", name);
    LOG_IF_ENABLED(Log(), PRIORITY_INFO, "Opening printer[2] '%s'...", name);
    // The structure's first member is its own size.
    PRINTER_OPTIONS options{sizeof(PRINTER_OPTIONS), PRINTER_OPTION_NO_CACHE};
    ok = g_openPrinter2(printerName, printer, defaults, &options);
  } else {
    LOG_IF_ENABLED(Log(), PRIORITY_INFO, "Opening printer '%s'...", name);
    ok = ::OpenPrinter(printerName, printer, defaults);
  }
  // Saved at once, because the logging below may change the last error; it is put back just before
  // the return.
  DWORD error = GetLastError();
  LOG_IF_ENABLED(Log(), PRIORITY_DEBUG, second ? "  OpenPrinter2 returns handle:%08lX" : "  OpenPrinter returns handle:%08lX",
                 static_cast<unsigned long>(reinterpret_cast<uintptr_t>(printer ? *printer : nullptr)));
  SetLastError(error);
  return ok;
}

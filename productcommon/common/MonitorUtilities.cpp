#include "productcommon/common/MonitorUtilities.h"

#include "commonlibcpp/log/LogFactory.h"
#include "platform/WinError.h"

namespace {

CLogger* Log() {
  static CLogger* s_log = CLogFactory::Instance().GetLogger("net.brevok.Trovanel.Common.MonitorUtilities");
  return s_log;
}

}  // namespace

BOOL CMonitorUtilities::LoadSystemCalls() {
  LOG_IF_ENABLED(Log(), PRIORITY_DEBUG, "Loading new system calls...");
  LOG_IF_ENABLED(Log(), PRIORITY_DEBUG, "'%s' function not supported on this OS.", "OpenPrinter2W");
  return TRUE;
}

BOOL CMonitorUtilities::UnloadSystemCalls() { return TRUE; }

BOOL CMonitorUtilities::OpenPrinter(LPCTSTR printerName, HANDLE* printer, LPPRINTER_DEFAULTS defaults) {
  LOG_IF_ENABLED(Log(), PRIORITY_INFO, "Opening printer '%s'...", printerName ? printerName : "");
  BOOL ok = ::OpenPrinter(printerName, printer, defaults);
  DWORD error = GetLastError();
  LOG_IF_ENABLED(Log(), PRIORITY_DEBUG, "  OpenPrinter returns handle:%08lX",
                 static_cast<unsigned long>(reinterpret_cast<uintptr_t>(printer ? *printer : nullptr)));
  SetLastError(error);
  return ok;
}

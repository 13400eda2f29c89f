// How the product opens printers and the monitors' Xcv objects: through OpenPrinter2 with
// PRINTER_OPTION_NO_CACHE once LoadSystemCalls has found it, else through OpenPrinter. The spooler
// here is a library of the process, so OpenPrinter2 is always there and is the same open without a
// cache. Logger "net.brevok.Trovanel.Common.MonitorUtilities".
#pragma once

#include "platform/Spooler.h"
#include "platform/Win32Types.h"

class CMonitorUtilities {
 public:
  // Once at start-up, before other threads open printers; UnloadSystemCalls once at the end.
  static BOOL LoadSystemCalls();
  static BOOL UnloadSystemCalls();
  // The spooler's error stays the last error after the logging.
  static BOOL OpenPrinter(LPCTSTR printerName, HANDLE* printer, LPPRINTER_DEFAULTS defaults);
};

// The product's view of the spooler's printers.
#pragma once

#include "platform/Array.h"
#include "platform/Win32Types.h"

class CPrinterConfig {
 public:
  // Empties names, then adds the local printers of the EnumPrinters flags in enumeration order; with
  // a monitor name (NULL or empty for all), only those printing to one of that monitor's ports.
  // FALSE when the printers or the monitor's ports cannot be listed.
  static BOOL EnumMonitorPrinterNames(CStringArray& names, const char* monitorName, DWORD flags);
};

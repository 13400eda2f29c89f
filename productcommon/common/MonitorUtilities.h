// How the product opens printers and the monitors' Xcv objects. The other platform's newer open call
// (OpenPrinter2W, which bypasses a client-side printer cache) has no counterpart here: the spooler is
// a library of the process without such a cache, so every open is the spooler's OpenPrinter and
// LoadSystemCalls only records that. Logger "net.brevok.Trovanel.Common.MonitorUtilities".
#pragma once

#include "platform/Spooler.h"
#include "platform/Win32Types.h"

class CMonitorUtilities {
 public:
  static BOOL LoadSystemCalls();
  static BOOL UnloadSystemCalls();
  // The spooler's error stays the last error after the logging.
  static BOOL OpenPrinter(LPCTSTR printerName, HANDLE* printer, LPPRINTER_DEFAULTS defaults);
};

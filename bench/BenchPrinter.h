// A printer of the benchmarks' own: the raw driver and a Local Port file in the current TROVANEL_ROOT.
#pragma once

#include <string>

#include "platform/CodePage.h"
#include "platform/Spooler.h"

// Installs a raw driver, adds the given path as a Local Port through the monitor's Xcv handle,
// then creates a queue that joins the two by name, so the steps must keep this order.
inline bool AddLocalPortPrinter(const char* printerName, const std::string& port) {
  DRIVER_INFO_2 driver{3, const_cast<LPTSTR>("Raw Driver"), nullptr, const_cast<LPTSTR>("raw.so"), nullptr, nullptr};
  if (!AddPrinterDriver(nullptr, 2, reinterpret_cast<LPBYTE>(&driver))) return false;
  HANDLE xcv = nullptr;
  PRINTER_DEFAULTS admin{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
  if (!OpenPrinter(",XcvMonitor Local Port", &xcv, &admin)) return false;
  std::string name = TextToUtf16LE(port) + std::string(2, '\0');
  // status starts at 1, so a port counts as added only when XcvData has written 0 there; the
  // return value below depends on it.
  DWORD needed = 0, status = 1;
  XcvData(xcv, "AddPort", reinterpret_cast<LPBYTE>(name.data()), static_cast<DWORD>(name.size()), nullptr, 0, &needed,
          &status);
  ClosePrinter(xcv);
  PRINTER_INFO_2 info{};
  info.pPrinterName = const_cast<LPTSTR>(printerName);
  info.pPortName = const_cast<LPTSTR>(port.c_str());
  info.pDriverName = const_cast<LPTSTR>("Raw Driver");
  HANDLE printer = AddPrinter(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
  return status == 0 && printer && ClosePrinter(printer);
}

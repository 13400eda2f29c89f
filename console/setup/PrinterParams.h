// One printer request of the setup command line (option addPrinter), kept in command-line order.
#pragma once

#include "platform/String.h"
#include "platform/Win32Types.h"

class CPrinterParams {
 public:
  BOOL m_createPrinter = FALSE;  // the first value is exactly "1"; else only the driver is wanted
  CString m_installDir;          // kept, not used by the installation
  CString m_supportDir;          // base of the default driver folder
  CString m_driverName;
  CString m_printerName;
  CString m_printerType;  // a port type name of MonitorManager::AddPrinterOnPortType
  CString m_driverDir;    // empty: the default folder
};

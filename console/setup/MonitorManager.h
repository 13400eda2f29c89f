// The console's spooler toolbox for the product's printers, on the local spooler (platform/Spooler.h):
// drivers (installed from their files into the spooler's driver folder, found, exported with a
// Driver.ini description, removed), printers (on a port of a product port type, on a given or new
// port), the port monitor, the product's ports and shared ports, and listings of what the spooler
// holds. Every operation reports TRUE or FALSE and writes its progress and failures to the logger
// "net.brevok.Trovanel.MonitorManager". No state beyond the spooler, the registry and the files.
#pragma once

#include "platform/Array.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

class MonitorManager {
 public:
  MonitorManager();

  // ---- drivers and printers (MonitorManagerPrinters.cpp)
  BOOL FindPrinterDriver(LPCTSTR driverName, CString& installedName);
  // dependentFiles: "@" and a list file's path (one file name a line, relative to the list's folder),
  // or paths separated by ','; every path may hold %NAME% variables.
  BOOL InstallPrinterDriver(LPCTSTR driverName, LPCTSTR driverFile, LPCTSTR dataFile, LPCTSTR configFile,
                            LPCTSTR helpFile, LPCTSTR dependentFiles);
  BOOL AddPrinterOnPortType(LPCTSTR printerName, LPCTSTR portTypeName, LPCTSTR driverName, LPCTSTR driverFile,
                            LPCTSTR dataFile, LPCTSTR configFile, LPCTSTR helpFile, LPCTSTR dependentFiles);
  // With "yes" also the dependent files' list and the install and uninstall command files. Driver.ini
  // always names the dependent files' list, which is always written (empty when there are none).
  BOOL ExportPrinterDriver(LPCTSTR driverName, LPCTSTR targetDir, LPCTSTR commandFiles);
  // Options: "-P<print processor>", "-M<monitor>", "-L<location>", "-C<comment>". The spooler keeps
  // its own print processor and data type, so "-P" is read and not used.
  BOOL AddPrinter(LPCTSTR printerName, LPCTSTR portName, LPCTSTR driverName, LPCTSTR option1 = nullptr,
                  LPCTSTR option2 = nullptr, LPCTSTR option3 = nullptr);
  BOOL AddPrinterOnNewPort(LPCTSTR printerName, LPCTSTR driverName, LPCTSTR option1 = nullptr,
                           LPCTSTR option2 = nullptr, LPCTSTR option3 = nullptr, LPCTSTR option4 = nullptr);
  BOOL RemovePrinter(LPCTSTR printerName);
  BOOL RemovePrinterDriver(LPCTSTR driverName);
  BOOL GetDefaultPrinter();
  BOOL SetDefaultPrinter(LPCTSTR printerName);
  // FALSE (error text set) when a port listing fails, the port cannot be added or no new port
  // appeared: a port name is only ever one that this call added. The spooler has no monitor that
  // takes a spool program, so the program is not used.
  BOOL AddMonitorPort(LPCTSTR monitorName, LPCTSTR spoolProgram, CString& portName, CString& error);
  BOOL GetPortNames(CStringArray& names);
  static CString FindFirstNotInList(const CStringArray& first, const CStringArray& second);
  static void SplitMultiString(LPCTSTR multiString, CStringArray& list);
  static CString GetDriverEnvironment();
  static CString GetDriverVersionName(DWORD version);
  static CString GetSystemErrorText();

  // ---- monitor, ports and listings (MonitorManagerPorts.cpp)
  BOOL InstallMonitor(LPCTSTR monitorName = nullptr, LPCTSTR monitorFile = nullptr);
  BOOL UninstallMonitor(LPCTSTR monitorName = nullptr);
  BOOL UninstallMonitorForced(LPCTSTR monitorName = nullptr);
  BOOL AddPort(LPCTSTR monitorName = nullptr);
  BOOL CreateSharedPorts(LPCTSTR count);
  BOOL RemoveSharedPorts();
  BOOL RemovePort(LPCTSTR portName);
  // FALSE with the reason when it deleted nothing.
  BOOL RemovePortForced(LPCTSTR portName);
  BOOL RemoveAllPorts(LPCTSTR monitorName = nullptr);
  BOOL ListMonitors();
  BOOL ListPorts(LPCTSTR monitorName = nullptr);
  BOOL ListPrinterDrivers(LPCTSTR filter = nullptr);
  BOOL ListPrinters(LPCTSTR monitorName = nullptr);
  BOOL ListPrintProcessors();
  BOOL ListPrintProcessorDatatypes(LPCTSTR printProcessorName);
  BOOL GetPrinterDriverDirectory();
  BOOL GetPrintProcessorDirectory();
  // The add-port command "-apt" of the monitor-manager tool: validates a TrovanelD port request.
  BOOL RunAddPortCommand(int argc, LPCTSTR const* argv);
  CString GetPortMonitorName(LPCTSTR portName);
  static CString GetPortTypeText(DWORD portType);
  // The port type of a name AddPrinterOnPortType accepts (any case), 0 for none; and those names.
  static int FindPortTypeName(LPCTSTR name);
  static CString GetPortTypeNames();
  static LPCTSTR GetVersion() { return "0.8"; }
  static int FindTextNoCase(LPCTSTR text, LPCTSTR part);
};

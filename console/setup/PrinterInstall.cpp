// Printer drivers and printers of the setup, from the driver folders' Driver.ini.
#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/base/PathUtils.h"
#include "commonlibcpp/base/SystemUtils.h"
#include "console/config/IniFile.h"
#include "console/setup/MonitorManager.h"
#include "console/setup/SetupLog.h"
#include "console/setup/TrovanelAdmApp.h"

namespace {

// The position in this list is the index into the paths array and also the order in which
// AddPrinterOnPortType and InstallPrinterDriver receive the paths, so entries must not be moved.
// The fifth is the one that gets an "@" prefix.
const char* const kDriverKeys[] = {"DriverFile", "DataFile", "ConfigFile", "HelpFile", "DependentFiles"};

// The five paths of the driver folder's Driver.ini; FALSE when a key is missing or empty.
BOOL ReadDriverIni(const CString& driverDir, CString (&paths)[5]) {
  CIniFile ini;
  ini.FilePath = CombinePath(driverDir, "Driver.ini");
  ini.Section = "PrinterDriver";
  for (int i = 0; i < 5; ++i) {
    char value[1024];
    // The first key that fails ends the reading with the later paths still empty, so the caller
    // must drop the whole array on FALSE.
    if (!ini.GetString(kDriverKeys[i], value, sizeof(value))) return FALSE;
    // With driver folder "/s/drv", a DriverFile value "a.ppd" becomes "/s/drv/a.ppd", while a
    // DependentFiles value "deps.txt" becomes "@/s/drv/deps.txt".
    paths[i] = FormatString(i == 4 ? "@%s/%s" : "%s/%s", driverDir.GetString(), value);
  }
  return TRUE;
}

}  // namespace

// The list must not be empty, because front() is read when no entry asks for a printer;
// InstallModules tests this before the call. The first failure ends the loop, and printers added
// before it stay.
BOOL CTrovanelAdmApp::InstallPrinters(const std::vector<CPrinterParams>& printers) {
  BOOL anyPrinter = FALSE;
  for (const CPrinterParams& p : printers) {
    if (!p.m_createPrinter) continue;
    anyPrinter = TRUE;
    ADM_LOG(PRIORITY_INFO, Info, "Adding a new printer : '%s'...", p.m_printerName.GetString());
    if (!InstallPrinterAndDriver(p.m_printerName, p.m_printerType, p.m_supportDir, p.m_driverName, p.m_driverDir)) {
      StepError("Printer '%s' not installed", p.m_printerName.GetString());
      return FALSE;
    }
  }
  // Once a printer was created, entries that want just a driver are passed over. Without such an
  // entry, the first request alone supplies the driver.
  if (anyPrinter) return TRUE;
  const CPrinterParams& first = printers.front();
  if (!InstallPrinterAndDriver(nullptr, nullptr, first.m_supportDir, first.m_driverName, first.m_driverDir)) {
    StepError("Printer driver '%s' not installed", first.m_driverName.GetString());
    return FALSE;
  }
  return TRUE;
}

// Serves two jobs: with both a name and a type it adds a printer and hands over its driver, and
// with null for them it stops after the driver.
BOOL CTrovanelAdmApp::InstallPrinterAndDriver(LPCTSTR printerName, LPCTSTR printerType, LPCTSTR supportDir,
                                              LPCTSTR driverName, LPCTSTR driverDir) {
  ADM_LOG(PRIORITY_INFO, Info, "Installing printer '%s' (type:%s) with driver '%s'...", printerName ? printerName : "",
          printerType ? printerType : "", driverName);
  CString folder;
  if (driverDir && *driverDir) {
    ADM_LOG(PRIORITY_INFO, Info, "Explicit printer driver directory specified: '%s'", driverDir);
    folder = driverDir;
  } else {
    // Support folder "/s", driver "PS" and environment "E" give "/s/PS-E".
    folder = FormatString("%s/%s-%s", supportDir, driverName, MonitorManager::GetDriverEnvironment().GetString());
  }
  // The type is tested before the spooler is touched, so a misspelt one leaves neither a driver
  // nor a printer behind.
  if (printerName && printerType && !MonitorManager::FindPortTypeName(printerType)) {
    StepError("Unknown printer type '%s' (the known types: %s)", printerType, MonitorManager::GetPortTypeNames().GetString());
    return FALSE;
  }
  MonitorManager manager;
  CString installed, driver(driverName), paths[5], ini = CombinePath(folder, "Driver.ini");
  // Driver.ini is needed only when the spooler lacks the driver. For an installed one the five
  // paths stay empty, and the name the spooler reported replaces the requested one in the
  // printer's entry.
  BOOL isInstalled = manager.FindPrinterDriver(driverName, installed);
  if (isInstalled) {
    ADM_LOG(PRIORITY_INFO, Info, "Driver '%s' already installed.", installed.GetString());
    driver = installed;
  } else if (!FileExists(ini)) {
    StepError("Driver '%s' is not installed and '%s' does not exist", driverName, ini.GetString());
    return FALSE;
  } else if (!ReadDriverIni(folder, paths)) {
    StepError("'%s' section or keys not correctly set", ini.GetString());
    return FALSE;
  }
  if (printerName && printerType) {
    if (!manager.AddPrinterOnPortType(printerName, printerType, driver, paths[0], paths[1], paths[2], paths[3],
                                      paths[4])) {
      StepError("Unable to add printer '%s' with printer driver '%s' (%s)", printerName, driver.GetString(),
                GetLastErrorText());
      return FALSE;
    }
    ADM_LOG(PRIORITY_INFO, Info, "Printer '%s' with printer driver '%s' added successfully", printerName,
            driver.GetString());
    return TRUE;
  }
  // Just the driver was wanted and it is there already, which counts as success.
  if (isInstalled) return TRUE;
  ADM_LOG(PRIORITY_INFO, Info, "Installing printer driver '%s'...", driverName);
  if (!manager.InstallPrinterDriver(driverName, paths[0], paths[1], paths[2], paths[3], paths[4])) {
    StepError("Unable to install printer driver '%s'", driverName);
    return FALSE;
  }
  ADM_LOG(PRIORITY_INFO, Info, "Printer driver '%s' installed successfully.", driverName);
  return TRUE;
}

// MonitorManager: the port monitor, ports, shared ports and the listings.
#include <cstdlib>
#include <vector>

#include "commonlibcpp/base/CommandLineParser.h"
#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/base/Printer.h"
#include "console/setup/MonitorManager.h"
#include "console/setup/MonitorManagerLog.h"
#include "platform/Spooler.h"
#include "platform/WinError.h"
#include "productcommon/common/PortConfig.h"
#include "productcommon/common/PrinterConfig.h"
#include "productcommon/common/TrovanelCommon.h"

namespace {

// Installs and removes the spooler's port monitor, adds and deletes its ports, and logs listings
// of what the spooler holds. The listings share one path: a sizing call, a buffer of that size,
// then a cast of the buffer to the spooler's own structures, which are read while the buffer
// lives. Most removals exist in a plain form, one spooler call, and a forced form that first
// deletes the printers in the way. Results go to the logger, and the return value says whether the
// operation as a whole could be carried out. Nothing is kept between calls, so each operation asks
// the spooler afresh.
const char kTrovanelMonitor[] = "Trovanel Monitor";
// Creating and removing the shared ports both build on this prefix; changing it would leave ports
// made under the old one out of reach of RemoveSharedPorts.
const char kSharedPortBase[] = "TrovanelPortShare";

// Null and empty text count alike as not given. The result is one of the two pointers passed in,
// not a copy, so it lives only as long as that argument does.
LPCTSTR OrDefault(LPCTSTR text, LPCTSTR fallback) { return text && *text ? text : fallback; }
// Keeps null fields of the spooler's structures away from "%s" and makes an empty field visible in
// the log.
LPCTSTR OrNA(LPCTSTR text) { return text && *text ? text : "[N/A]"; }

// A level-2 listing of the spooler (sizing call first) in the buffer; FALSE with the error set.
template <class Enumerate>
BOOL Listing(std::vector<BYTE>& buffer, DWORD& count, Enumerate enumerate) {
  // The first call has no buffer and is expected to fail with ERROR_INSUFFICIENT_BUFFER while it
  // stores the size in needed; any other error ends the listing. If it succeeds there is nothing
  // to list, and the second call runs with size 0.
  DWORD needed = 0;
  count = 0;
  if (!enumerate(nullptr, 0, &needed, &count) && GetLastError() != ERROR_INSUFFICIENT_BUFFER) return FALSE;
  // The extra byte keeps data() a real address even when needed is 0. The strings of the returned
  // structures lie in this same buffer, so callers must not resize or drop it while they read
  // them.
  buffer.assign(needed + 1, 0);
  return enumerate(buffer.data(), needed, &needed, &count);
}

BOOL ListPortInfos(std::vector<BYTE>& buffer, DWORD& count) {
  // Level 2 is what carries the monitor name, description and port type; the callers cast the
  // buffer to PORT_INFO_2, so the level and that cast must change together.
  return Listing(buffer, count, [](LPBYTE b, DWORD s, LPDWORD n, LPDWORD c) { return EnumPorts(nullptr, 2, b, s, n, c); });
}

CString MonitorSuffix(LPCTSTR monitorName, LPCTSTR label) {
  // Without a filter the result is empty and the heading closes up: "enumerating ports..." against
  // "enumerating ports with monitor name:X...".
  return monitorName && *monitorName ? CString(label) + monitorName : CString();
}

using FolderCall = BOOL (*)(LPTSTR, LPTSTR, DWORD, LPBYTE, DWORD, LPDWORD);

// One of the spooler's folders (level 1, sizing call first), logged as "<Label> directory: <path>".
BOOL LogSpoolerFolder(FolderCall call, const char* what, const char* label) {
  // Both folder functions have the same signature, so one body serves them through the pointer. At
  // level 1 they fill the buffer with the path itself, not with a structure, which is why it is
  // logged by a plain cast to characters.
  MM_LOG(PRIORITY_INFO, Info, "getting %s directory...", what);
  DWORD needed = 0;
  if (!call(nullptr, nullptr, 1, nullptr, 0, &needed) && GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    MM_LOG(PRIORITY_ERROR, Error, "unable to get %s directory (%s)", what, MonitorManager::GetSystemErrorText().GetString());
    return FALSE;
  }
  // The call is told of needed bytes only, so the additional zero byte stays untouched and the
  // path is terminated in any case.
  std::vector<BYTE> folder(needed + 1, 0);
  if (!call(nullptr, nullptr, 1, folder.data(), needed, &needed)) {
    MM_LOG(PRIORITY_ERROR, Error, "unable to to get %s directory (%s)", what,
           MonitorManager::GetSystemErrorText().GetString());
    return FALSE;
  }
  MM_LOG(PRIORITY_INFO, Info, "%s directory: %s", label, reinterpret_cast<const char*>(folder.data()));
  return TRUE;
}

// Shared by RemovePort and RemovePortForced, so both log a deletion in the same words. It does not
// look for printers on the port; that is left to the caller.
BOOL DeletePortLogged(LPCTSTR portName) {
  if (!DeletePort(nullptr, nullptr, const_cast<LPTSTR>(portName))) {
    MM_LOG(PRIORITY_ERROR, Error, "unable to remove port '%s' (%s)", portName,
           MonitorManager::GetSystemErrorText().GetString());
    return FALSE;
  }
  MM_LOG(PRIORITY_INFO, Info, "port '%s' successfully removed.", portName);
  return TRUE;
}

}  // namespace

// A null or empty argument selects the product's monitor or its default file, each independently
// of the other.
BOOL MonitorManager::InstallMonitor(LPCTSTR monitorName, LPCTSTR monitorFile) {
  LPCTSTR name = OrDefault(monitorName, kTrovanelMonitor), file = OrDefault(monitorFile, "TrovanelMon.dll");
  MM_LOG(PRIORITY_INFO, Info, "installing monitor '%s' with dll '%s'...", name, file);
  // The fields are name, environment and file, in the order of MONITOR_INFO_2; the level 2 in the
  // call below has to match this structure. The const_casts are there because the Win32 structure
  // has non-const pointers.
  MONITOR_INFO_2 info{const_cast<LPTSTR>(name), nullptr, const_cast<LPTSTR>(file)};
  if (!AddMonitor(nullptr, 2, reinterpret_cast<LPBYTE>(&info))) {
    MM_LOG(PRIORITY_ERROR, Error, "unable to install monitor '%s' (%s)", name, GetSystemErrorText().GetString());
    return FALSE;
  }
  MM_LOG(PRIORITY_INFO, Info, "monitor '%s' successfully installed.", name);
  return TRUE;
}

// Makes the one spooler call and leaves printers and ports alone; UninstallMonitorForced clears
// those first and then ends here.
BOOL MonitorManager::UninstallMonitor(LPCTSTR monitorName) {
  LPCTSTR name = OrDefault(monitorName, kTrovanelMonitor);
  MM_LOG(PRIORITY_INFO, Info, "uninstalling monitor '%s'...", name);
  if (!DeleteMonitor(nullptr, nullptr, const_cast<LPTSTR>(name))) {
    MM_LOG(PRIORITY_ERROR, Error, "unable to uninstall monitor '%s' (%s)", name, GetSystemErrorText().GetString());
    return FALSE;
  }
  MM_LOG(PRIORITY_INFO, Info, "monitor '%s' successfully uninstalled.", name);
  return TRUE;
}

// Works from the users down to the monitor: printers, then ports, then the monitor itself, since a
// port cannot be expected to go while a printer prints to it, nor a monitor while it has ports.
// The first failure ends the run with FALSE, and what was removed before it stays removed.
BOOL MonitorManager::UninstallMonitorForced(LPCTSTR monitorName) {
  LPCTSTR name = OrDefault(monitorName, kTrovanelMonitor);
  MM_LOG(PRIORITY_INFO, Info, "uninstalling monitor '%s' (force mode)...", name);
  CStringArray printers, ports;
  if (!CPrinterConfig::EnumMonitorPrinterNames(printers, name, PRINTER_ENUM_LOCAL)) {
    MM_LOG(PRIORITY_ERROR, Error, "Unable to enum printers (%s)", GetLastErrorText());
    return FALSE;
  }
  for (int i = 0; i < printers.GetSize(); ++i) {
    MM_LOG(PRIORITY_INFO, Info, "Removing printer '%s'...", printers[i].GetString());
    if (!CPrinterConfig::DeletePrinter(printers[i], 10, TRUE)) {
      MM_LOG(PRIORITY_ERROR, Error, "Unable to remove printer '%s' (%s)", printers[i].GetString(), GetLastErrorText());
      return FALSE;
    }
  }
  // The ports are listed only after the printers are gone, so the list shows the state the
  // deletions below start from.
  if (!CPortConfig::EnumMonitorPortNames(ports, name)) {
    MM_LOG(PRIORITY_ERROR, Error, "Unable to enum ports (%s)", GetLastErrorText());
    return FALSE;
  }
  for (int i = 0; i < ports.GetSize(); ++i) {
    MM_LOG(PRIORITY_INFO, Info, "Removing port '%s'...", ports[i].GetString());
    if (!DeletePort(nullptr, nullptr, const_cast<LPTSTR>(ports[i].GetString()))) {
      MM_LOG(PRIORITY_ERROR, Error, "Unable to remove port '%s' (%s)", ports[i].GetString(), GetLastErrorText());
      return FALSE;
    }
  }
  // The name is already resolved here, so the default is not applied a second time.
  return UninstallMonitor(name);
}

// The caller chooses the monitor but not the port's name: AddMonitorPort hands back the name of
// the port that appeared, or a ready error text that is logged as it is.
BOOL MonitorManager::AddPort(LPCTSTR monitorName) {
  LPCTSTR name = OrDefault(monitorName, kTrovanelMonitor);
  MM_LOG(PRIORITY_INFO, Info, "adding port on monitor '%s'...", name);
  CString port, error;
  if (!AddMonitorPort(name, nullptr, port, error)) {
    MM_LOG(PRIORITY_ERROR, Error, "%s", error.GetString());
    return FALSE;
  }
  MM_LOG(PRIORITY_INFO, Info, "port '%s' successfully added.", port.GetString());
  return TRUE;
}

BOOL MonitorManager::CreateSharedPorts(LPCTSTR countText) {
  // Text that is null or does not start with a number gives 0, so no port is made and the result
  // is still TRUE; "12abc" gives 12.
  UINT count = static_cast<UINT>(strtoul(countText ? countText : "", nullptr, 10));
  MM_LOG(PRIORITY_INFO, Info, "Creating shared port (%u ports)...", count);
  // Numbers start at 1 and are padded to at least three digits: a count of 3 asks for
  // TrovanelPortShare001 to TrovanelPortShare003, while number 1000 simply has four. A port that
  // cannot be created is logged and the loop goes on to the next.
  for (UINT i = 1; i <= count; ++i) {
    // Always numbered: the print service's lease takes the ports named "TrovanelPortShare<nnn>".
    CString name = FormatString("%s%03u", kSharedPortBase, i);
    // The braces around both branches matter: MM_LOG expands to a bare if, and an unbraced else
    // would attach to that one instead.
    if (CPortConfig::AddTrovanelDPort(name, "Shared Port Available", FALSE, "[None]", "[None]")) {
      MM_LOG(PRIORITY_INFO, Info, "Port '%s' created.", name.GetString());
    } else {
      MM_LOG(PRIORITY_ERROR, Error, "Unable to create port '%s' (%s).", name.GetString(), GetLastErrorText());
    }
  }
  return TRUE;
}

// Looks at the ports of the product's own monitor and deletes those with the shared prefix,
// whatever follows it. A port that stays is logged and does not stop the others or change the
// result.
BOOL MonitorManager::RemoveSharedPorts() {
  MM_LOG(PRIORITY_INFO, Info, "%s", "Removing shared ports...");
  CStringArray ports;
  CPortConfig::EnumMonitorPortNames(ports, kTrovanelMonitor);
  CString base(kSharedPortBase);
  for (int i = 0; i < ports.GetSize(); ++i) {
    // Comparing just the first characters, without regard to case, also takes
    // "trovanelportshare007". A name shorter than the prefix comes back whole from Left and does
    // not match.
    if (ports[i].Left(base.GetLength()).CompareNoCase(base) != 0) continue;
    MM_LOG(PRIORITY_INFO, Info, "Trying to remove port '%s'...", ports[i].GetString());
    if (DeletePort(nullptr, nullptr, const_cast<LPTSTR>(ports[i].GetString()))) {
      MM_LOG(PRIORITY_INFO, Info, "Port '%s' removed.", ports[i].GetString());
    } else {
      MM_LOG(PRIORITY_ERROR, Error, "Unable to remove port '%s' (%s).", ports[i].GetString(), GetLastErrorText());
    }
  }
  return TRUE;
}

// Takes no account of printers that use the port; RemovePortForced is the variant that deletes
// them first.
BOOL MonitorManager::RemovePort(LPCTSTR portName) {
  MM_LOG(PRIORITY_INFO, Info, "removing port '%s'...", portName);
  return DeletePortLogged(portName);
}

// Deletes each local printer on the port and tries the port after each one that went. The result
// tells whether the port was deleted, not whether every printer was.
BOOL MonitorManager::RemovePortForced(LPCTSTR portName) {
  MM_LOG(PRIORITY_INFO, Info, "removing port '%s' (forced)...", portName);
  CPrinterArray printers;
  CString error;
  if (!CPrinterConfig::EnumPrinters(printers, TRUE, &error, PRINTER_ENUM_LOCAL)) {
    MM_LOG(PRIORITY_ERROR, Error, "Unable to enum printers (%s)", error.GetString());
    return FALSE;
  }
  // The two flags separate "no printer is on this port", where the port is deleted directly below,
  // from "printers are on it but none could be deleted", where the port is not tried and the
  // result is FALSE.
  BOOL used = FALSE, deleted = FALSE;
  for (int i = 0; i < printers.GetSize(); ++i) {
    const TPrinter& printer = printers[i];
    MM_LOG(PRIORITY_DEBUG, Debug, "Printer:%s - Port:%s", printer.PrinterName.GetString(),
           printer.PortName.GetString());
    // Port names must match exactly here, whereas monitor names are compared without regard to
    // case elsewhere.
    if (printer.PortName != portName) continue;
    used = TRUE;
    if (CPrinterConfig::DeletePrinter(printer.PrinterName, 10, TRUE)) {
      MM_LOG(PRIORITY_INFO, Info, "Printer '%s' deleted.", printer.PrinterName.GetString());
      // The deletion stands before the "||" so that it runs for every deleted printer, even after
      // an earlier success. With two printers on the port, a success after the first is kept
      // although the attempt after the second fails.
      deleted = DeletePortLogged(portName) || deleted;
    } else {
      MM_LOG(PRIORITY_ERROR, Error, "Unable to delete printer '%s'.", printer.PrinterName.GetString());
    }
  }
  if (!used) deleted = DeletePortLogged(portName);
  if (!deleted) MM_LOG(PRIORITY_ERROR, Error, "port '%s' not removed (%s)", portName, GetLastErrorText());
  return deleted;
}

// Applies the forced removal to every port of one monitor, so the printers on those ports go too.
// FALSE means that the ports could not be listed; single ports that stay are logged by
// RemovePortForced and do not change the result.
BOOL MonitorManager::RemoveAllPorts(LPCTSTR monitorName) {
  LPCTSTR name = OrDefault(monitorName, kTrovanelMonitor);
  MM_LOG(PRIORITY_INFO, Info, "Removing all ports%s%s...", " with monitor name:", name);
  std::vector<BYTE> buffer;
  DWORD count = 0;
  if (!ListPortInfos(buffer, count)) {
    MM_LOG(PRIORITY_ERROR, Error, "unable to enumerate ports (%s)", GetSystemErrorText().GetString());
    return FALSE;
  }
  const PORT_INFO_2* ports = reinterpret_cast<const PORT_INFO_2*>(buffer.data());
  // The names are gathered in full before the first deletion, so the loop that deletes works on
  // its own fixed list while the spooler's ports change.
  CStringArray names;
  for (DWORD i = 0; i < count; ++i) {
    if (CString(ports[i].pMonitorName).CompareNoCase(name) == 0) names.Add(ports[i].pPortName);
  }
  for (int i = 0; i < names.GetSize(); ++i) RemovePortForced(names[i]);
  return TRUE;
}

BOOL MonitorManager::ListMonitors() {
  MM_LOG(PRIORITY_INFO, Info, "%s", "enumerating monitors...");
  std::vector<BYTE> buffer;
  DWORD count = 0;
  if (!Listing(buffer, count, [](LPBYTE b, DWORD s, LPDWORD n, LPDWORD c) { return EnumMonitors(nullptr, 2, b, s, n, c); })) {
    MM_LOG(PRIORITY_ERROR, Error, "unable to enumerate monitors (%s)", GetSystemErrorText().GetString());
    return FALSE;
  }
  MM_LOG(PRIORITY_INFO, Info, "Total number of monitors: %d", static_cast<int>(count));
  // A view into the buffer, not a copy: the names logged below are pointers into the same memory.
  const MONITOR_INFO_2* monitors = reinterpret_cast<const MONITOR_INFO_2*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    MM_LOG(PRIORITY_INFO, Info, "Monitor name    : %s", OrNA(monitors[i].pName));
    MM_LOG(PRIORITY_INFO, Info, "%s", CString('-', 39).GetString());
    MM_LOG(PRIORITY_INFO, Info, "Environment name: %s", OrNA(monitors[i].pEnvironment));
    MM_LOG(PRIORITY_INFO, Info, "DLL name        : %s", OrNA(monitors[i].pDLLName));
    MM_LOG(PRIORITY_INFO, Info, "%s", "");
  }
  return TRUE;
}

BOOL MonitorManager::ListPorts(LPCTSTR monitorName) {
  MM_LOG(PRIORITY_INFO, Info, "enumerating ports%s...", MonitorSuffix(monitorName, " with monitor name:").GetString());
  std::vector<BYTE> buffer;
  DWORD count = 0;
  if (!ListPortInfos(buffer, count)) {
    MM_LOG(PRIORITY_ERROR, Error, "unable to enumerate ports (%s)", GetSystemErrorText().GetString());
    return FALSE;
  }
  // The total is taken before the filter: with five ports, two of them on the wanted monitor, the
  // log says 5 and then describes two.
  MM_LOG(PRIORITY_INFO, Info, "Total number of ports: %d", static_cast<int>(count));
  const PORT_INFO_2* ports = reinterpret_cast<const PORT_INFO_2*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    // No filter, or an empty one, lets every port through; otherwise the whole monitor name has to
    // match, in any case.
    if (monitorName && *monitorName && CString(ports[i].pMonitorName).CompareNoCase(monitorName) != 0) continue;
    MM_LOG(PRIORITY_INFO, Info, "Port name   : %s", OrNA(ports[i].pPortName));
    MM_LOG(PRIORITY_INFO, Info, "%s", CString('-', 35).GetString());
    MM_LOG(PRIORITY_INFO, Info, "Monitor name: %s", OrNA(ports[i].pMonitorName));
    MM_LOG(PRIORITY_INFO, Info, "Description : %s", OrNA(ports[i].pDescription));
    MM_LOG(PRIORITY_INFO, Info, "Port type   : %s", GetPortTypeText(ports[i].fPortType).GetString());
    MM_LOG(PRIORITY_INFO, Info, "%s", "");
  }
  return TRUE;
}

BOOL MonitorManager::ListPrinterDrivers(LPCTSTR filter) {
  MM_LOG(PRIORITY_INFO, Info, "enumerating printer drivers%s...", MonitorSuffix(filter, " with filter string:").GetString());
  std::vector<BYTE> buffer;
  DWORD count = 0;
  if (!Listing(buffer, count, [](LPBYTE b, DWORD s, LPDWORD n, LPDWORD c) {
        // Level 3 includes the data, config, help and dependent files, which the lines below log;
        // the cast to DRIVER_INFO_3 relies on it.
        return EnumPrinterDrivers(nullptr, nullptr, 3, b, s, n, c);
      })) {
    MM_LOG(PRIORITY_ERROR, Error, "unable to enumerate printer drivers (%s)", GetSystemErrorText().GetString());
    return FALSE;
  }
  MM_LOG(PRIORITY_INFO, Info, "Total number of printer drivers : %d", static_cast<int>(count));
  const DRIVER_INFO_3* drivers = reinterpret_cast<const DRIVER_INFO_3*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    const DRIVER_INFO_3& d = drivers[i];
    // Unlike the monitor filters, this one accepts a part of the name: "ps" finds a driver named
    // "Trovanel PS".
    if (filter && *filter && FindTextNoCase(d.pName, filter) < 0) continue;
    MM_LOG(PRIORITY_INFO, Info, "Printer driver name : %s", d.pName);
    MM_LOG(PRIORITY_INFO, Info, "%s", CString('-', 60).GetString());
    MM_LOG(PRIORITY_INFO, Info, "Version     : %d", static_cast<int>(d.cVersion));
    MM_LOG(PRIORITY_INFO, Info, "Envrionment : %s", OrNA(d.pEnvironment));
    MM_LOG(PRIORITY_INFO, Info, "Driver file : %s", OrNA(d.pDriverPath));
    MM_LOG(PRIORITY_INFO, Info, "Data file   : %s", OrNA(d.pDataFile));
    // A missing config or help file reads "[None]", while the other missing fields read "[N/A]".
    MM_LOG(PRIORITY_INFO, Info, "Config file : %s", OrDefault(d.pConfigFile, "[None]"));
    MM_LOG(PRIORITY_INFO, Info, "Help file   : %s", OrDefault(d.pHelpFile, "[None]"));
    CStringArray dependents;
    // The dependent files come as one block of zero-terminated names closed by an empty one; given
    // to "%s" directly, it would show the first name alone.
    SplitMultiString(d.pDependentFiles, dependents);
    for (int f = 0; f < dependents.GetSize(); ++f) {
      MM_LOG(PRIORITY_INFO, Info, "  Dependent file[%d]: %s", f + 1, dependents[f].GetString());
    }
    MM_LOG(PRIORITY_INFO, Info, "%s", "");
  }
  return TRUE;
}

BOOL MonitorManager::ListPrinters(LPCTSTR monitorName) {
  MM_LOG(PRIORITY_INFO, Info, "enumerating printers%s...", MonitorSuffix(monitorName, " with monitor name:").GetString());
  std::vector<BYTE> buffer;
  DWORD count = 0;
  if (!Listing(buffer, count, [](LPBYTE b, DWORD s, LPDWORD n, LPDWORD c) {
        // Takes in connected printers as well as local ones, unlike the forced removals, which ask
        // for local printers alone.
        return EnumPrinters(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 2, b, s, n, c);
      })) {
    MM_LOG(PRIORITY_ERROR, Error, "unable to enumerate printers (%s)", GetSystemErrorText().GetString());
    return FALSE;
  }
  MM_LOG(PRIORITY_INFO, Info, "Total number of printers: %d", static_cast<int>(count));
  const PRINTER_INFO_2* printers = reinterpret_cast<const PRINTER_INFO_2*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    const PRINTER_INFO_2& p = printers[i];
    // PRINTER_INFO_2 holds the port but not its monitor, so the monitor is looked up by port name.
    // Each lookup lists all ports again: ten printers mean ten port listings.
    CString monitor = GetPortMonitorName(p.pPortName);
    // A printer whose port is not found has the monitor "[NoMonitorName]" and so drops out when a
    // real monitor name is the filter.
    if (monitorName && *monitorName && monitor.CompareNoCase(monitorName) != 0) continue;
    MM_LOG(PRIORITY_INFO, Info, "Printer name    : %s", OrNA(p.pPrinterName));
    MM_LOG(PRIORITY_INFO, Info, "%s", CString('-', 35).GetString());
    MM_LOG(PRIORITY_INFO, Info, "Port name       : %s", OrNA(p.pPortName));
    MM_LOG(PRIORITY_INFO, Info, "Monitor name    : %s", monitor.GetString());
    MM_LOG(PRIORITY_INFO, Info, "Share name      : %s", OrNA(p.pShareName));
    MM_LOG(PRIORITY_INFO, Info, "Driver name     : %s", OrNA(p.pDriverName));
    MM_LOG(PRIORITY_INFO, Info, "Comment         : %s", OrNA(p.pComment));
    MM_LOG(PRIORITY_INFO, Info, "Location        : %s", OrNA(p.pLocation));
    MM_LOG(PRIORITY_INFO, Info, "Print processor : %s", OrNA(p.pPrintProcessor));
    MM_LOG(PRIORITY_INFO, Info, "Data type       : %s", OrNA(p.pDatatype));
    // The text is followed by the raw bits as eight hex digits, so a status of 0x80 ends in
    // [00000080]. The cast makes the argument fit "%lX" whatever type DWORD is.
    MM_LOG(PRIORITY_INFO, Info, "Status          : %s [%08lX]", GetPrinterStatusText(p.Status).GetString(),
           static_cast<unsigned long>(p.Status));
    MM_LOG(PRIORITY_INFO, Info, "Jobs            : %u", static_cast<UINT>(p.cJobs));
    MM_LOG(PRIORITY_INFO, Info, "%s", "");
  }
  return TRUE;
}

BOOL MonitorManager::GetPrinterDriverDirectory() {
  // The leading "::" picks the spooler's function; without it the name would mean this member
  // function.
  return LogSpoolerFolder(::GetPrinterDriverDirectory, "printer driver", "Printer driver");
}

BOOL MonitorManager::GetPrintProcessorDirectory() {
  return LogSpoolerFolder(::GetPrintProcessorDirectory, "print processor", "Print processor");
}

BOOL MonitorManager::ListPrintProcessors() {
  MM_LOG(PRIORITY_INFO, Info, "%s", "enumerating print processors...");
  std::vector<BYTE> buffer;
  DWORD count = 0;
  if (!Listing(buffer, count, [](LPBYTE b, DWORD s, LPDWORD n, LPDWORD c) {
        // Level 1 gives just the name, which is all that is logged, and matches the cast to
        // PRINTPROCESSOR_INFO_1.
        return EnumPrintProcessors(nullptr, nullptr, 1, b, s, n, c);
      })) {
    MM_LOG(PRIORITY_ERROR, Error, "unable to enumerate print processors (%s)", GetSystemErrorText().GetString());
    return FALSE;
  }
  MM_LOG(PRIORITY_INFO, Info, "Total number of print processors: %d", static_cast<int>(count));
  const PRINTPROCESSOR_INFO_1* processors = reinterpret_cast<const PRINTPROCESSOR_INFO_1*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) MM_LOG(PRIORITY_INFO, Info, "Print processor name : %s", OrNA(processors[i].pName));
  return TRUE;
}

// The processor's name goes to the spooler unchanged: there is no default for it, unlike the
// monitor names above.
BOOL MonitorManager::ListPrintProcessorDatatypes(LPCTSTR printProcessorName) {
  MM_LOG(PRIORITY_INFO, Info, "enumerating print processor data types for print processor '%s'...", printProcessorName);
  std::vector<BYTE> buffer;
  DWORD count = 0;
  LPTSTR processor = const_cast<LPTSTR>(printProcessorName);
  if (!Listing(buffer, count, [processor](LPBYTE b, DWORD s, LPDWORD n, LPDWORD c) {
        return EnumPrintProcessorDatatypes(nullptr, processor, 1, b, s, n, c);
      })) {
    MM_LOG(PRIORITY_ERROR, Error, "unable to enumerate print processor data types (%s)", GetSystemErrorText().GetString());
    return FALSE;
  }
  MM_LOG(PRIORITY_INFO, Info, "Total number of print processor data types: %d", static_cast<int>(count));
  const DATATYPES_INFO_1* types = reinterpret_cast<const DATATYPES_INFO_1*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) MM_LOG(PRIORITY_INFO, Info, "Print processor data type name : %s", OrNA(types[i].pName));
  return TRUE;
}

// Checks an add-port request step by step and logs what it understood; no port is added here.
// Without arguments it logs the help and returns TRUE, so asking for help is not a failure.
BOOL MonitorManager::RunAddPortCommand(int argc, LPCTSTR const* argv) {
  CStringArray types;
  // The port types offered depend on which products are installed on this machine, so the help
  // text can differ between machines.
  CPortConfig::GetPortTypeNames(types, FALSE, CTrovanelCommon::IsTrovanelThinInstalled() != 0,
                                CTrovanelCommon::IsTrovanelSInstalled() != 0);
  CString offered;
  // Joins the names as "A or B or C"; the separator is left out before the first.
  for (int i = 0; i < types.GetSize(); ++i) offered += (i ? " or " : "") + types[i];
  CommandLineParser parser;
  parser.AddParameter("portType", FormatString("<portType> : %s", offered.GetString()), FALSE);
  parser.AddOption("forcePortName", "<PortName> : Trovanel Port name", TRUE, FALSE);
  parser.AddOption("trovanelDIdent", "<TrovanelD identifier> : TrovanelD Identifier", TRUE, FALSE);
  parser.AddOption("host", "<hostname> : TrovanelD or Halqord hostname", TRUE, FALSE);
  parser.AddOption("printerType", "<printerType> : Windows or Network", TRUE, FALSE);
  parser.AddOption("remotePrinterHost", "<remotePrinterHost> : remote printer hostname for Network type printer", TRUE,
                   FALSE);
  parser.AddOption("remotePrinterName", "<remotePrinterName> : remote printer name for Windows type printer", TRUE,
                   FALSE);
  parser.AddOption("useLocalPrinteName", "Use local printer name", FALSE, FALSE);
  parser.AddOption("bandWidth", "<bandWidth> : port bandwith in KB/s", TRUE, FALSE);
  parser.AddOption("noCompression", "Compression not activated for this port", FALSE, FALSE);
  // Built after all options are registered, since the text comes from the parser, and before
  // parsing, since both the help and a parse error log it.
  CString usage = parser.Usage(parser.GetCommandSummary("-apt"), nullptr, nullptr);
  if (argc == 0) {
    MM_LOG(PRIORITY_INFO, Info, "apt help:\n%s", usage.GetString());
    return TRUE;
  }
  if (!parser.Parse(argc, argv)) {
    MM_LOG(PRIORITY_ERROR, Error, "%s", parser.errorText.GetString());
    MM_LOG(PRIORITY_ERROR, Error, "%s", usage.GetString());
    return FALSE;
  }
  CString typeName = parser.GetParameterValue("portType");
  int type = CPortConfig::GetPortTypeFromName(typeName);
  // Turning the number back into a name exposes the fallback: an unknown "xyz" gives type 1, whose
  // name is not "xyz", so it is refused. The comparison is exact, so a known name in another case
  // is refused too.
  if (CPortConfig::GetPortTypeName(type) != typeName) {  // the lookup answers 1 for a name it lacks
    MM_LOG(PRIORITY_ERROR, Error, "Unnknown portType '%s'", typeName.GetString());
    return FALSE;
  }
  MM_LOG(PRIORITY_INFO, Info, "Trying to create a new port with '%s' type...", typeName.GetString());
  // A type that is known but not handled here ends with a warning and TRUE; FALSE is kept for
  // requests that are wrong in themselves.
  if (type != 4) {
    MM_LOG(PRIORITY_WARN, Warn, "Port type '%s' not supported by this command.", typeName.GetString());
    return TRUE;
  }
  CString identifier = parser.GetOptionValue("trovanelDIdent"), host = parser.GetOptionValue("host"),
          printerType = parser.GetOptionValue("printerType");
  // One of the two is enough to name the target; the request is refused only when both are empty.
  if (identifier.IsEmpty() && host.IsEmpty()) {
    MM_LOG(PRIORITY_ERROR, Error, "Either '%s' or '%s' option have to be provided on the command line", "trovanelDIdent",
           "host");
    return FALSE;
  }
  if (printerType.IsEmpty()) {
    MM_LOG(PRIORITY_ERROR, Error, "%s", "Printer type not specified.");
    return FALSE;
  }
  MM_LOG(PRIORITY_INFO, Info, "TrovanelD/Halqord host: %s", host.GetString());
  MM_LOG(PRIORITY_INFO, Info, "TrovanelDIdent        : %s", identifier.GetString());
  MM_LOG(PRIORITY_INFO, Info, "Printer type          : %s", printerType.GetString());
  return TRUE;
}

// Returns the monitor of the first port with exactly this name; a null name is searched as an
// empty one. A failed listing and an unknown port give the same placeholder, so callers cannot
// tell them apart.
CString MonitorManager::GetPortMonitorName(LPCTSTR portName) {
  std::vector<BYTE> buffer;
  DWORD count = 0;
  if (ListPortInfos(buffer, count)) {
    const PORT_INFO_2* ports = reinterpret_cast<const PORT_INFO_2*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) {
      // The return value is a CString built from the field before the buffer is freed, so it does
      // not point into it.
      if (CString(ports[i].pPortName) == (portName ? portName : "")) return ports[i].pMonitorName;
    }
  }
  return "[NoMonitorName]";
}

CString MonitorManager::GetPortTypeText(DWORD portType) {
  // The order of this table, not of the bit values, sets the order in the text: PORT_TYPE_WRITE
  // with PORT_TYPE_READ gives "read,write". Bits without an entry are ignored, and 0 gives an
  // empty text.
  const std::pair<DWORD, LPCTSTR> bits[] = {{PORT_TYPE_READ, "read"}, {PORT_TYPE_WRITE, "write"},
                                            {PORT_TYPE_REDIRECTED, "redirected"}, {PORT_TYPE_NET_ATTACHED, "attached"}};
  CString text;
  for (const auto& bit : bits) {
    if (portType & bit.first) text += (text.IsEmpty() ? "" : ",") + CString(bit.second);
  }
  return text;
}

// Gives the zero-based position of the part or -1, so callers must test for a negative value and
// not for 0: "ps" in "Trovanel PS" is at 9. Null counts as empty text, and the upper-casing is
// done on copies, so the arguments stay as they were.
int MonitorManager::FindTextNoCase(LPCTSTR text, LPCTSTR part) {
  CString upper(text ? text : ""), wanted(part ? part : "");
  upper.MakeUpper();
  wanted.MakeUpper();
  return upper.Find(wanted);
}

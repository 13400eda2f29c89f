/*
 * Holds one port's configuration and moves it between the registry, JSON and the port lists. The
 * lists start from the spooler's enumeration, which supplies port and monitor names; the
 * configuration of each port is then read from the registry under its monitor, with the name
 * turned into a key. Type names and filters come from one fixed table. Reads begin from defaults,
 * so a port without a record still yields a usable object, while writes go only under the
 * product's own monitor.
 */
#include "productcommon/common/PortConfig.h"

#include <utility>
#include <vector>

#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/base/Registry.h"
#include "commonlibcpp/log/LogFactory.h"
#include "platform/Spooler.h"
#include "platform/WinError.h"

namespace {

// The family and special columns serve only the filter in Selected; lookups by id or name ignore
// them.
struct PortTypeRow {
  int id;
  const char* name;
  int family;
  bool special;
};

// The row order is the order in which type names and ids are listed. Ids and names must stay
// unique, because lookups stop at the first match.
const PortTypeRow kPortTypes[] = {
    {0, "TrovanelNull", 1, true},      {21, "QorLPD", 1, true},           {1, "TrovanelThin", 0, false},
    {2, "TrovanelPDF", 0, false},      {3, "TrovanelMapping", 0, false},  {4, "TrovanelD", 1, false},
    {6, "TrovanelS", 0, false},        {7, "TrovanelChannel", 0, false},  {8, "TrovanelArchive", 0, false},
    {9, "TrovanelThinDirect", 0, false}, {10, "TrovanelThinMappingDirect", 0, false},
};

CLogger* Log() {
  static CLogger* s_log = CLogFactory::Instance().GetLogger("net.brevok.Trovanel.PortConfig");
  return s_log;
}

const char* YesNo(BOOL value) { return value ? "yes" : "no"; }

CString Text(LPCTSTR text) { return CString(text ? text : ""); }

// A special row needs both its family and the special flag. With only family1 set, just type 4
// passes; adding special lets 0 and 21 in as well.
bool Selected(const PortTypeRow& row, BOOL special, BOOL family0, BOOL family1) {
  return (special || !row.special) && ((row.family == 0 && family0) || (row.family == 1 && family1));
}

// The local spooler's ports at level 2, in its order.
const char kUnknownPortType[] = "[Unknown port type]";

bool ReadPorts(std::vector<BYTE>& buffer, std::vector<PORT_INFO_2>& ports) {
  DWORD needed = 0, count = 0;
  // The first call only asks for the size. It can succeed outright when there are no ports, so
  // only an error other than a short buffer ends the function.
  if (!EnumPorts(nullptr, 2, nullptr, 0, &needed, &count) && GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
  // The extra byte keeps the vector from being empty, so the second call gets a real pointer even
  // when no bytes are needed.
  buffer.assign(needed + 1, 0);
  // A port added between the two calls can make the buffer too small; that counts as a failure and
  // is not retried.
  if (!EnumPorts(nullptr, 2, buffer.data(), needed, &needed, &count)) return false;
  const auto* infos = reinterpret_cast<const PORT_INFO_2*>(buffer.data());
  // Only the records are copied: their string pointers still point into the buffer, so the caller
  // must keep it alive, unchanged, as long as it uses the ports.
  ports.assign(infos, infos + count);
  return true;
}

// The spooler's ports (name, monitor) of the monitor, of every monitor when it is empty.
bool ListMonitorPorts(std::vector<std::pair<CString, CString>>& ports, LPCTSTR monitorName) {
  LOG_IF_ENABLED(Log(), PRIORITY_DEBUG, "EnumPorts for monitor name:%s", Text(monitorName).GetString());
  std::vector<BYTE> buffer;
  std::vector<PORT_INFO_2> listed;
  if (!ReadPorts(buffer, listed)) return false;
  for (const PORT_INFO_2& port : listed) {
    // Ports without a monitor name are left out even when every monitor is asked for.
    if (!port.pMonitorName) continue;
    if (monitorName && *monitorName && CString(port.pMonitorName).CompareNoCase(monitorName) != 0) continue;
    // The names become strings of their own here, so the list outlives the local buffer.
    ports.emplace_back(port.pPortName, port.pMonitorName);
  }
  return true;
}

}  // namespace

CPortConfig::CPortConfig() { Reset(); }

void CPortConfig::Reset() {
  // The same type that ReadFromRegistry assumes when no type is stored: 1, "TrovanelThin" in the
  // table.
  PortType = 1;
  Description.Empty();
  RemoteHost.Empty();
  RemotePrinter.Empty();
  DynamicIdentifier.Empty();
  NetPrinting = Archived = Leased = UseLocalPrinterName = NoCompression = DynamicHosting = CreateSpoolFile = FALSE;
  MaxBandwidth = 0;
}

// A backslash separates keys in a registry path, so a port name holding one would become nested
// keys. "\\srv\q" is stored as ",,srv,q", and reverse restores it. The way back turns every comma
// into a backslash, so it gives the original only for names without commas of their own.
CString CPortConfig::PortNameToRegistryKey(LPCTSTR name, BOOL reverse) {
  CString key = Text(name);
  if (reverse) key.Replace(',', '\\');
  else key.Replace('\\', ',');
  return key;
}

// Expects a name already converted by PortNameToRegistryKey; it does no conversion itself.
CString CPortConfig::PortRegistryPath(LPCTSTR monitorName, LPCTSTR portKey) {
  return FormatString("SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\%s\\%s\\%s", Text(monitorName).GetString(),
                      "Ports", Text(portKey).GetString());
}

BOOL CPortConfig::ReadFromRegistry(LPCTSTR portName, LPCTSTR monitorName) {
  LOG_IF_ENABLED(Log(), PRIORITY_DEBUG, "Reading port config for '%s' (monitor:%s)", Text(portName).GetString(),
                 Text(monitorName).GetString());
  // Resetting first and setting the name before the key is opened means that FALSE still leaves
  // the port's name with the defaults, which GetMonitorPorts relies on.
  Reset();
  PortName = Text(portName);
  CRegistry key(HKEY_LOCAL_MACHINE, PortRegistryPath(monitorName, PortNameToRegistryKey(portName, FALSE)), nullptr,
                KEY_READ);
  if (!key.Open(FALSE)) return FALSE;
  DWORD type = 1;
  // Read through a DWORD of its own and taken over only on success, so a record without a type
  // keeps type 1.
  if (key.QueryValue("PortType", type)) PortType = static_cast<int>(type);
  // The results from here on are not checked: a missing value does not make the read fail.
  key.QueryValue("Description", Description);
  key.QueryValue("NetPrinting", NetPrinting);
  key.QueryValue("UseLocalPrinterName", UseLocalPrinterName);
  key.QueryValue("NoCompression", NoCompression);
  key.QueryValue("RemoteHost", RemoteHost);
  key.QueryValue("RemotePrinter", RemotePrinter);
  key.QueryValue("Archived", Archived);
  key.QueryValue("MaxBandwidth", MaxBandwidth);
  key.QueryValue("DynamicHosting", DynamicHosting);
  key.QueryValue("DynamicIdentifier", DynamicIdentifier);
  key.QueryValue("DynamicHostsList", DynamicHostsList);
  // Must follow the reads of all three values. For a dynamic port the list of hosts replaces the
  // stored RemoteHost, so users of the object look at one field in both cases.
  if (DynamicHosting) RemoteHost = DynamicHostsList;
  key.QueryValue("CreateSpoolFile", CreateSpoolFile);
  key.QueryValue("Leased", Leased);
  return TRUE;
}

// Works from its arguments, not from the object's fields, and always under the product's monitor.
// Leased and DynamicHostsList, which ReadFromRegistry reads, are not among the values written.
BOOL CPortConfig::WriteToRegistry(LPCTSTR portName, int portType, LPCTSTR description, BOOL netPrinting,
                                  BOOL useLocalPrinterName, BOOL noCompression, LPCTSTR remoteHost,
                                  LPCTSTR remotePrinter, BOOL archived, int maxBandwidth, BOOL dynamicHosting,
                                  LPCTSTR dynamicIdentifier, BOOL createSpoolFile) {
  CRegistry key(HKEY_LOCAL_MACHINE, PortRegistryPath(TROVANEL_MONITOR_NAME, PortNameToRegistryKey(portName, FALSE)),
                nullptr, KEY_ALL_ACCESS);
  if (!key.Open(TRUE)) {
    LOG_IF_ENABLED(Log(), PRIORITY_ERROR, "Unable to open registry key (%s)", key.GetLastErrorText().GetString());
    return FALSE;
  }
  LOG_IF_ENABLED(Log(), PRIORITY_DEBUG,
                 "Setting port config - type:%s, description:'%s', remoteHosts:'%s', remotePrinterName:'%s', "
                 "netPrinting:%s, useLocalPrinterName:%s, noCompression:%s, Archived:%s, max. bandwidth:%u(Kb/s), "
                 "DynamicHosting:%s, DynamicIdentifier:'%s'",
                 GetPortTypeName(portType).GetString(), Text(description).GetString(), Text(remoteHost).GetString(),
                 Text(remotePrinter).GetString(), YesNo(netPrinting), YesNo(useLocalPrinterName), YesNo(noCompression),
                 YesNo(archived), static_cast<unsigned>(maxBandwidth), YesNo(dynamicHosting),
                 Text(dynamicIdentifier).GetString());
  // Stops at the first write that fails, so a caller never takes a half-written port for configured.
  BOOL ok = key.SetValue("PortType", static_cast<DWORD>(portType)) && key.SetValue("Description", Text(description)) &&
            key.SetValue("NetPrinting", static_cast<DWORD>(netPrinting)) &&
            key.SetValue("UseLocalPrinterName", static_cast<DWORD>(useLocalPrinterName)) &&
            key.SetValue("NoCompression", static_cast<DWORD>(noCompression)) &&
            key.SetValue("RemoteHost", Text(remoteHost)) && key.SetValue("RemotePrinter", Text(remotePrinter)) &&
            key.SetValue("Archived", static_cast<DWORD>(archived)) &&
            key.SetValue("MaxBandwidth", static_cast<DWORD>(maxBandwidth)) &&
            key.SetValue("DynamicHosting", static_cast<DWORD>(dynamicHosting)) &&
            key.SetValue("DynamicIdentifier", Text(dynamicIdentifier)) &&
            key.SetValue("CreateSpoolFile", static_cast<DWORD>(createSpoolFile));
  // Values written before the failing one stay in the registry; nothing is rolled back. In the
  // chain above, each && keeps the later writes from running.
  if (!ok) {
    LOG_IF_ENABLED(Log(), PRIORITY_ERROR, "Unable to write port config of '%s' (%s)", Text(portName).GetString(),
                   key.GetLastErrorText().GetString());
    // Set after the log line, so that logging cannot replace the code the caller will read.
    SetLastError(static_cast<DWORD>(key.GetLastError()));
  }
  return ok;
}

// The names here must match those in FromJson, so a new field has to be added to both. After a
// registry read of a dynamic port, RemoteHost already carries the host list.
void CPortConfig::ToJson(CJSon& json) const {
  json.AddString("PortName", PortName);
  json.AddInt("PortType", PortType);
  json.AddString("Description", Description);
  json.AddBool("NetPrinting", NetPrinting);
  json.AddBool("UseLocalPrinterName", UseLocalPrinterName);
  json.AddBool("NoCompression", NoCompression);
  json.AddString("RemoteHost", RemoteHost);
  json.AddString("RemotePrinter", RemotePrinter);
  json.AddBool("Archived", Archived);
  json.AddInt("MaxBandwidth", MaxBandwidth);
  json.AddBool("DynamicHosting", DynamicHosting);
  json.AddString("DynamicIdentifier", DynamicIdentifier);
  json.AddBool("CreateSpoolFile", CreateSpoolFile);
  json.AddBool("Leased", Leased);
  json.AddString("DynamicHostsList", DynamicHostsList);
}

// Overwrites each field that ToJson writes, without calling Reset first, so the type default of 1
// is not applied here.
void CPortConfig::FromJson(const CJSon& json) {
  PortName = json.GetString("PortName");
  PortType = json.GetInt("PortType");
  Description = json.GetString("Description");
  NetPrinting = json.GetBool("NetPrinting");
  UseLocalPrinterName = json.GetBool("UseLocalPrinterName");
  NoCompression = json.GetBool("NoCompression");
  RemoteHost = json.GetString("RemoteHost");
  RemotePrinter = json.GetString("RemotePrinter");
  Archived = json.GetBool("Archived");
  MaxBandwidth = json.GetInt("MaxBandwidth");
  DynamicHosting = json.GetBool("DynamicHosting");
  DynamicIdentifier = json.GetString("DynamicIdentifier");
  CreateSpoolFile = json.GetBool("CreateSpoolFile");
  Leased = json.GetBool("Leased");
  DynamicHostsList = json.GetString("DynamicHostsList");
}

BOOL CPortConfig::EnumMonitorPortNames(CStringArray& names, LPCTSTR monitorName) {
  // Cleared before the enumeration, so a failure leaves an empty list rather than an old one.
  names.RemoveAll();
  std::vector<std::pair<CString, CString>> ports;
  if (!ListMonitorPorts(ports, monitorName)) return FALSE;
  for (const auto& port : ports) names.Add(port.first);
  return TRUE;
}

BOOL CPortConfig::GetMonitorPorts(CPortArray& ports, LPCTSTR monitorName) {
  ports.RemoveAll();
  std::vector<std::pair<CString, CString>> listed;
  if (!ListMonitorPorts(listed, monitorName)) return FALSE;
  for (const auto& [name, monitor] : listed) {
    // Each port under its own monitor; a monitor that keeps no configuration for its ports (the CUPS
    // queues) lists them with the defaults.
    CPortConfig config;
    // A missing record is no error: the port is still listed, with type 1 and the other defaults
    // set by Reset.
    if (!config.ReadFromRegistry(name, monitor)) {
      LOG_IF_ENABLED(Log(), PRIORITY_DEBUG, "No port config for '%s' (monitor:%s): the defaults", name.GetString(),
                     monitor.GetString());
    }
    TPort port;
    port.PortName = name;
    port.Description = config.Description;
    port.PortTypeName = config.GetPortTypeStr();
    port.PortType = config.PortType;
    port.RemoteHost = config.RemoteHost;
    port.RemotePrinter = config.RemotePrinter;
    port.NetPrinting = config.NetPrinting;
    port.Archived = config.Archived;
    port.UseLocalPrinterName = config.UseLocalPrinterName;
    port.DynamicHosting = config.DynamicHosting;
    port.DynamicIdentifier = config.DynamicIdentifier;
    port.Leased = config.Leased;
    ports.Add(port);
  }
  return TRUE;
}

int CPortConfig::GetTrovanelPortType(LPCTSTR portName) {
  CPortConfig config;
  // 0 stands for no name or no record, but it is also the id of "TrovanelNull", so the result
  // alone cannot tell these apart.
  if (!portName || !*portName || !config.ReadFromRegistry(portName, TROVANEL_MONITOR_NAME)) return 0;
  return config.PortType;
}

BOOL CPortConfig::GetFirstPortOfType(CString& portName, int portType) {
  CStringArray names;
  if (!EnumMonitorPortNames(names, TROVANEL_MONITOR_NAME)) return FALSE;
  for (const CString& name : names) {
    // Takes the first match in the spooler's order. Asking for type 0 also matches a port without
    // a record, since GetTrovanelPortType gives 0 for it. The caller's portName changes only on a
    // match.
    if (GetTrovanelPortType(name) == portType) {
      portName = name;
      return TRUE;
    }
  }
  return FALSE;
}

BOOL CPortConfig::IsPortInList(const CPortArray& ports, LPCTSTR portName) {
  for (const TPort& port : ports) {
    // Case is ignored, as in the other port name comparisons against the spooler's list.
    if (port.PortName.CompareNoCase(Text(portName)) == 0) return TRUE;
  }
  return FALSE;
}

// Compares with case. With old names A, B and new names A, C, B it returns C; when nothing is new
// the caller must recognise the bracketed text returned at the end.
CString CPortConfig::GetFirstNotInList(const CStringArray& oldNames, const CStringArray& newNames) {
  for (const CString& name : newNames) {
    bool old = false;
    for (const CString& candidate : oldNames) old = old || candidate == name;
    if (!old) return name;
  }
  return "[NotFoundInArray]";
}

CString CPortConfig::GetPortTypeName(int portType) {
  for (const PortTypeRow& row : kPortTypes) {
    if (row.id == portType) return row.name;
  }
  return kUnknownPortType;
}

CString CPortConfig::GetPortTypeName(int portType, LPCTSTR portName) {
  CString known = GetPortTypeName(portType);
  std::vector<BYTE> buffer;
  std::vector<PORT_INFO_2> ports;
  // The order of the tests matters: a type found in the table returns before the spooler is asked,
  // and so does an empty port name. If the ports cannot be read, the unknown text is the answer.
  if (known != kUnknownPortType || !portName || !*portName || !ReadPorts(buffer, ports)) return known;
  for (const PORT_INFO_2& port : ports) {
    // An empty description is passed over, so the result is never blank in place of the unknown
    // text.
    if (port.pPortName && port.pDescription && *port.pDescription && CString(port.pPortName).CompareNoCase(portName) == 0) {
      return port.pDescription;
    }
  }
  return known;
}

int CPortConfig::GetPortTypeFromName(LPCTSTR name) {
  for (const PortTypeRow& row : kPortTypes) {
    // Compared with case: "TrovanelPDF" gives 2, but "trovanelpdf" matches no row and falls to the
    // default 1.
    if (Text(name) == row.name) return row.id;
  }
  return 1;
}

// Appends to names without clearing it, unlike GetPortTypes. Given an empty array and the same
// flags, both walk the table alike, so the entries at one index belong to the same type.
BOOL CPortConfig::GetPortTypeNames(CStringArray& names, BOOL special, BOOL family0, BOOL family1) {
  for (const PortTypeRow& row : kPortTypes) {
    if (Selected(row, special, family0, family1)) names.Add(row.name);
  }
  return TRUE;
}

BOOL CPortConfig::GetPortTypes(CArray<int>& types, BOOL special, BOOL family0, BOOL family1) {
  types.RemoveAll();
  for (const PortTypeRow& row : kPortTypes) {
    if (Selected(row, special, family0, family1)) types.Add(row.id);
  }
  return TRUE;
}

BOOL CPortConfig::IsPortTypeInList(int portType, const int* types, int count) {
  // No list means no restriction: every type is accepted.
  if (count <= 0 || !types) return TRUE;
  for (int i = 0; i < count; ++i) {
    if (types[i] == portType) return TRUE;
  }
  return FALSE;
}

// Each path returns TRUE, even when the ports cannot be read or the name is not found. Only
// monitorName tells: it keeps its earlier value unless a port matched, so a caller should pass it
// in empty and test it afterwards.
BOOL CPortConfig::GetPortMonitorName(LPCTSTR portName, CString& monitorName) {
  std::vector<BYTE> buffer;
  std::vector<PORT_INFO_2> ports;
  if (!ReadPorts(buffer, ports)) return TRUE;
  for (const PORT_INFO_2& port : ports) {
    if (CString(port.pPortName).CompareNoCase(Text(portName)) == 0) {
      monitorName = Text(port.pMonitorName);
      return TRUE;
    }
  }
  return TRUE;
}

#include "productcommon/common/PrinterConfig.h"

#include <cstdlib>
#include <vector>

#include "commonlibcpp/base/StringArrayEx.h"
#include "commonlibcpp/log/LogFactory.h"
#include "platform/Spooler.h"
#include "platform/WinError.h"
#include "productcommon/common/PortConfig.h"

namespace {

BOOL FlagField(const CStringArrayEx& fields, INT_PTR index) { return fields.GetItem(index) == "1"; }

DWORD NumberField(const CStringArrayEx& fields, INT_PTR index) {
  return static_cast<DWORD>(std::strtol(fields.GetItem(index).GetString(), nullptr, 10));
}

CLogger* Log() {
  static CLogger* s_log = CLogFactory::Instance().GetLogger("net.brevok.Trovanel.PrinterConfig");
  return s_log;
}

// Calls an enumeration twice, first for the size; the filled buffer, or false.
template <class Enumerate>
bool EnumerateInto(std::vector<BYTE>& buffer, DWORD& count, Enumerate enumerate) {
  DWORD needed = 0;
  count = 0;
  if (!enumerate(nullptr, 0, &needed, &count) && GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
  buffer.assign(needed ? needed : 1, 0);
  return enumerate(buffer.data(), needed, &needed, &count) != FALSE;
}

bool ReadMonitorPorts(const char* monitorName, CStringArray& ports) {
  std::vector<BYTE> buffer;
  DWORD count = 0;
  if (!EnumerateInto(buffer, count, [](LPBYTE b, DWORD size, LPDWORD needed, LPDWORD returned) {
        return EnumPorts(nullptr, 2, b, size, needed, returned);
      })) {
    return false;
  }
  const auto* infos = reinterpret_cast<const PORT_INFO_2*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    if (infos[i].pMonitorName && CString(infos[i].pMonitorName).CompareNoCase(monitorName) == 0) {
      ports.Add(infos[i].pPortName);
    }
  }
  return true;
}

// A printer's port text may name several ports, separated by commas.
bool UsesOneOf(const CString& printerPorts, const CStringArray& ports) {
  int pos = 0;
  for (CString port = printerPorts.Tokenize(",", pos); pos >= 0; port = printerPorts.Tokenize(",", pos)) {
    port.Trim();
    for (const CString& candidate : ports) {
      if (candidate.CompareNoCase(port) == 0) return true;
    }
  }
  return false;
}

}  // namespace

void CPrinterConfig::Set(LPCTSTR printerName, LPCTSTR comment, LPCTSTR location, LPCTSTR driverName,
                         LPCTSTR shareName, LPCTSTR portName, DWORD jobs, DWORD status, int portType,
                         LPCTSTR localPrinterName, BOOL directPrinting, BOOL directNetUSB, LPCTSTR remoteHost) {
  m_printerName = printerName;
  m_comment = comment;
  m_location = location;
  m_driverName = driverName;
  m_shareName = shareName;
  m_portName = portName;
  m_jobs = jobs;
  m_status = status;
  m_portType = portType;
  m_localPrinterName = localPrinterName;
  m_directPrinting = directPrinting;
  m_directNetUSB = directNetUSB;
  m_remoteHost = remoteHost;
}

void CPrinterConfig::ParsePrintersList(CPrinterArray& printers, LPCTSTR text) {
  printers.RemoveAll();
  for (const CString& item : CStringArrayEx(text, '*')) {
    CStringArrayEx fields(item, '!');
    if (fields.GetItem(0).IsEmpty()) continue;
    TPrinter printer;
    printer.PrinterName = fields.GetItem(0);
    printer.Comment = fields.GetItem(1);
    printer.Location = fields.GetItem(2);
    printer.DriverName = fields.GetItem(3);
    printer.Flag1 = FlagField(fields, 4);
    printer.ShareName = fields.GetItem(5);
    printer.IsDefault = FlagField(fields, 6);
    printer.Status = NumberField(fields, 7);
    printer.Jobs = NumberField(fields, 8);
    printer.PortName = fields.GetItem(9);
    printer.Flag2 = FlagField(fields, 10);
    printers.Add(printer);
  }
}

void CPrinterConfig::ToJson(CJSon& json) const {
  json.AddString("PrinterName", m_printerName);
  json.AddString("Comment", m_comment);
  json.AddString("Location", m_location);
  json.AddString("DriverName", m_driverName);
  json.AddString("PortName", m_portName);
  json.AddInt("Jobs", static_cast<int>(m_jobs));
  json.AddInt("Status", static_cast<int>(m_status));
  json.AddInt("PortType", m_portType);
  json.AddString("PortTypeStr", CPortConfig::GetPortTypeName(m_portType));
  json.AddString("LocalPrinterName", m_localPrinterName);
  json.AddBool("IsDirectPrinting", m_directPrinting);
  json.AddBool("IsDirectNetUSB", m_directNetUSB);
  json.AddString("RemoteHost", m_remoteHost);
}

void CPrinterConfig::FromJson(const CJSon& json) {
  Set(json.GetString("PrinterName"), json.GetString("Comment"), json.GetString("Location"),
      json.GetString("DriverName"), "", json.GetString("PortName"), static_cast<DWORD>(json.GetInt("Jobs")),
      static_cast<DWORD>(json.GetInt("Status")), json.GetInt("PortType"), json.GetString("LocalPrinterName"),
      json.GetBool("IsDirectPrinting"), json.GetBool("IsDirectNetUSB"), json.GetString("RemoteHost"));
}

BOOL CPrinterConfig::EnumMonitorPrinterNames(CStringArray& names, LPCTSTR monitorName, DWORD flags) {
  names.RemoveAll();
  std::vector<BYTE> buffer;
  DWORD count = 0;
  if (!EnumerateInto(buffer, count, [flags](LPBYTE b, DWORD size, LPDWORD needed, LPDWORD returned) {
        return EnumPrinters(flags, nullptr, 2, b, size, needed, returned);
      })) {
    return FALSE;
  }
  bool filter = monitorName && *monitorName;
  CStringArray ports;
  if (filter && !ReadMonitorPorts(monitorName, ports)) return FALSE;
  CLogger* log = Log();
  const auto* infos = reinterpret_cast<const PRINTER_INFO_2*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    CString name(infos[i].pPrinterName), port(infos[i].pPortName);
    if (log && log->GetLevel() >= PRIORITY_DEBUG) {
      log->Debug("Enumerating printer:'%s', port:'%s'", name.GetString(), port.GetString());
    }
    if (!filter || UsesOneOf(port, ports)) names.Add(name);
  }
  return TRUE;
}

CString TPrinter::ToText() const {
  CString text;
  text.Format("%s!%s!%s!%s!%d!%s!%d!%u!%u!%s!%d!", PrinterName.GetString(), Comment.GetString(), Location.GetString(),
              DriverName.GetString(), Flag1 ? 1 : 0, ShareName.GetString(), IsDefault ? 1 : 0, Status,
              Jobs, PortName.GetString(), Flag2 ? 1 : 0);
  return text;
}

CString CPrinterConfig::BuildPrintersList(const CPrinterArray& printers) {
  CString text;
  for (INT_PTR i = 0; i < printers.GetSize(); ++i) {
    if (i > 0) text += '*';
    text += printers[i].ToText();
  }
  return text;
}

CString CPrinterConfig::GetLocalPrintersList(BOOL connections) {
  DWORD flags = PRINTER_ENUM_LOCAL | (connections ? PRINTER_ENUM_CONNECTIONS : 0);
  std::vector<BYTE> buffer;
  DWORD count = 0;
  if (!EnumerateInto(buffer, count, [flags](LPBYTE b, DWORD size, LPDWORD needed, LPDWORD returned) {
        return EnumPrinters(flags, nullptr, 2, b, size, needed, returned);
      })) {
    return "";
  }
  CPrinterArray printers;
  const auto* infos = reinterpret_cast<const PRINTER_INFO_2*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    TPrinter printer;
    printer.PrinterName = infos[i].pPrinterName;
    printer.Comment = infos[i].pComment;
    printer.Location = infos[i].pLocation;
    printer.DriverName = infos[i].pDriverName;
    printer.PortName = infos[i].pPortName;
    printer.ShareName = infos[i].pShareName;
    printer.Status = infos[i].Status;
    printer.Jobs = infos[i].cJobs;
    printers.Add(printer);
  }
  return BuildPrintersList(printers);
}

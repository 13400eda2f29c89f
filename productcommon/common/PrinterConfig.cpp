#include "productcommon/common/PrinterConfig.h"

#include <vector>

#include "commonlibcpp/log/LogFactory.h"
#include "platform/Spooler.h"
#include "platform/WinError.h"

namespace {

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

BOOL CPrinterConfig::EnumMonitorPrinterNames(CStringArray& names, const char* monitorName, DWORD flags) {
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

/*
 * Lists printers from the Windows spooler and carries printer records as separated text or as
 * JSON. The printer listings go through ReadPrinters, which fills a caller's byte buffer with
 * PRINTER_INFO_2 records; the public methods filter these by port or monitor where asked and copy
 * the strings out before the buffer goes. ToText and ParsePrintersList share one field order, and
 * ToJson and FromJson share their key names, so each pair must change together. The listing
 * methods are static and keep no printers between calls, so each call asks the spooler again.
 */
#include "productcommon/common/PrinterConfig.h"

#include <cstdlib>
#include <span>
#include <vector>

#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/base/StringArrayEx.h"
#include "commonlibcpp/log/LogFactory.h"
#include "platform/Spooler.h"
#include "platform/WinError.h"
#include "productcommon/common/PortConfig.h"
#include "productcommon/settings/Settings.h"

namespace {

// ToText writes the fields and ParsePrintersList reads them at indexes 0 to 10, so a new field
// means changing both along with this count.
const int kItemFields = 11;

// Only the exact text "1" counts as true; "0", "true" or an empty field gives FALSE.
BOOL FlagField(const CStringArrayEx& fields, INT_PTR index) { return fields.GetItem(index) == "1"; }

// An item holds at most eleven fields: the text after the last '!' is the empty end of the item.
bool HasExtraFields(const CStringArrayEx& fields) {
  // Twelve pieces pass when the last is empty, as after a closing '!'. A twelfth piece with text,
  // or a thirteenth piece of any kind, marks the item as too long; an item with too few fields is
  // not caught here.
  return fields.GetSize() > kItemFields + 1 || (fields.GetSize() == kItemFields + 1 && !fields.GetItem(kItemFields).IsEmpty());
}

// The replacement is one-way: "Room*5!" travels as "Room_5_!" and reads back as "Room_5_". The
// closing '!' is added last so that it is not replaced itself.
CString Field(const CString& text) {
  CString clean(text);
  clean.Replace('!', '_');
  clean.Replace('*', '_');
  return clean + '!';
}

const char* Switch(BOOL value) { return value ? "1!" : "0!"; }

struct TStatusText {
  DWORD bit;
  LPCTSTR text;
};
// Row order decides the order of the texts in GetStatusText, not the numeric value of the bit, so
// moving a row changes what callers get.
const TStatusText kStatusTexts[] = {
    {0x200, "The printer is busy"},
    {0x400000, "The printer door is open"},
    {0x2, "The printer is in an error state"},
    {0x8000, "The printer is initializing"},
    {0x100, "The printer is in an active input/output state"},
    {0x20, "The printer is in a manual feed state"},
    {0x40000, "The printer is out of toner"},
    {0x1000, "The printer is not available for printing"},
    {0x80, "The printer is offline"},
    {0x200000, "The printer has run out of memory"},
    {0x800, "The printer's output bin is full"},
    {0x80000, "The printer cannot print the current page"},
    {0x8, "Paper is jammed in the printer"},
    {0x10, "The printer is out of paper"},
    {0x40, "The printer has a paper problem"},
    {0x1, "The printer is paused"},
    {0x4, "The printer is being deleted"},
    {0x1000000, "The printer is in power save mode"},
    {0x400, "The printer is printing"},
    {0x4000, "The printer is processing a print job"},
    {0x800000, "The printer status is unknown"},
    {0x20000, "The printer is low on toner"},
    {0x100000, "The printer has an error that requires the user to do something"},
    {0x2000, "The printer is waiting"},
    {0x10000, "The printer is warming up"},
};

// Reads decimal digits up to the first other character; text that does not start with a number
// gives 0.
DWORD NumberField(const CStringArrayEx& fields, INT_PTR index) {
  return static_cast<DWORD>(std::strtol(fields.GetItem(index).GetString(), nullptr, 10));
}

// The logger is looked up at the first call and the pointer kept; callers check it for null before
// use.
CLogger* Log() {
  static CLogger* s_log = CLogFactory::Instance().GetLogger("net.brevok.Trovanel.PrinterConfig");
  return s_log;
}

// Calls an enumeration twice, first for the size; the filled buffer, or false.
template <class Enumerate>
bool EnumerateInto(std::vector<BYTE>& buffer, DWORD& count, Enumerate enumerate) {
  DWORD needed = 0;
  count = 0;
  // The sizing call normally fails with ERROR_INSUFFICIENT_BUFFER and sets needed. Success means
  // there was nothing to return, and any other error ends the listing.
  if (!enumerate(nullptr, 0, &needed, &count) && GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
  // At least one byte is allocated, so data() gives a real address even when needed is 0.
  buffer.assign(needed ? needed : 1, 0);
  return enumerate(buffer.data(), needed, &needed, &count) != FALSE;
}

typedef std::span<const PRINTER_INFO_2> PrinterInfos;

// The level-2 listing into buffer. A failure of a listing that is not quiet logs the step's text
// and gives it to error.
bool ReadPrinters(std::vector<BYTE>& buffer, PrinterInfos& printers, DWORD flags, CString* error, bool quiet) {
  DWORD needed = 0, count = 0;
  int step = 0;
  if (::EnumPrinters(flags, nullptr, 2, nullptr, 0, &needed, &count) || GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
    // From here a failure is reported as step 1, the filling call, which can still fail if the
    // listing grew after it was measured; step 0 means the sizing call was refused.
    step = 1;
    buffer.assign(needed ? needed : 1, 0);
    if (::EnumPrinters(flags, nullptr, 2, buffer.data(), needed, &needed, &count)) {
      printers = PrinterInfos(reinterpret_cast<const PRINTER_INFO_2*>(buffer.data()), count);
      return true;
    }
  }
  if (quiet) return false;
  // The error text is built before the logger is touched, since later calls could replace the
  // thread's last error.
  CString text = FormatString("Unable to enumerate printers [step %d] (%s)", step, ::GetLastErrorText());
  if (Log() && Log()->GetLevel() >= PRIORITY_ERROR) Log()->Error(text);
  if (error) *error = text;
  return false;
}

DWORD ConnectionFlags(BOOL connections, DWORD flags) { return connections ? flags | PRINTER_ENUM_CONNECTIONS : flags; }

// The spooler may leave strings such as the comment or share name null; these become empty text.
CString Text(LPCTSTR text) { return text ? CString(text) : CString(); }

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
    // Ports without a monitor name are passed over, and the names are compared without case.
    if (infos[i].pMonitorName && CString(infos[i].pMonitorName).CompareNoCase(monitorName) == 0) {
      ports.Add(infos[i].pPortName);
    }
  }
  return true;
}

// A printer's port text may name several ports, separated by commas.
bool UsesOneOf(const CString& printerPorts, const CStringArray& ports) {
  int pos = 0;
  // Tokenize sets pos below zero once no port is left, which ends the loop. For "LPT1:, LPT2:" the
  // ports tried are "LPT1:" and, after trimming, "LPT2:".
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
  // Set takes no port type name, so an old one is dropped rather than left beside a new port type.
  m_portTypeText.Empty();
  m_localPrinterName = localPrinterName;
  m_directPrinting = directPrinting;
  m_directNetUSB = directNetUSB;
  m_remoteHost = remoteHost;
}

// A printer "Office" with driver "Drv", default, status 1024, two jobs and port "LPT1:" becomes
// "Office!!!Drv!0!!1!1024!2!LPT1:!0!". Empty texts still write their '!', which keeps the later
// fields at their indexes.
CString TPrinter::ToText(const TPrinter& printer) {
  return Field(printer.PrinterName) + Field(printer.Comment) + Field(printer.Location) + Field(printer.DriverName) +
         Switch(printer.IsDirectPrinting) + Field(printer.ShareName) + Switch(printer.IsDefault) +
         FormatString("%u!%u!", printer.Status, printer.Jobs) + Field(printer.PortName) + Switch(printer.IsDirectNetUSB);
}

CString CPrinterConfig::BuildPrintersList(const CPrinterArray& printers) {
  CString text;
  for (const TPrinter& printer : printers) {
    // An item is never empty, as it holds at least its '!' marks, so empty text here means the
    // first printer.
    if (!text.IsEmpty()) text += '*';
    text += TPrinter::ToText(printer);
  }
  return text;
}

void CPrinterConfig::ParsePrintersList(CPrinterArray& printers, LPCTSTR text) {
  printers.RemoveAll();
  for (const CString& item : CStringArrayEx(text, '*')) {
    CStringArrayEx fields(item, '!');
    if (fields.GetItem(0).IsEmpty() || HasExtraFields(fields)) continue;
    TPrinter printer;
    printer.PrinterName = fields.GetItem(0);
    printer.Comment = fields.GetItem(1);
    printer.Location = fields.GetItem(2);
    printer.DriverName = fields.GetItem(3);
    printer.IsDirectPrinting = FlagField(fields, 4);
    printer.ShareName = fields.GetItem(5);
    printer.IsDefault = FlagField(fields, 6);
    printer.Status = NumberField(fields, 7);
    printer.Jobs = NumberField(fields, 8);
    printer.PortName = fields.GetItem(9);
    printer.IsDirectNetUSB = FlagField(fields, 10);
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
  // The name is worked out anew from port type and port; the text kept by FromJson is not written
  // back.
  json.AddString("PortTypeStr", CPortConfig::GetPortTypeName(m_portType, m_portName));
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
  // This must follow Set, which empties the port type text.
  m_portTypeText = json.GetString("PortTypeStr");
}

BOOL CPrinterConfig::EnumMonitorPrinterNames(CStringArray& names, LPCTSTR monitorName, DWORD flags) {
  names.RemoveAll();
  std::vector<BYTE> buffer;
  PrinterInfos infos;
  if (!ReadPrinters(buffer, infos, flags, nullptr, true)) return FALSE;
  bool filter = monitorName && *monitorName;
  CStringArray ports;
  // A monitor without ports is no failure: the list stays empty, no printer matches and the result
  // is TRUE.
  if (filter && !ReadMonitorPorts(monitorName, ports)) return FALSE;
  CLogger* log = Log();
  for (const PRINTER_INFO_2& info : infos) {
    CString name(Text(info.pPrinterName)), port(Text(info.pPortName));
    if (log && log->GetLevel() >= PRIORITY_DEBUG) {
      log->Debug("Enumerating printer:'%s', port:'%s'", name.GetString(), port.GetString());
    }
    if (!filter || UsesOneOf(port, ports)) names.Add(name);
  }
  return TRUE;
}

BOOL CPrinterConfig::EnumProductPrinterNames(CStringArray& names, DWORD flags) {
  if (!EnumMonitorPrinterNames(names, TROVANEL_MONITOR_NAME, flags)) return FALSE;
  CString printer = RegGetHKLMTrovanelSvcLPDRedirectPrinter();
  if (!RegGetHKLMTrovanelSvcLPDActivated() || printer.IsEmpty()) return TRUE;
  // A redirect printer already found through its port is not added a second time.
  for (const CString& name : names) {
    if (name.CompareNoCase(printer) == 0) return TRUE;
  }
  CStringArray local;
  // The result is not checked: a failed listing leaves local empty, so names keeps the monitor's
  // printers and the method still returns TRUE.
  EnumPrinterNames(local, FALSE, nullptr, flags);
  for (const CString& name : local) {
    if (name.CompareNoCase(printer) == 0) names.Add(name);
  }
  return TRUE;
}

BOOL CPrinterConfig::EnumPrinters(CPrinterArray& printers, BOOL connections, CString* error, DWORD flags) {
  printers.RemoveAll();
  std::vector<BYTE> buffer;
  PrinterInfos infos;
  if (!ReadPrinters(buffer, infos, ConnectionFlags(connections, flags), error, false)) return FALSE;
  // Asked once before the loop, so the records are all compared with the same default.
  CString defaultPrinter = GetDefaultPrinterName();
  for (const PRINTER_INFO_2& info : infos) {
    TPrinter printer;
    printer.PrinterName = Text(info.pPrinterName);
    printer.Comment = Text(info.pComment);
    printer.Location = Text(info.pLocation);
    printer.DriverName = Text(info.pDriverName);
    printer.PortName = Text(info.pPortName);
    printer.ShareName = Text(info.pShareName);
    // The check for empty keeps a printer without a name from being marked default when there is
    // no default printer. The two direct flags are not set here and stay FALSE.
    printer.IsDefault = !defaultPrinter.IsEmpty() && defaultPrinter.CompareNoCase(printer.PrinterName) == 0;
    printer.Status = info.Status;
    printer.Jobs = info.cJobs;
    printers.Add(printer);
  }
  return TRUE;
}

BOOL CPrinterConfig::EnumPrinterNames(CStringArray& names, BOOL connections, CString* error, DWORD flags) {
  names.RemoveAll();
  std::vector<BYTE> buffer;
  PrinterInfos infos;
  if (!ReadPrinters(buffer, infos, ConnectionFlags(connections, flags), error, false)) return FALSE;
  for (const PRINTER_INFO_2& info : infos) names.Add(Text(info.pPrinterName));
  return TRUE;
}

BOOL CPrinterConfig::EnumPortPrinterNames(CStringArray& names, LPCTSTR port, DWORD flags) {
  names.RemoveAll();
  std::vector<BYTE> buffer;
  PrinterInfos infos;
  if (!ReadPrinters(buffer, infos, flags, nullptr, true)) return FALSE;
  for (const PRINTER_INFO_2& info : infos) {
    // The whole port text is compared, so a printer on "LPT1:,LPT2:" is not found under "LPT1:",
    // unlike in EnumMonitorPrinterNames.
    if (Text(info.pPortName).CompareNoCase(port) == 0) names.Add(Text(info.pPrinterName));
  }
  return TRUE;
}

CString CPrinterConfig::GetPrinterNamesText(BOOL connections, TCHAR separator, DWORD flags) {
  CStringArray names;
  CString error;
  if (!EnumPrinterNames(names, connections, &error, flags)) return FormatString("[Error: (%s)]", error.GetString());
  CString text;
  for (INT_PTR i = 0; i < names.GetSize(); ++i) {
    // Testing the index rather than the text keeps the separator even after an empty first name.
    if (i > 0) text += separator;
    text += names[i];
  }
  return text;
}

BOOL CPrinterConfig::IsMonitorPrinter(LPCTSTR printerName, LPCTSTR monitorName) {
  CStringArray names;
  // A failed listing also gives FALSE, so FALSE does not prove that the printer belongs to another
  // monitor.
  if (!EnumMonitorPrinterNames(names, monitorName, PRINTER_ENUM_LOCAL)) return FALSE;
  for (const CString& name : names) {
    if (name.CompareNoCase(printerName) == 0) return TRUE;
  }
  return FALSE;
}

CString CPrinterConfig::GetLocalPrintersList(BOOL connections) {
  CPrinterArray printers;
  return EnumPrinters(printers, connections, nullptr, PRINTER_ENUM_LOCAL) ? BuildPrintersList(printers) : CString();
}

CString CPrinterConfig::GetDefaultPrinterName() {
  char name[1000] = {};
  DWORD size = sizeof(name);
  // A name too long for the buffer makes the call fail and gives empty text, the same as no
  // default printer.
  return ::GetDefaultPrinter(name, &size) ? CString(name) : CString();
}

BOOL CPrinterConfig::IsDefaultPrinter(LPCTSTR printerName) {
  CString name = GetDefaultPrinterName();
  return !name.IsEmpty() && name.CompareNoCase(printerName) == 0;
}

CString CPrinterConfig::GetStatusText(DWORD status) {
  CString text;
  for (const TStatusText& row : kStatusTexts) {
    // Bits without a row add nothing, and status 0 gives empty text. For 0x90 the result is "The
    // printer is offline,The printer is out of paper", because the row for 0x80 stands before that
    // for 0x10.
    if ((status & row.bit) == 0) continue;
    if (!text.IsEmpty()) text += ',';
    text += row.text;
  }
  return text;
}

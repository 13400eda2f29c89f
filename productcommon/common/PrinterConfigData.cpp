// One printer's configuration and the product's printer data beside it.
#include <cstdlib>
#include <vector>

#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/log/LogFactory.h"
#include "platform/CodePage.h"
#include "platform/Registry.h"
#include "platform/Spooler.h"
#include "platform/WinError.h"
#include "productcommon/common/MonitorUtilities.h"
#include "productcommon/common/PortConfig.h"
#include "productcommon/common/PrinterConfig.h"

namespace {

// Reads and writes one printer's settings, which come from two places: the spooler's level-2
// information and the product's own TV_ values stored as printer data. Texts are kept as ANSI
// bytes with a closing NUL, lists as one text joined with '!', and flags as decimal digits. The
// handle-based readers and setters work on a printer that is already open; the name-based methods
// open it for one call and combine them. Limits on the writing side match the buffers on the
// reading side, so the two must change together.
CLogger* Log() {
  static CLogger* s_log = CLogFactory::Instance().GetLogger("net.brevok.Trovanel.PrinterConfig");
  return s_log;
}

CString Text(LPCTSTR text) { return CString(text ? text : ""); }

// A whole list value including its closing NUL, and the longest single item in it, both in ANSI
// bytes.
const DWORD kListBytes = 8192, kItemBytes = 1023;

// The value's text up to its first NUL, read into a buffer of `capacity` bytes; false when missing,
// unreadable or larger.
bool ReadData(HANDLE printer, const char* name, DWORD capacity, CString& text) {
  std::vector<BYTE> buffer(capacity, 0);
  DWORD type = 0, needed = 0;
  // The result is the error code itself, not the last error. On failure text is left alone, which
  // ReadLocalName and ReadRemoteHost rely on to keep their placeholders.
  if (GetPrinterData(printer, const_cast<LPTSTR>(name), &type, buffer.data(), capacity, &needed) != ERROR_SUCCESS) {
    return false;
  }
  // Bounded by both sizes as well as by the NUL, because a stored value need not end in one.
  size_t length = 0;
  while (length < needed && length < capacity && buffer[length]) ++length;
  text = AnsiToText(std::string_view(reinterpret_cast<const char*>(buffer.data()), length));
  return true;
}

// failure is a format string with a single %s for the error text. The spooler returns its error
// directly, so it is copied to the last error for callers that look there.
BOOL WriteData(HANDLE printer, const char* name, const std::string& ansi, const char* failure) {
  LOG_IF_ENABLED(Log(), PRIORITY_DEBUG, "Setting printer data for '%s'...", name);
  // The closing NUL is stored too, so an empty text is written as one byte and reads back as empty
  // rather than as missing.
  std::string bytes = ansi + '\0';
  DWORD rc = SetPrinterData(printer, const_cast<LPTSTR>(name), REG_BINARY, reinterpret_cast<LPBYTE>(bytes.data()),
                            static_cast<DWORD>(bytes.size()));
  if (rc != ERROR_SUCCESS) {
    LOG_IF_ENABLED(Log(), PRIORITY_ERROR, failure, GetErrorText(rc));
    SetLastError(rc);
    return FALSE;
  }
  return TRUE;
}

// One less than the 512 and 128 bytes that ReadLocalName and ReadRemoteHost accept, leaving room
// for the NUL: 511 + 1 = 512 and 127 + 1 = 128.
const size_t kLocalNameBytes = 511, kRemoteHostBytes = 127;

// The text in the ANSI code page when it fits the value's `max` bytes: a name cut short would name
// another printer or host, so a longer one is refused with ERROR_INVALID_PARAMETER.
bool AnsiFits(const char* name, LPCTSTR text, size_t max, std::string& ansi) {
  // Measured after conversion, since one character can take more than one byte in an ANSI code
  // page. Null counts as empty and fits.
  ansi = TextToAnsi(Text(text).str());
  if (ansi.size() <= max) return true;
  LOG_IF_ENABLED(Log(), PRIORITY_ERROR, "The text for '%s' does not fit its value (%u bytes, at most %u)", name,
                 static_cast<unsigned>(ansi.size()), static_cast<unsigned>(max));
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

// A missing or unreadable value gives 0, the same as a stored 0, so callers cannot tell the two
// apart.
BOOL ReadNumber(HANDLE printer, const char* name, const char* line) {
  CString text;
  if (!ReadData(printer, name, 10, text)) return 0;
  // Only the lowest bit counts: a stored "1" or "3" gives 1, "0" or "2" gives 0. Text that is not
  // a number gives 0 as well.
  DWORD value = static_cast<DWORD>(std::strtoul(text, nullptr, 10)) & 1;
  LOG_IF_ENABLED(Log(), PRIORITY_DEBUG, line, static_cast<unsigned>(value));
  return static_cast<BOOL>(value);
}

// The list is emptied first, so FALSE always comes with an empty list and never with old entries.
BOOL ReadList(HANDLE printer, const char* name, const char* line, const char* count, CStringArray& list) {
  list.RemoveAll();
  CString text;
  if (!ReadData(printer, name, kListBytes, text)) return FALSE;
  LOG_IF_ENABLED(Log(), PRIORITY_DEBUG, line, text.GetString());
  int pos = 0;
  // Tokenize moves pos along and makes it negative when nothing is left, which ends the loop.
  // Empty pieces are dropped, so "ann!!bob" gives ann and bob.
  for (CString item = text.Tokenize("!", pos); pos >= 0; item = text.Tokenize("!", pos)) {
    if (!item.IsEmpty()) list.Add(item);
  }
  LOG_IF_ENABLED(Log(), PRIORITY_DEBUG, count, static_cast<unsigned>(list.GetSize()));
  return TRUE;
}

// The value is built completely before it is written, so a list that does not fit leaves the
// stored one as it was. An empty list is written as a lone NUL and so clears the stored one.
BOOL WriteList(HANDLE printer, const char* name, const CStringArray& list, const char* failure) {
  std::string joined;
  for (const CString& item : list) {
    if (item.IsEmpty()) continue;
    std::string ansi = TextToAnsi(item.str());
    // The separator counts only when something precedes the item. With 8000 bytes joined, an item
    // of 190 makes 8000 + 190 + 1 = 8191 and just fits; one of 191 is refused.
    if (ansi.size() > kItemBytes || joined.size() + ansi.size() + (joined.empty() ? 0 : 1) > kListBytes - 1) {
      LOG_IF_ENABLED(Log(), PRIORITY_ERROR, "The list '%s' does not fit its value (items of at most %u bytes, %u in all)",
                     name, static_cast<unsigned>(kItemBytes), static_cast<unsigned>(kListBytes - 1));
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    if (!joined.empty()) joined += '!';
    joined += ansi;
  }
  return WriteData(printer, name, joined, failure);
}

BOOL WriteNumber(HANDLE printer, const char* name, DWORD value, const char* failure) {
  // Nine digits and the NUL fill the 10 bytes that ReadNumber reads. Pass 0 or 1, as ReadNumber
  // returns just the lowest bit.
  return WriteData(printer, name, std::to_string(value).substr(0, 9), failure);
}

// One printer handle for the length of a call.
class Printer {
 public:
  // An access of 0 passes no defaults and leaves the spooler to choose the access, which is enough
  // for reading; the writing methods ask for PRINTER_ALL_ACCESS.
  Printer(LPCTSTR name, ACCESS_MASK access) {
    PRINTER_DEFAULTS defaults{nullptr, nullptr, access};
    m_ok = CMonitorUtilities::OpenPrinter(name, &m_handle, access ? &defaults : nullptr);
  }
  ~Printer() {
    if (m_ok) ClosePrinter(m_handle);
  }
  // A copy would close the same handle a second time.
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;
  bool Opened() const { return m_ok; }
  HANDLE Handle() const { return m_handle; }

 private:
  HANDLE m_handle = nullptr;
  bool m_ok = false;
};

// The printer's level-2 information in buffer; false with the spooler's error.
bool ReadInfo2(HANDLE printer, std::vector<BYTE>& buffer, bool& sizeFailed) {
  DWORD needed = 0;
  sizeFailed = false;
  // Asks for the size only. sizeFailed tells the caller which of the two calls went wrong, which
  // SetPrinterConfig uses to pick its log line.
  if (!GetPrinter(printer, 2, nullptr, 0, &needed) && GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    sizeFailed = true;
    return false;
  }
  // The buffer holds the PRINTER_INFO_2 and also the strings its pointers lead to, so it must
  // outlive every use of the structure.
  buffer.assign(needed + 1, 0);
  return GetPrinter(printer, 2, buffer.data(), needed, &needed) != FALSE;
}

}  // namespace

BOOL CPrinterConfig::ReadLocalName(HANDLE printer, CString& text) {
  // Stays in text when the value is missing. A value stored as empty replaces it with an empty
  // text.
  text = "[LocalNameNotDefined]";
  if (!ReadData(printer, "TV_LocalName", 512, text)) return FALSE;
  LOG_IF_ENABLED(Log(), PRIORITY_DEBUG, "PrinterLocalName:'%s'", text.GetString());
  return TRUE;
}

BOOL CPrinterConfig::ReadRemoteHost(HANDLE printer, CString& text) {
  text = "[RemoteHostNotDefined]";
  if (!ReadData(printer, "TV_RemoteHost", 128, text)) return FALSE;
  LOG_IF_ENABLED(Log(), PRIORITY_DEBUG, "PrinterRemoteHost:'%s'", text.GetString());
  return TRUE;
}

DWORD CPrinterConfig::IsDirectPrinting(HANDLE printer) {
  return static_cast<DWORD>(ReadNumber(printer, "TV_DirectPrinting", "DirectPrinting:'%u'"));
}

DWORD CPrinterConfig::IsDirectNetUSB(HANDLE printer) {
  return static_cast<DWORD>(ReadNumber(printer, "TV_DirectNetUSB", "DirectNetUSB:'%u'"));
}

// The four list readers differ only in value name and log text; FALSE means that the value could
// not be read, while a stored empty list gives TRUE.
BOOL CPrinterConfig::ReadSpecialRightsUsers(HANDLE printer, CStringArray& list) {
  return ReadList(printer, "TV_SpecialRightsUsers", "UsersList:'%s'", " --> %u users", list);
}

BOOL CPrinterConfig::ReadSpecialRightsSubnets(HANDLE printer, CStringArray& list) {
  return ReadList(printer, "TV_SpecialRightsSubnet", "SubnetsList:'%s'", " --> %u subnets", list);
}

BOOL CPrinterConfig::ReadSpecialRightsADOUs(HANDLE printer, CStringArray& list) {
  return ReadList(printer, "TV_SpecialRightsADOU", "ADOUsList:'%s'", " --> %u ADOUs", list);
}

BOOL CPrinterConfig::ReadSpecialRightsWorkStations(HANDLE printer, CStringArray& list) {
  return ReadList(printer, "TV_SpecialRightsWorkStation", "WorkStationsList:'%s'", " --> %u WorkStations", list);
}

// Null or empty text overwrites the stored name with an empty one; a name that is too long leaves
// it unchanged.
BOOL CPrinterConfig::SetLocalName(HANDLE printer, LPCTSTR text) {
  std::string ansi;
  return AnsiFits("TV_LocalName", text, kLocalNameBytes, ansi) &&
         WriteData(printer, "TV_LocalName", ansi, "CPrinterConfig::SetLocalName-Unable to set printer data (%s)");
}

BOOL CPrinterConfig::SetRemoteHost(HANDLE printer, LPCTSTR text) {
  std::string ansi;
  return AnsiFits("TV_RemoteHost", text, kRemoteHostBytes, ansi) &&
         WriteData(printer, "TV_RemoteHost", ansi, "CPrinterConfig::SetRemoteHost-Unable to set printer data (%s)");
}

// Runs the same checks as SetLocalName and SetRemoteHost without touching a printer; the converted
// text is thrown away. AddPrinter and SetPrinterConfig call it before their first change.
BOOL CPrinterConfig::PrinterDataFits(LPCTSTR localName, LPCTSTR remoteHost) {
  std::string ansi;
  return AnsiFits("TV_LocalName", localName, kLocalNameBytes, ansi) &&
         AnsiFits("TV_RemoteHost", remoteHost, kRemoteHostBytes, ansi);
}

BOOL CPrinterConfig::SetDirectPrinting(HANDLE printer, DWORD value) {
  return WriteNumber(printer, "TV_DirectPrinting", value, "CPrinterConfig::IsDirectPrinting-Unable to set printer data (%s)");
}

BOOL CPrinterConfig::SetDirectNetUSB(HANDLE printer, DWORD value) {
  return WriteNumber(printer, "TV_DirectNetUSB", value, "CPrinterConfig::IsDirectNetUSB-Unable to set printer data (%s)");
}

BOOL CPrinterConfig::SetSpecialRightsUsers(HANDLE printer, const CStringArray& list) {
  return WriteList(printer, "TV_SpecialRightsUsers", list,
                   "CPrinterConfig::SetSpecialRightsUsers-Unable to set printer data (%s)");
}

BOOL CPrinterConfig::SetSpecialRightsSubnets(HANDLE printer, const CStringArray& list) {
  return WriteList(printer, "TV_SpecialRightsSubnet", list,
                   "CPrinterConfig::SetSpecialRightsSubnets-Unable to set printer data (%s)");
}

BOOL CPrinterConfig::SetSpecialRightsADOUs(HANDLE printer, const CStringArray& list) {
  return WriteList(printer, "TV_SpecialRightsADOU", list,
                   "CPrinterConfig::SetSpecialRightsADOUs-Unable to set printer data (%s)");
}

BOOL CPrinterConfig::SetSpecialRightsWorkStations(HANDLE printer, const CStringArray& list) {
  return WriteList(printer, "TV_SpecialRightsWorkStation", list,
                   "CPrinterConfig::SetSpecialRightsWorkStations-Unable to set printer data (%s)");
}

BOOL CPrinterConfig::ReadPrinterConfig(LPCTSTR printerName) {
  Printer printer(printerName, 0);
  if (!printer.Opened()) {
    LOG_IF_ENABLED(Log(), PRIORITY_ERROR, "ReadPrinterConfig/OpenPrinter '%s' msg:%s", Text(printerName).GetString(),
                   GetLastErrorText());
    return FALSE;
  }
  LOG_IF_ENABLED(Log(), PRIORITY_DEBUG, "OpenPrinter '%s' OK!", Text(printerName).GetString());
  std::vector<BYTE> buffer;
  bool sizeFailed = false;
  // The members are assigned only after this has succeeded, so an early FALSE leaves the object as
  // it was.
  if (!ReadInfo2(printer.Handle(), buffer, sizeFailed)) return FALSE;
  const auto& info = *reinterpret_cast<const PRINTER_INFO_2*>(buffer.data());
  CPortConfig port;
  // If the port is not found under the product's monitor, the port type the object already had is
  // kept.
  int portType = port.ReadFromRegistry(info.pPortName, TROVANEL_MONITOR_NAME) ? port.GetPortType() : m_portType;
  m_printerName = Text(info.pPrinterName);
  m_comment = Text(info.pComment);
  m_location = Text(info.pLocation);
  m_driverName = Text(info.pDriverName);
  m_shareName = Text(info.pShareName);
  m_portName = Text(info.pPortName);
  m_jobs = info.cJobs;
  m_status = info.Status;
  m_portType = portType;
  // The results of these four reads are ignored: a printer without the product's data still counts
  // as read, with placeholder names and both flags 0.
  ReadLocalName(printer.Handle(), m_localPrinterName);
  m_directPrinting = static_cast<BOOL>(IsDirectPrinting(printer.Handle()));
  m_directNetUSB = static_cast<BOOL>(IsDirectNetUSB(printer.Handle()));
  ReadRemoteHost(printer.Handle(), m_remoteHost);
  return TRUE;
}

BOOL CPrinterConfig::ReadLocalPrinterName(LPCTSTR printerName, CString& localName) {
  CPrinterConfig config;
  // TRUE means that the printer was read, not that it has a local name: localName may then be
  // "[LocalNameNotDefined]". On FALSE it is unchanged.
  if (!config.ReadPrinterConfig(printerName)) return FALSE;
  localName = config.m_localPrinterName;
  return TRUE;
}

BOOL CPrinterConfig::ReadPrinterRemoteHost(LPCTSTR printerName, CString& remoteHost) {
  CPrinterConfig config;
  if (!config.ReadPrinterConfig(printerName)) return FALSE;
  remoteHost = config.m_remoteHost;
  return TRUE;
}

BOOL CPrinterConfig::SetPrinterConfig(LPCTSTR printerName, LPCTSTR newPrinterName, LPCTSTR localName,
                                      LPCTSTR remoteHost, LPCTSTR portName, LPCTSTR driverName, BOOL directPrinting,
                                      BOOL directNetUSB, LPCTSTR comment, LPCTSTR location) {
  // Refuses names that do not fit before the printer is even opened, so the spooler settings are
  // not changed ahead of data that could not follow.
  if (!PrinterDataFits(localName, remoteHost)) return FALSE;
  Printer printer(printerName, PRINTER_ALL_ACCESS);
  if (!printer.Opened()) {
    LOG_IF_ENABLED(Log(), PRIORITY_ERROR, "SetPrinterConfig/OpenPrinter '%s' msg:%s", Text(printerName).GetString(),
                   GetLastErrorText());
    return FALSE;
  }
  std::vector<BYTE> buffer;
  bool sizeFailed = false;
  if (!ReadInfo2(printer.Handle(), buffer, sizeFailed)) {
    DWORD error = GetLastError();
    LOG_IF_ENABLED(Log(), PRIORITY_ERROR, sizeFailed ? "SetPrinterConfig/GetPrinter(1) msg:%s" : "SetPrinterConfig/GetPrinter(2) msg:%s\n",
                   GetErrorText(error));
    SetLastError(error);
    return FALSE;
  }
  // Copies the current structure so that fields not replaced below, such as the share name, go
  // back unchanged. Their pointers still lead into buffer, which must live until SetPrinter
  // returns.
  PRINTER_INFO_2 info = *reinterpret_cast<const PRINTER_INFO_2*>(buffer.data());
  // A null argument becomes empty text and overwrites the old value; it does not mean "keep". A
  // caller has to pass the current text for whatever should stay.
  CString name = Text(newPrinterName), port = Text(portName), driver = Text(driverName), text = Text(comment),
          place = Text(location);
  info.pPrinterName = const_cast<LPTSTR>(name.GetString());
  info.pPortName = const_cast<LPTSTR>(port.GetString());
  info.pDriverName = const_cast<LPTSTR>(driver.GetString());
  info.pComment = const_cast<LPTSTR>(text.GetString());
  info.pLocation = const_cast<LPTSTR>(place.GetString());
  info.pSecurityDescriptor = nullptr;  // the rights stay as they are
  if (!SetPrinter(printer.Handle(), 2, reinterpret_cast<LPBYTE>(&info), 0)) {
    DWORD error = GetLastError();
    LOG_IF_ENABLED(Log(), PRIORITY_ERROR, "SetPrinterConfig/SetPrinter msg:%s", GetErrorText(error));
    SetLastError(error);
    return FALSE;
  }
  // Comes after SetPrinter and stops at the first failure. Nothing is rolled back, so FALSE here
  // can mean that the spooler settings and some of the values have already changed.
  return SetLocalName(printer.Handle(), localName) && SetDirectPrinting(printer.Handle(), directPrinting) &&
         SetDirectNetUSB(printer.Handle(), directNetUSB) && SetRemoteHost(printer.Handle(), remoteHost);
}

BOOL CPrinterConfig::GetPrinterSpecialRights(LPCTSTR printerName, CStringArray& users, CStringArray& subnets,
                                             CStringArray& adous, CStringArray& workStations, CString& error) {
  // Emptied before the printer is opened, so even a failed call leaves no entries of an earlier
  // printer behind.
  users.RemoveAll();
  subnets.RemoveAll();
  adous.RemoveAll();
  workStations.RemoveAll();
  Printer printer(printerName, 0);
  if (!printer.Opened()) {
    DWORD code = GetLastError();
    error = FormatString("GetPrinterSpecialRights/OpenPrinter '%s' msg:%s", Text(printerName).GetString(),
                         GetErrorText(code));
    LOG_IF_ENABLED(Log(), PRIORITY_ERROR, "%s", error.GetString());
    SetLastError(code);
    return FALSE;
  }
  // A list that is missing or unreadable simply stays empty; TRUE says only that the printer could
  // be opened.
  ReadSpecialRightsUsers(printer.Handle(), users);
  ReadSpecialRightsSubnets(printer.Handle(), subnets);
  ReadSpecialRightsADOUs(printer.Handle(), adous);
  ReadSpecialRightsWorkStations(printer.Handle(), workStations);
  return TRUE;
}

BOOL CPrinterConfig::SetPrinterSpecialRights(LPCTSTR printerName, const CStringArray& users,
                                             const CStringArray& subnets, const CStringArray& adous,
                                             const CStringArray& workStations, CString& error) {
  Printer printer(printerName, PRINTER_ALL_ACCESS);
  if (!printer.Opened()) {
    DWORD code = GetLastError();
    error = FormatString("SetPrinterSpecialRights/OpenPrinter '%s' msg:%s", Text(printerName).GetString(),
                         GetErrorText(code));
    LOG_IF_ENABLED(Log(), PRIORITY_ERROR, "%s", error.GetString());
    SetLastError(code);
    return FALSE;
  }
  // Stops at the first list that is refused, so a caller never takes half-written rights for set.
  BOOL ok = SetSpecialRightsUsers(printer.Handle(), users) && SetSpecialRightsSubnets(printer.Handle(), subnets) &&
            SetSpecialRightsADOUs(printer.Handle(), adous) && SetSpecialRightsWorkStations(printer.Handle(), workStations);
  // The last error still belongs to the refused list, as the later setters were not called. Lists
  // written before it stay written.
  if (!ok) error = FormatString("SetPrinterSpecialRights '%s' (%s)", Text(printerName).GetString(), GetLastErrorText());
  return ok;
}

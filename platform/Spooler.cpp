/*
 * Implements the Win32 spooler calls over a key store, a set of port monitors and a spool folder.
 * Calls on a printer handle find its PrinterHandle, check the rights fixed when it was opened and
 * look the printer up afresh, a stored one before a monitor's. Lists go back through Pack, which
 * measures before it fills. A job needs StartDocPrinter, WritePrinter and EndDocPrinter in that
 * order on one handle: they make a spool file and its record, fill the file, and deliver it to the
 * monitor of the printer's port. The set of open handles is shared by threads under a lock.
 */
#include "platform/Spooler.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "platform/Accounts.h"
#include "platform/Handle.h"
#include "platform/Module.h"
#include "platform/PortMonitor.h"
#include "platform/SpoolWriter.h"
#include "platform/SpoolerJobs.h"
#include "platform/SpoolerStore.h"
#include "platform/WinError.h"

namespace {

#define ERROR_UNKNOWN_PRINTPROCESSOR 1798L
#define ERROR_INVALID_ENVIRONMENT 1805L
#define ERROR_SPL_NO_STARTDOC 3004L

const char* const kDriversKey = "Environments\\" SPOOLER_ENVIRONMENT "\\Drivers\\Version-3";
const char* const kProcessorsKey = "Environments\\" SPOOLER_ENVIRONMENT "\\Print Processors";
const char* const kProcessor = "winprint";

const GENERIC_MAPPING kPrinterMapping = {PRINTER_READ, PRINTER_WRITE, PRINTER_EXECUTE, PRINTER_ALL_ACCESS};

// Returns FALSE so that a check can set the error and leave in one statement.
BOOL Fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

// A null text becomes an empty one. Where null means something else than empty, as in
// SetPrinterInfo2, the pointer has to be tested before this is called.
CString Text(LPCTSTR text) { return CString(text ? text : ""); }

// ---- printers as stored

struct PrinterRecord {
  CString name, share, port, driver, comment, location, sepFile, printProcessor, datatype, parameters;
  DWORD attributes = PRINTER_ATTRIBUTE_LOCAL;
  DWORD priority = 1, defaultPriority = 0, startTime = 0, untilTime = 0, status = 0;
  // Self-relative means offsets instead of pointers, so the bytes can be stored, loaded and copied
  // as they are.
  std::string security;  // self-relative
  // Set while the printer is known from a monitor alone. SavePrinter does not write it: once
  // saved, the printer is loaded as a stored one and hides the monitor's.
  bool fromMonitor = false;
};

// A backslash separates key levels, so the name must hold none; ValidPrinterName sees to that for
// new and renamed printers.
CString PrinterKey(const CString& name) { return "Printers\\" + name; }

std::string SelfRelative(PSECURITY_DESCRIPTOR sd) {
  DWORD length = 0;
  // The first call has no buffer and only yields the length; the second fills the bytes.
  MakeSelfRelativeSD(sd, nullptr, &length);
  std::string bytes(length, '\0');
  MakeSelfRelativeSD(sd, bytes.data(), &length);
  return bytes;
}

// Owner the creator; Administrators and SYSTEM manage the printer; everyone may print.
std::string DefaultSecurity() {
  SidBuffer owner = GetCallerSid(), admins = SidFromText("S-1-5-32-544"), system = SidFromText("S-1-5-18"),
            everyone = SidFromText("S-1-1-0");
  // An ACL has a header of 8 bytes, and each allowed entry takes 8 bytes before its SID. With SIDs
  // of 16, 12 and 12 bytes that makes 8 + 24 + 20 + 20 = 72. Another entry needs its own term
  // here, or it will not fit.
  std::vector<BYTE> acl(8 + (8 + admins.size()) + (8 + system.size()) + (8 + everyone.size()));
  PACL dacl = reinterpret_cast<PACL>(acl.data());
  InitializeAcl(dacl, static_cast<DWORD>(acl.size()), ACL_REVISION);
  AddAccessAllowedAce(dacl, ACL_REVISION, PRINTER_ALL_ACCESS, SidPtr(admins));
  AddAccessAllowedAce(dacl, ACL_REVISION, PRINTER_ALL_ACCESS, SidPtr(system));
  AddAccessAllowedAce(dacl, ACL_REVISION, PRINTER_ACCESS_USE, SidPtr(everyone));
  SECURITY_DESCRIPTOR sd;
  InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
  SetSecurityDescriptorOwner(&sd, SidPtr(owner), FALSE);
  SetSecurityDescriptorDacl(&sd, TRUE, dacl, FALSE);
  // The descriptor on the stack points at owner and acl, which end with this function, so it is
  // returned as a self-contained copy.
  return SelfRelative(&sd);
}

// Reads a printer by the name of its key. A missing value falls back to a default, so a partly
// filled key still gives a usable record.
PrinterRecord LoadPrinter(const CString& stored) {
  CString key = PrinterKey(stored);
  PrinterRecord r;
  r.name = SpoolerStore::GetString(key, "Name");
  if (r.name.IsEmpty()) r.name = stored;
  r.share = SpoolerStore::GetString(key, "Share Name");
  r.port = SpoolerStore::GetString(key, "Port");
  r.driver = SpoolerStore::GetString(key, "Printer Driver");
  r.comment = SpoolerStore::GetString(key, "Description");
  r.location = SpoolerStore::GetString(key, "Location");
  r.sepFile = SpoolerStore::GetString(key, "Separator File");
  r.printProcessor = SpoolerStore::GetString(key, "Print Processor");
  r.datatype = SpoolerStore::GetString(key, "Datatype");
  r.parameters = SpoolerStore::GetString(key, "Parameters");
  r.attributes = SpoolerStore::GetDword(key, "Attributes", PRINTER_ATTRIBUTE_LOCAL);
  r.priority = SpoolerStore::GetDword(key, "Priority", 1);
  r.defaultPriority = SpoolerStore::GetDword(key, "Default Priority");
  r.startTime = SpoolerStore::GetDword(key, "StartTime");
  r.untilTime = SpoolerStore::GetDword(key, "UntilTime");
  r.status = SpoolerStore::GetDword(key, "Status");
  DWORD type = REG_NONE;
  // Only a missing value or one of another type gets the default descriptor. Damaged bytes of the
  // right type are kept, and EffectivePrinterAccess then grants nothing for them.
  if (!SpoolerStore::GetValue(key, "Security", type, r.security) || type != REG_BINARY) r.security = DefaultSecurity();
  return r;
}

// Writes the whole record under the key of r.name. The first failure skips the remaining values
// and is returned, while values already written stay, which is why AddPrinter deletes the key
// afterwards.
DWORD SavePrinter(const PrinterRecord& r) {
  CString key = PrinterKey(r.name);
  const std::pair<const char*, const CString*> texts[] = {
      {"Name", &r.name},          {"Share Name", &r.share},         {"Port", &r.port},
      {"Printer Driver", &r.driver}, {"Description", &r.comment},   {"Location", &r.location},
      {"Separator File", &r.sepFile}, {"Print Processor", &r.printProcessor}, {"Datatype", &r.datatype},
      {"Parameters", &r.parameters},
  };
  const std::pair<const char*, DWORD> numbers[] = {
      {"Attributes", r.attributes}, {"Priority", r.priority},   {"Default Priority", r.defaultPriority},
      {"StartTime", r.startTime},   {"UntilTime", r.untilTime}, {"Status", r.status},
  };
  DWORD rc = ERROR_SUCCESS;
  for (const auto& [name, value] : texts) {
    if (rc == ERROR_SUCCESS) rc = SpoolerStore::SetString(key, name, *value);
  }
  for (const auto& [name, value] : numbers) {
    if (rc == ERROR_SUCCESS) rc = SpoolerStore::SetDword(key, name, value);
  }
  if (rc == ERROR_SUCCESS) rc = SpoolerStore::SetValue(key, "Security", REG_BINARY, r.security);
  return rc;
}

// Dresses a monitor's printer as a record. Nothing is stored by this; the driver name is fixed and
// is not looked up among the installed drivers.
PrinterRecord FromMonitor(const MonitorPrinter& printer) {
  PrinterRecord r;
  r.name = printer.name;
  r.port = printer.port;
  r.driver = "CUPS";
  r.comment = printer.comment;
  r.location = printer.location;
  r.status = printer.status;
  r.printProcessor = kProcessor;
  r.datatype = "RAW";
  r.security = DefaultSecurity();
  r.fromMonitor = true;
  return r;
}

// Stored printers in key order, then the printers of monitors that no stored one hides.
std::vector<PrinterRecord> AllPrinters() {
  std::vector<PrinterRecord> all;
  for (const CString& name : SpoolerStore::SubKeys("Printers")) all.push_back(LoadPrinter(name));
  // Marks where the stored printers end, so that a monitor's printer is compared with those alone
  // while the list grows.
  size_t stored = all.size();
  for (PortMonitor* monitor : PortMonitors()) {
    for (const MonitorPrinter& printer : monitor->Printers()) {
      bool hidden = false;
      for (size_t i = 0; i < stored; ++i) hidden = hidden || all[i].name.CompareNoCase(printer.name) == 0;
      if (!hidden) all.push_back(FromMonitor(printer));
    }
  }
  return all;
}

// Looks in the store first, in line with AllPrinters: a stored printer wins over a monitor's of
// the same name, whatever the case of its letters.
std::optional<PrinterRecord> FindPrinter(const CString& name) {
  CString stored = SpoolerStore::FindSubKey("Printers", name);
  if (!stored.IsEmpty()) return LoadPrinter(stored);
  for (PortMonitor* monitor : PortMonitors()) {
    for (const MonitorPrinter& printer : monitor->Printers()) {
      if (printer.name.CompareNoCase(name) == 0) return FromMonitor(printer);
    }
  }
  return std::nullopt;
}

// ---- access

std::vector<SidBuffer> CallerSids() {
  SidBuffer caller = GetCallerSid();
  return GetAccountTokenSids(SidPtr(caller));
}

bool CallerIsAdministrator() {
  SidBuffer admins = SidFromText("S-1-5-32-544");
  for (const SidBuffer& sid : CallerSids()) {
    if (sid == admins) return true;
  }
  return false;
}

bool IsValidStored(const std::string& security) {
  return IsValidRelativeSecurityDescriptor(const_cast<char*>(security.data()), static_cast<DWORD>(security.size()));
}

// What the caller may do with a printer of this descriptor; nothing when the descriptor is damaged.
ACCESS_MASK EffectivePrinterAccess(const std::string& security) {
  PSECURITY_DESCRIPTOR sd = const_cast<char*>(security.data());
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  PSID owner = nullptr;
  // Validity is tested first, because the two getters follow offsets inside the bytes.
  if (!IsValidStored(security) || !GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted) ||
      !GetSecurityDescriptorOwner(sd, &owner, &defaulted)) {
    return 0;
  }
  std::vector<SidBuffer> sids = CallerSids();
  // A descriptor without a DACL restricts nobody, so it gives full access.
  ACCESS_MASK access = present ? GetGrantedRights(dacl, sids, &kPrinterMapping) : PRINTER_ALL_ACCESS;
  for (const SidBuffer& sid : sids) {
    if (owner && EqualSid(owner, SidPtr(sid))) access |= READ_CONTROL | WRITE_DAC;
  }
  return access & (PRINTER_ALL_ACCESS | JOB_ACCESS_ADMINISTER | JOB_ACCESS_READ | PRINTER_ACCESS_MANAGE_LIMITED);
}

// The access to grant for a request, or nothing when some of it is refused.
std::optional<ACCESS_MASK> Grant(ACCESS_MASK desired, ACCESS_MASK effective, const GENERIC_MAPPING& mapping) {
  // Generic bits are turned into specific ones before the comparison, as effective is made of
  // specific rights.
  MapGenericMask(&desired, &mapping);
  bool maximum = (desired & MAXIMUM_ALLOWED) != 0;
  desired &= ~MAXIMUM_ALLOWED;
  if (desired & ~effective) return std::nullopt;
  return maximum ? effective : desired;
}

ACCESS_MASK ServerAccess() {
  return CallerIsAdministrator() ? SERVER_ALL_ACCESS : (READ_CONTROL | SERVER_ACCESS_ENUMERATE);
}

// ---- handles

enum class Kind { Server, Printer, Xcv };

// One job between StartDocPrinter and EndDocPrinter. A copy shares the descriptor number, in fd
// and inside writer, so just one of the copies may close it.
struct Document {
  DWORD id = 0;
  CString name;
  // When set, the job goes to this path instead of the printer's port.
  CString outputFile;
  CString spoolPath;
  // Is -1 once closed, which tells DiscardDocument to leave it alone.
  int fd = -1;
  dev_t device = 0;  // of the spool file, so that only that file is ever removed
  ino_t inode = 0;
  time_t submitted = 0;
  SpoolWriter writer;
};

class PrinterHandle : public HandleObject {
 public:
  Kind kind = Kind::Server;
  // Only the name is kept. The record is loaded anew by the calls that need it, so they see the
  // settings of that moment.
  CString printer;
  // Fixed at opening: a later change of the printer's descriptor does not alter an open handle.
  ACCESS_MASK granted = 0;
  PortMonitor* monitor = nullptr;
  CString xcvPort;
  // Present from StartDocPrinter until the job is ended or discarded; a handle has one document at
  // a time.
  std::optional<Document> document;
};

std::mutex g_handlesLock;
std::set<HANDLE> g_handles;  // compared as addresses: a stale handle is never dereferenced

HANDLE Register(PrinterHandle* handle) {
  std::lock_guard<std::mutex> lock(g_handlesLock);
  // The key is the address of the HandleObject part. Lookup and ClosePrinter cast back through
  // that same type, and a different path here could give another address.
  HANDLE key = static_cast<HandleObject*>(handle);
  g_handles.insert(key);
  return key;
}

PrinterHandle* Lookup(HANDLE handle, Kind kind) {
  std::lock_guard<std::mutex> lock(g_handlesLock);
  // The set is searched before the handle is cast, so a number that was never a handle, or is one
  // no longer, ends here with ERROR_INVALID_HANDLE.
  if (g_handles.count(handle) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto* h = static_cast<PrinterHandle*>(static_cast<HandleObject*>(handle));
  if (h->kind != kind) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return h;
}

// Every bit of needed must have been granted at opening; a needed of 0 asks only for a printer
// handle. On failure the last error is set, so callers just return.
PrinterHandle* LookupPrinter(HANDLE handle, ACCESS_MASK needed) {
  PrinterHandle* h = Lookup(handle, Kind::Printer);
  if (h && (h->granted & needed) != needed) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return h;
}

// An empty name means this machine, and leading backslashes do not count: \\localhost and
// localhost are the same.
bool IsLocalServer(const CString& server) {
  CString name(server);
  name.TrimLeft('\\');
  return name.IsEmpty() || name.CompareNoCase(GetLocalDomainName()) == 0 || name.CompareNoCase("localhost") == 0;
}

// Writes the keys of the built-in monitors and print processor, once they can be written.
void EnsureDefaults() {
  for (PortMonitor* monitor : PortMonitors()) {
    CString key = CString("Monitors\\") + monitor->Name();
    // Written only where no driver is recorded, so a file name given to AddMonitor is kept. The
    // results are dropped: the calling operation reports the failure of its own write.
    if (SpoolerStore::GetString(key, "Driver").IsEmpty()) SpoolerStore::SetString(key, "Driver", monitor->DllName());
  }
  CString processor = CString(kProcessorsKey) + "\\" + kProcessor;
  if (SpoolerStore::GetString(processor, "Driver").IsEmpty()) SpoolerStore::SetString(processor, "Driver", "winprint.dll");
}

// Opens a monitor or one of its ports for XcvData. "XcvMonitor Local Port" names the monitor
// "Local Port"; "XcvPort " is followed by a port, whose monitor is searched for and whose name
// lands in xcvPort.
HANDLE OpenXcv(const CString& object, ACCESS_MASK desired) {
  PrinterHandle h;
  h.kind = Kind::Xcv;
  if (object.Left(11) == "XcvMonitor ") {
    h.monitor = FindMonitor(object.Mid(11));
  } else if (object.Left(8) == "XcvPort ") {
    h.monitor = FindPortMonitor(object.Mid(8), h.xcvPort);
  }
  if (!h.monitor) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return nullptr;
  }
  // Generic write and generic all map to full server access, so they are refused to a caller who
  // is no administrator; generic read and execute need just the enumerating rights.
  const GENERIC_MAPPING mapping = {SERVER_ACCESS_ENUMERATE | READ_CONTROL, SERVER_ALL_ACCESS,
                                   SERVER_ACCESS_ENUMERATE | READ_CONTROL, SERVER_ALL_ACCESS};
  std::optional<ACCESS_MASK> granted = Grant(desired ? desired : SERVER_ACCESS_ENUMERATE, ServerAccess(), mapping);
  if (!granted) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // Only a handle with the administering right triggers the defaults, since a plain caller is not
  // expected to be able to write the keys.
  if (*granted & SERVER_ACCESS_ADMINISTER) EnsureDefaults();
  h.granted = *granted;
  // The heap copy is made after the last check, so a refusal above has nothing to free.
  return Register(new PrinterHandle(h));
}

HANDLE OpenNamedPrinter(const CString& name, LPPRINTER_DEFAULTS defaults) {
  std::optional<PrinterRecord> record = FindPrinter(name);
  if (!record) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return nullptr;
  }
  // Jobs pass through unchanged, so RAW is the one data type accepted, here as in StartDocPrinter
  // and CheckNewPrinter.
  if (defaults && defaults->pDatatype && CString(defaults->pDatatype).CompareNoCase("RAW") != 0) {
    SetLastError(ERROR_INVALID_DATATYPE);
    return nullptr;
  }
  // Without a stated access the handle is opened for printing. Passing 0 on to Grant would succeed
  // with no rights at all.
  ACCESS_MASK desired = defaults && defaults->DesiredAccess ? defaults->DesiredAccess : PRINTER_ACCESS_USE;
  std::optional<ACCESS_MASK> granted = Grant(desired, EffectivePrinterAccess(record->security), kPrinterMapping);
  if (!granted) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  auto* h = new PrinterHandle;
  h->kind = Kind::Printer;
  // The record's own spelling is kept, not the one the caller typed.
  h->printer = record->name;
  h->granted = *granted;
  return Register(h);
}

// ---- Win32-style buffers: structures at the front, texts and descriptors from the back

class Packer {
 public:
  Packer(LPBYTE buffer, DWORD size) : m_buffer(buffer), m_back(size) {}
  bool Measuring() const { return m_buffer == nullptr; }
  template <class T>
  T* Struct() {
    // Structures lie one after another from the front with no padding, so one buffer should hold
    // records of a single type, which the caller can read as an array.
    m_needed += sizeof(T);
    // While measuring, every request for a type gets the same scratch record: its members may be
    // written, but nothing may be read back from them.
    if (Measuring()) return &Scratch<T>();
    T* item = reinterpret_cast<T*>(m_buffer + m_front);
    m_front += sizeof(T);
    *item = T{};
    return item;
  }
  LPTSTR Text(const CString& text) {
    DWORD size = static_cast<DWORD>(text.GetLength()) + 1;
    m_needed += size;
    if (Measuring()) return nullptr;
    // Moves the back down by the text and its NUL: from 100, "RAW" takes 4 bytes and lies at 96.
    m_back -= size;
    std::memcpy(m_buffer + m_back, text.GetString(), size);
    return reinterpret_cast<LPTSTR>(m_buffer + m_back);
  }
  PSECURITY_DESCRIPTOR Blob(const std::string& bytes) {
    if (bytes.empty()) return nullptr;
    DWORD size = static_cast<DWORD>(bytes.size());
    // Up to 7 bytes can be lost to the alignment, so they are counted in advance. From a back of
    // 100, 21 bytes begin at 79, rounded down to 72: 28 bytes are used, just what was counted.
    m_needed += size + 7;
    if (Measuring()) return nullptr;
    m_back = (m_back - size) & ~7u;
    std::memcpy(m_buffer + m_back, bytes.data(), size);
    return m_buffer + m_back;
  }
  DWORD Needed() const { return m_needed; }

 private:
  template <class T>
  static T& Scratch() {
    // One record per type and thread, so threads that measure at the same time do not write to the
    // same one.
    static thread_local T scratch;
    return scratch;
  }
  LPBYTE m_buffer;
  DWORD m_front = 0;
  DWORD m_back;
  DWORD m_needed = 0;
};

// Measures, then fills when the buffer holds everything.
template <class Fill>
BOOL Pack(LPBYTE buffer, DWORD size, LPDWORD needed, Fill fill) {
  Packer measure(nullptr, 0);
  fill(measure);
  if (needed) *needed = measure.Needed();
  // A list with no entries needs 0 bytes and succeeds even without a buffer. The second run then
  // merely measures again.
  if (measure.Needed() > 0 && (!buffer || size < measure.Needed())) return Fail(ERROR_INSUFFICIENT_BUFFER);
  Packer packer(buffer, size);
  fill(packer);
  return TRUE;
}

// A missing environment means the machine's own, the only one there is here.
bool IsSpoolerEnvironment(LPCTSTR environment) {
  return !environment || !*environment || CString(environment).CompareNoCase(SPOOLER_ENVIRONMENT) == 0;
}

// The bytes of a multi-string up to its empty text, with the NUL that ends the list.
std::string MultiString(LPCTSTR list) {
  std::string bytes;
  // For a list of "a" and "b" this appends "a", NUL, "b", NUL, and the return adds the last NUL: 5
  // bytes. A null or empty list gives that single NUL.
  for (LPCTSTR at = list; at && *at; at += strlen(at) + 1) bytes.append(at, strlen(at) + 1);
  return bytes + '\0';
}

// info points at a record of the level (the first members of DRIVER_INFO_3 are those of level 2).
void FillDriver(Packer& p, DWORD level, DRIVER_INFO_3* info, const CString& name) {
  if (level == 1) {
    reinterpret_cast<DRIVER_INFO_1*>(info)->pName = p.Text(name);
    return;
  }
  CString key = CString(kDriversKey) + "\\" + name;
  // An entry without a version counts as 3, the version its key path is named for.
  info->cVersion = SpoolerStore::GetDword(key, "Version", 3);
  info->pName = p.Text(name);
  info->pEnvironment = p.Text(SPOOLER_ENVIRONMENT);
  info->pDriverPath = p.Text(SpoolerStore::GetString(key, "Driver"));
  info->pDataFile = p.Text(SpoolerStore::GetString(key, "Data File"));
  info->pConfigFile = p.Text(SpoolerStore::GetString(key, "Configuration File"));
  // A level 2 record ends here. Writing the members below would run into the next record of the
  // buffer.
  if (level == 2) return;
  info->pHelpFile = p.Text(SpoolerStore::GetString(key, "Help File"));
  DWORD type = 0;
  std::string files;
  SpoolerStore::GetValue(key, "Dependent Files", type, files);
  // Two NULs are added so that a missing value still reads as an empty list and one stored without
  // its end is closed. The bytes are thus never empty, and a filled record has a pointer here.
  info->pDependentFiles = reinterpret_cast<LPTSTR>(p.Blob(files + std::string(2, '\0')));
  info->pMonitorName = nullptr;
  info->pDefaultDataType = p.Text(SpoolerStore::GetString(key, "Datatype"));
}

// The spooler folder of the machine's environment under $TROVANEL_ROOT, created when missing.
BOOL SpoolerFolder(LPTSTR serverName, LPTSTR environment, DWORD level, const char* base, LPBYTE buffer, DWORD size,
                   LPDWORD needed) {
  if (!IsLocalServer(Text(serverName))) return Fail(ERROR_INVALID_NAME);
  if (level != 1) return Fail(ERROR_INVALID_LEVEL);
  if (!IsSpoolerEnvironment(environment)) return Fail(ERROR_INVALID_ENVIRONMENT);
  CString folder = TrovanelRootPath((CString(base) + "linux-x86-64").GetString());
  std::error_code ignored;
  // Happens even when the caller only asks for the length. An error is passed over: the path is
  // returned whether or not the folder could be made.
  std::filesystem::create_directories(folder.GetString(), ignored);
  DWORD length = static_cast<DWORD>(folder.GetLength()) + 1;
  // The length includes the NUL and is reported before the size check, so a first call without a
  // buffer learns it.
  if (needed) *needed = length;
  if (!buffer || size < length) return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(buffer, folder.GetString(), length);
  return TRUE;
}

void FillInfo2(Packer& p, PRINTER_INFO_2* info, const PrinterRecord& r, DWORD jobs) {
  info->pPrinterName = p.Text(r.name);
  info->pShareName = p.Text(r.share);
  info->pPortName = p.Text(r.port);
  info->pDriverName = p.Text(r.driver);
  info->pComment = p.Text(r.comment);
  info->pLocation = p.Text(r.location);
  info->pSepFile = p.Text(r.sepFile);
  info->pPrintProcessor = p.Text(r.printProcessor);
  info->pDatatype = p.Text(r.datatype);
  info->pParameters = p.Text(r.parameters);
  bool readable = (EffectivePrinterAccess(r.security) & READ_CONTROL) != 0;  // and so not damaged
  // Level 2 can be asked for without READ_CONTROL, so the descriptor is left null for a caller who
  // may not read it. The measuring run takes the same branch and counts no bytes for it.
  info->pSecurityDescriptor = readable ? p.Blob(r.security) : nullptr;
  info->Attributes = r.attributes;
  info->Priority = r.priority;
  info->DefaultPriority = r.defaultPriority;
  info->StartTime = r.startTime;
  info->UntilTime = r.untilTime;
  info->Status = r.status;
  info->cJobs = jobs;
}

// The descriptor made of the parts of update that are present, and of current's for the others.
std::string MergeSecurity(const std::string& current, PSECURITY_DESCRIPTOR update) {
  // A damaged current descriptor contributes nothing, and the result then has just what update
  // brings.
  PSECURITY_DESCRIPTOR old = IsValidStored(current) ? const_cast<char*>(current.data()) : nullptr;
  SECURITY_DESCRIPTOR merged;
  InitializeSecurityDescriptor(&merged, SECURITY_DESCRIPTOR_REVISION);
  PSID owner = nullptr, group = nullptr;
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  GetSecurityDescriptorOwner(update, &owner, &defaulted);
  if (!owner && old) GetSecurityDescriptorOwner(old, &owner, &defaulted);
  GetSecurityDescriptorGroup(update, &group, &defaulted);
  if (!group && old) GetSecurityDescriptorGroup(old, &group, &defaulted);
  GetSecurityDescriptorDacl(update, &present, &dacl, &defaulted);
  // The present flag decides, not the pointer: a null DACL that is marked present is a setting of
  // its own and replaces the old one.
  if (!present && old) GetSecurityDescriptorDacl(old, &present, &dacl, &defaulted);
  SetSecurityDescriptorOwner(&merged, owner, FALSE);
  SetSecurityDescriptorGroup(&merged, group, FALSE);
  SetSecurityDescriptorDacl(&merged, present, dacl, defaulted);
  return SelfRelative(&merged);
}

// Level 3 of SetPrinter. The rights depend on what the descriptor contains, so they are checked
// here and not when the handle is looked up.
BOOL SetPrinterSecurity(PrinterHandle* h, PSECURITY_DESCRIPTOR sd) {
  if (!sd || !IsValidSecurityDescriptor(sd)) return Fail(ERROR_INVALID_SECURITY_DESCR);
  PSID owner = nullptr;
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  GetSecurityDescriptorOwner(sd, &owner, &defaulted);
  GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted);
  // A new DACL takes WRITE_DAC and a new owner WRITE_OWNER; a descriptor with both takes both.
  ACCESS_MASK needed = (present ? WRITE_DAC : 0) | (owner ? WRITE_OWNER : 0);
  if ((h->granted & needed) != needed) return Fail(ERROR_ACCESS_DENIED);
  std::optional<PrinterRecord> record = FindPrinter(h->printer);
  if (!record) return Fail(ERROR_INVALID_PRINTER_NAME);
  record->security = MergeSecurity(record->security, sd);
  // For a monitor's printer this creates the stored entry, which hides the monitor's from then on.
  DWORD rc = SavePrinter(*record);
  return rc == ERROR_SUCCESS ? TRUE : Fail(rc);
}

// A port text whose every port a monitor has.
bool KnownPorts(const CString& ports) {
  if (ports.IsEmpty()) return false;
  int pos = 0;
  // Tokenize sets pos to -1 when asked for more after the last port, so that port is still
  // checked. In "A, B" the second piece is " B", and Trim takes off the blank.
  for (CString port = ports.Tokenize(",", pos); pos >= 0; port = ports.Tokenize(",", pos)) {
    CString stored;
    if (!FindPortMonitor(port.Trim(), stored)) return false;
  }
  return true;
}

// The backslash would split the key and the server part of a name; the comma marks the Xcv names
// in OpenPrinter and ends the name in the default printer's "Device" value.
bool ValidPrinterName(const CString& name) { return !name.IsEmpty() && name.GetLength() <= 220 && name.FindOneOf("\\,") < 0; }

// Level 2: the names, port, driver and texts of a stored printer; a new name renames it with its data.
BOOL SetPrinterInfo2(PrinterHandle* h, const PRINTER_INFO_2& info) {
  std::optional<PrinterRecord> record = FindPrinter(h->printer);
  if (!record) return Fail(ERROR_INVALID_PRINTER_NAME);
  PrinterRecord r = *record;
  CString name = info.pPrinterName ? Text(info.pPrinterName) : r.name;
  if (!ValidPrinterName(name)) return Fail(ERROR_INVALID_PRINTER_NAME);
  bool rename = name != r.name;
  // From "Laser" to "laser" the search would find the printer itself, so a change of case alone
  // skips it.
  if (rename && name.CompareNoCase(r.name) != 0 && FindPrinter(name)) return Fail(ERROR_PRINTER_ALREADY_EXISTS);
  // A monitor's printer keeps the name its monitor gives it; its other settings can be changed,
  // which stores it.
  if (rename && r.fromMonitor) return Fail(ERROR_NOT_SUPPORTED);
  if (info.pPortName) r.port = Text(info.pPortName);
  if (!KnownPorts(r.port)) return Fail(ERROR_UNKNOWN_PORT);
  // A driver the store does not have gives an empty name, refused by the next check. Without a new
  // name the present one stays unchecked, so a monitor's "CUPS" passes.
  if (info.pDriverName) r.driver = SpoolerStore::FindSubKey(kDriversKey, Text(info.pDriverName));
  if (r.driver.IsEmpty()) return Fail(ERROR_UNKNOWN_PRINTER_DRIVER);
  if (info.pShareName) r.share = Text(info.pShareName);
  if (info.pComment) r.comment = Text(info.pComment);
  if (info.pLocation) r.location = Text(info.pLocation);
  if (info.pSepFile) r.sepFile = Text(info.pSepFile);
  if (info.pParameters) r.parameters = Text(info.pParameters);
  // Attributes have no null to mean unchanged, so they are always replaced; a priority of 0 keeps
  // the old one.
  r.attributes = info.Attributes | PRINTER_ATTRIBUTE_LOCAL;
  r.priority = info.Priority ? info.Priority : r.priority;
  // Taken from record, whose name is still the old one; r gets the new name in the next line.
  CString oldKey = PrinterKey(SpoolerStore::FindSubKey("Printers", record->name));
  r.name = name;
  DWORD rc = ERROR_SUCCESS;
  if (rename && !record->fromMonitor) {
    CString temporary = "Renaming\\" + name;  // outside Printers, so a rename that only changes case works too
    // The whole key is copied and not just the record, so the data below it, such as
    // PrinterDriverData, moves too. SavePrinter then puts the new name and settings over the copy.
    rc = SpoolerStore::CopyKey(oldKey, temporary);
    if (rc == ERROR_SUCCESS) rc = SpoolerStore::DeleteKey(oldKey);
    if (rc == ERROR_SUCCESS) rc = SpoolerStore::CopyKey(temporary, PrinterKey(name));
    SpoolerStore::DeleteKey(temporary);
  }
  if (rc == ERROR_SUCCESS) rc = SavePrinter(r);
  if (rc != ERROR_SUCCESS) return Fail(rc);
  // This handle goes on under the new name, or its next call would look for the old one.
  h->printer = name;
  return TRUE;
}

// The validated parts of a new printer.
DWORD CheckNewPrinter(const PRINTER_INFO_2& info, PrinterRecord& r) {
  r.name = Text(info.pPrinterName);
  if (!ValidPrinterName(r.name)) return ERROR_INVALID_PRINTER_NAME;
  if (FindPrinter(r.name)) return ERROR_PRINTER_ALREADY_EXISTS;
  r.port = Text(info.pPortName);
  if (!KnownPorts(r.port)) return ERROR_UNKNOWN_PORT;
  r.driver = SpoolerStore::FindSubKey(kDriversKey, Text(info.pDriverName));
  if (r.driver.IsEmpty()) return ERROR_UNKNOWN_PRINTER_DRIVER;
  // A missing processor or data type means the only one there is; another one is an error and is
  // not replaced.
  r.printProcessor = info.pPrintProcessor ? Text(info.pPrintProcessor) : CString(kProcessor);
  if (r.printProcessor.CompareNoCase(kProcessor) != 0) return ERROR_UNKNOWN_PRINTPROCESSOR;
  r.datatype = info.pDatatype ? Text(info.pDatatype) : CString("RAW");
  if (r.datatype.CompareNoCase("RAW") != 0) return ERROR_INVALID_DATATYPE;
  if (info.pSecurityDescriptor && !IsValidSecurityDescriptor(info.pSecurityDescriptor)) {
    return ERROR_INVALID_SECURITY_DESCR;
  }
  // A descriptor with only a DACL keeps the default owner, as one with only an owner keeps the
  // default DACL.
  r.security = info.pSecurityDescriptor ? MergeSecurity(DefaultSecurity(), info.pSecurityDescriptor) : DefaultSecurity();
  r.share = Text(info.pShareName);
  r.comment = Text(info.pComment);
  r.location = Text(info.pLocation);
  r.sepFile = Text(info.pSepFile);
  r.parameters = Text(info.pParameters);
  r.attributes = info.Attributes | PRINTER_ATTRIBUTE_LOCAL;
  r.priority = info.Priority ? info.Priority : 1;
  r.defaultPriority = info.DefaultPriority;
  r.startTime = info.StartTime;
  r.untilTime = info.UntilTime;
  return ERROR_SUCCESS;
}

// ---- jobs

// Every user spools here, as on Windows: the folder is sticky and open to all (like /tmp), the job
// files are the spooling user's own (0600, created exclusively, so nothing in the folder is followed).
bool EnsureSpoolFolder() {
  CString folder = SpoolerJobs::Folder();
  if (!CreateFolderTree(folder, 0755)) return false;
  struct stat st{};
  // Only the owner of the folder may change its mode, so other users skip it. A new folder comes
  // with 0755 at most, and chmod, unlike creation, is not cut by the umask; without this step
  // other users could not add files.
  if (stat(folder, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 07777) != 01777) chmod(folder, 01777);
  return true;
}

// A new spool file of a new job id (unique among the jobs in the folder).
bool CreateSpoolFile(Document& doc) {
  // Starts between 1 and 90000, depending on time and process, and is counted up by the threads of
  // the process. Two processes may still meet on an id; creating the file settles that.
  static std::atomic<DWORD> next{static_cast<DWORD>((time(nullptr) ^ (getpid() << 8)) % 90000 + 1)};
  for (int tries = 0; tries < 1000; ++tries) {
    doc.id = next++ % 1000000;
    // The counter wraps at 1000000, and 0 is skipped because StartDocPrinter returns it for
    // failure.
    if (doc.id == 0) continue;
    doc.spoolPath = SpoolerJobs::SpoolPath(doc.id);
    // O_EXCL makes the creation itself claim the id: if the file exists, the loop goes on to the
    // next one.
    doc.fd = open(doc.spoolPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    struct stat st{};
    if (doc.fd >= 0 && fstat(doc.fd, &st) == 0) {
      doc.device = st.st_dev;
      doc.inode = st.st_ino;
      doc.writer = SpoolWriter(doc.fd);
      return true;
    }
    if (doc.fd >= 0) close(doc.fd);
    // Only a taken id is worth another try; a full disk or a missing right would fail the same way
    // for each id.
    if (errno != EEXIST) break;
  }
  SetLastErrorFromErrno();
  return false;
}

// Whether the document's spool file is still the one it made: a cancellation removes it, and a file of
// that name now may be someone else's.
bool StillSpooled(const Document& doc) {
  struct stat st{};
  return lstat(doc.spoolPath, &st) == 0 && st.st_dev == doc.device && st.st_ino == doc.inode;
}

// A cancellation removes the spool file: the open file has no name left. Cheaper than StillSpooled, as
// no path is looked up; while the document is written nothing else moves its file.
bool Cancelled(const Document& doc) {
  struct stat st{};
  return fstat(doc.fd, &st) != 0 || st.st_nlink == 0;
}

// Needs a document in the handle. The owner is the effective user, which SetJob compares to tell a
// user's own jobs.
HeldJob JobOf(const PrinterHandle* h, DWORD status) {
  HeldJob job;
  job.id = h->document->id;
  job.printer = h->printer;
  job.document = h->document->name;
  job.owner = geteuid();
  job.process = getpid();
  job.submitted = h->document->submitted;
  job.status = status;
  return job;
}

// Closes and removes what is left of a document, and does nothing without one, so ClosePrinter can
// always call it. EndDocPrinter also ends here, with the descriptor already closed.
void DiscardDocument(PrinterHandle* h) {
  if (!h->document) return;
  if (h->document->fd >= 0) close(h->document->fd);
  // After a cancellation the name may belong to another job by now, so neither that file nor the
  // record of that id is touched.
  if (StillSpooled(*h->document)) {
    unlink(h->document->spoolPath);
    SpoolerJobs::Forget(h->document->id);
  }
  h->document.reset();
}

// The monitor of the printer's (first) port, and that port as the monitor keeps it.
PortMonitor* PrinterMonitor(const PrinterRecord& record, CString& port) {
  // In a list such as "A,B" only A counts: it receives the jobs, and its queue is the one listed
  // and cancelled in.
  int pos = 0;
  return FindPortMonitor(record.port.Tokenize(",", pos).Trim(), port);
}

DWORD DeliverDocument(const PrinterHandle* h, const Document& doc) {
  SpoolJob job{doc.id, doc.name, doc.spoolPath};
  // A job printed to a file bypasses the printer's port, whatever monitor that has. A monitor
  // named "Local Port" must therefore be among the known ones.
  if (!doc.outputFile.IsEmpty()) return FindMonitor("Local Port")->Deliver(doc.outputFile, job);
  // Looked up at delivery, so a port changed while the document was written is already used.
  std::optional<PrinterRecord> record = FindPrinter(h->printer);
  if (!record) return ERROR_INVALID_PRINTER_NAME;
  CString port;
  PortMonitor* monitor = PrinterMonitor(*record, port);
  return monitor ? monitor->Deliver(port, job) : ERROR_UNKNOWN_PORT;
}

// A job of a printer's list: one the spooler holds, or one of its monitor's queue.
struct ListedJob {
  DWORD id = 0;
  CString document, user;
  DWORD status = 0;
  time_t submitted = 0;
  // Says who has the job: if set, heldJob is filled and SpoolerJobs can cancel it; otherwise the
  // port's monitor has to.
  bool held = false;
  HeldJob heldJob;
};

std::vector<ListedJob> PrinterJobs(const PrinterRecord& record, const std::vector<HeldJob>& held) {
  std::vector<ListedJob> jobs;
  for (const HeldJob& h : held) {
    // The list passed in may cover several printers: EnumPrinters reads the held jobs once and
    // passes them for each printer in turn.
    if (h.printer.CompareNoCase(record.name) != 0) continue;
    jobs.push_back({h.id, h.document, GetUserAccountName(h.owner), h.status, h.submitted, true, h});
  }
  CString port;
  if (PortMonitor* monitor = PrinterMonitor(record, port)) {
    for (const MonitorJob& m : monitor->Jobs(port)) {
      jobs.push_back({m.id, m.document, m.user, m.status, m.submitted, false, {}});
    }
  }
  return jobs;
}

// A level-1 listing of one name: the print processor or its data type.
BOOL ListOneName(const char* name, LPBYTE buffer, DWORD size, LPDWORD needed, LPDWORD returned) {
  if (!returned) return Fail(ERROR_INVALID_PARAMETER);
  *returned = 0;
  if (!Pack(buffer, size, needed, [&](Packer& p) { p.Struct<PRINTPROCESSOR_INFO_1>()->pName = p.Text(name); })) {
    return FALSE;
  }
  *returned = 1;
  return TRUE;
}

}  // namespace

// Tells three forms apart, trying the comma first. ",XcvMonitor Local Port" opens a monitor;
// \\localhost\Laser and "Laser" open a printer; a null or empty name, or the server alone, opens
// the server.
BOOL OpenPrinter(LPCTSTR printerName, HANDLE* printer, LPPRINTER_DEFAULTS defaults) {
  if (!printer) return Fail(ERROR_INVALID_PARAMETER);
  *printer = nullptr;
  CString name = Text(printerName);
  ACCESS_MASK desired = defaults ? defaults->DesiredAccess : 0;
  int comma = name.Find(',');
  if (comma >= 0) {
    if (!IsLocalServer(name.Left(comma))) return Fail(ERROR_INVALID_PRINTER_NAME);
    *printer = OpenXcv(name.Mid(comma + 1), desired);
    return *printer ? TRUE : FALSE;
  }
  if (name.Left(2) == "\\\\") {
    // The search starts behind the two leading backslashes. In \\localhost\Laser it finds position
    // 11, so the first 11 characters are the server and "Laser" remains.
    int slash = name.Find('\\', 2);
    if (!IsLocalServer(slash < 0 ? name : name.Left(slash))) return Fail(ERROR_INVALID_PRINTER_NAME);
    name = slash < 0 ? CString() : name.Mid(slash + 1);
  }
  if (name.IsEmpty()) {
    auto* h = new PrinterHandle;
    h->kind = Kind::Server;
    h->granted = ServerAccess();
    *printer = Register(h);
    return TRUE;
  }
  *printer = OpenNamedPrinter(name, defaults);
  return *printer ? TRUE : FALSE;
}

BOOL OpenPrinter2(LPCTSTR printerName, HANDLE* printer, LPPRINTER_DEFAULTS defaults, PRINTER_OPTIONS* options) {
  // The options are only checked for their size; the printer is opened as by OpenPrinter.
  if (options && options->cbSize < sizeof(PRINTER_OPTIONS)) return Fail(ERROR_INVALID_PARAMETER);
  return OpenPrinter(printerName, printer, defaults);
}

BOOL ClosePrinter(HANDLE printer) {
  PrinterHandle* h = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_handlesLock);
    // Removing the handle from the set under the lock decides between two closers: the second
    // finds nothing and never touches the object. The file work below runs without the lock.
    if (g_handles.erase(printer) == 0) return Fail(ERROR_INVALID_HANDLE);
    h = static_cast<PrinterHandle*>(static_cast<HandleObject*>(printer));
  }
  DiscardDocument(h);  // a document that was never ended is not printed
  delete h;
  return TRUE;
}

BOOL GetPrinter(HANDLE printer, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed) {
  if (level != 2 && level != 3) return Fail(ERROR_INVALID_LEVEL);
  // Level 3 is nothing but the descriptor, so it needs READ_CONTROL; level 2 is open to any
  // printer handle and leaves the descriptor out when it may not be read.
  PrinterHandle* h = LookupPrinter(printer, level == 3 ? READ_CONTROL : 0);
  if (!h) return FALSE;
  std::optional<PrinterRecord> record = FindPrinter(h->printer);
  if (!record) return Fail(ERROR_INVALID_PRINTER_NAME);
  if (level == 2) {
    // Counted before Pack, which runs its filling twice, so the queue is asked once.
    DWORD jobs = static_cast<DWORD>(PrinterJobs(*record, SpoolerJobs::Held(record->name)).size());
    return Pack(buffer, size, needed, [&](Packer& p) { FillInfo2(p, p.Struct<PRINTER_INFO_2>(), *record, jobs); });
  }
  if (!IsValidStored(record->security)) return Fail(ERROR_INVALID_SECURITY_DESCR);
  return Pack(buffer, size, needed, [&](Packer& p) {
    PRINTER_INFO_3* info = p.Struct<PRINTER_INFO_3>();
    info->pSecurityDescriptor = p.Blob(record->security);
  });
}

BOOL SetPrinter(HANDLE printer, DWORD level, LPBYTE buffer, DWORD command) {
  if (level != 2 && level != 3) return Fail(ERROR_INVALID_LEVEL);
  // Level 3 asks for no right yet: SetPrinterSecurity knows which ones the given parts need.
  PrinterHandle* h = LookupPrinter(printer, level == 2 ? PRINTER_ACCESS_ADMINISTER : 0);
  if (!h) return FALSE;
  if (command != 0 || !buffer) return Fail(ERROR_INVALID_PARAMETER);
  if (level == 2) return SetPrinterInfo2(h, *reinterpret_cast<PRINTER_INFO_2*>(buffer));
  return SetPrinterSecurity(h, reinterpret_cast<PRINTER_INFO_3*>(buffer)->pSecurityDescriptor);
}

HANDLE AddPrinter(LPTSTR serverName, DWORD level, LPBYTE buffer) {
  if (!IsLocalServer(Text(serverName))) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  if (level != 2 || !buffer) {
    SetLastError(level != 2 ? ERROR_INVALID_LEVEL : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!CallerIsAdministrator()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  PrinterRecord record;
  DWORD rc = CheckNewPrinter(*reinterpret_cast<PRINTER_INFO_2*>(buffer), record);
  if (rc == ERROR_SUCCESS) {
    EnsureDefaults();
    rc = SavePrinter(record);
    // CheckNewPrinter found no printer of this name, so the key removed here is the one just
    // begun.
    if (rc != ERROR_SUCCESS) SpoolerStore::DeleteKey(PrinterKey(record.name));  // no half-written printer
  }
  if (rc != ERROR_SUCCESS) {
    SetLastError(rc);
    return nullptr;
  }
  auto* h = new PrinterHandle;
  h->kind = Kind::Printer;
  h->printer = record.name;
  // Whoever adds the printer gets full access through this handle, even if the descriptor given
  // for it allows less.
  h->granted = PRINTER_ALL_ACCESS;
  return Register(h);
}

BOOL DeletePrinter(HANDLE printer) {
  PrinterHandle* h = LookupPrinter(printer, DELETE);
  if (!h) return FALSE;
  CString stored = SpoolerStore::FindSubKey("Printers", h->printer);
  // A monitor's printer has no key to delete, and that is told apart from a printer that does not
  // exist. Deleting a stored one that hid a monitor's makes the monitor's visible again.
  if (stored.IsEmpty()) return Fail(FindPrinter(h->printer) ? ERROR_NOT_SUPPORTED : ERROR_INVALID_PRINTER_NAME);
  DWORD rc = SpoolerStore::DeleteKey(PrinterKey(stored));
  return rc == ERROR_SUCCESS ? TRUE : Fail(rc);
}

BOOL EnumPrinters(DWORD flags, LPTSTR name, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed,
                  LPDWORD returned) {
  if (level != 2) return Fail(ERROR_INVALID_LEVEL);
  if (!returned) return Fail(ERROR_INVALID_PARAMETER);
  *returned = 0;
  if (name && *name && !IsLocalServer(name)) return Fail(ERROR_INVALID_NAME);
  std::vector<PrinterRecord> printers;
  if (flags & (PRINTER_ENUM_LOCAL | PRINTER_ENUM_NAME)) {
    for (PrinterRecord& r : AllPrinters()) {
      // The shared flag only narrows the list: without the local or the name flag the call
      // succeeds with no printers.
      if (!(flags & PRINTER_ENUM_SHARED) || (r.attributes & PRINTER_ATTRIBUTE_SHARED)) printers.push_back(r);
    }
  }
  std::vector<HeldJob> held = SpoolerJobs::Held(CString());
  std::vector<DWORD> jobs;
  for (const PrinterRecord& r : printers) jobs.push_back(static_cast<DWORD>(PrinterJobs(r, held).size()));
  if (!Pack(buffer, size, needed, [&](Packer& p) {
        // Every structure first, then the data of each.
        std::vector<PRINTER_INFO_2*> infos;
        for (size_t i = 0; i < printers.size(); ++i) infos.push_back(p.Struct<PRINTER_INFO_2>());
        // The records had to be taken in an unbroken row, as the caller reads them as an array;
        // their texts go to the other end of the buffer.
        for (size_t i = 0; i < printers.size(); ++i) FillInfo2(p, infos[i], printers[i], jobs[i]);
      })) {
    return FALSE;
  }
  *returned = static_cast<DWORD>(printers.size());
  return TRUE;
}

BOOL AddPrinterDriver(LPTSTR serverName, DWORD level, LPBYTE buffer) {
  if (!IsLocalServer(Text(serverName))) return Fail(ERROR_INVALID_NAME);
  if (level != 2 && level != 3) return Fail(ERROR_INVALID_LEVEL);
  if (!buffer) return Fail(ERROR_INVALID_PARAMETER);
  if (!CallerIsAdministrator()) return Fail(ERROR_ACCESS_DENIED);
  // DRIVER_INFO_3 begins with the members of DRIVER_INFO_2.
  const DRIVER_INFO_3& info = *reinterpret_cast<DRIVER_INFO_3*>(buffer);
  CString name = Text(info.pName);
  // A backslash would put the driver into a deeper key, where listing the drivers would not show
  // it by its name.
  if (name.IsEmpty() || name.Find('\\') >= 0) return Fail(ERROR_INVALID_PARAMETER);
  if (!IsSpoolerEnvironment(info.pEnvironment)) return Fail(ERROR_INVALID_ENVIRONMENT);
  EnsureDefaults();
  CString key = CString(kDriversKey) + "\\" + name;
  DWORD rc = SpoolerStore::SetDword(key, "Version", info.cVersion);
  if (rc == ERROR_SUCCESS) rc = SpoolerStore::SetString(key, "Driver", Text(info.pDriverPath));
  if (rc == ERROR_SUCCESS) rc = SpoolerStore::SetString(key, "Data File", Text(info.pDataFile));
  if (rc == ERROR_SUCCESS) rc = SpoolerStore::SetString(key, "Configuration File", Text(info.pConfigFile));
  // At level 2 the caller's record ends before these members, so they must not even be read.
  if (rc == ERROR_SUCCESS && level == 3) {
    rc = SpoolerStore::SetString(key, "Help File", Text(info.pHelpFile));
    if (rc == ERROR_SUCCESS) rc = SpoolerStore::SetValue(key, "Dependent Files", REG_MULTI_SZ, MultiString(info.pDependentFiles));
    if (rc == ERROR_SUCCESS) rc = SpoolerStore::SetString(key, "Datatype", Text(info.pDefaultDataType));
  }
  return rc == ERROR_SUCCESS ? TRUE : Fail(rc);
}

BOOL AddPrinterDriverEx(LPTSTR serverName, DWORD level, LPBYTE buffer, DWORD) {
  return AddPrinterDriver(serverName, level, buffer);
}

BOOL EnumPrinterDrivers(LPTSTR serverName, LPTSTR environment, DWORD level, LPBYTE buffer, DWORD size,
                        LPDWORD needed, LPDWORD returned) {
  if (!IsLocalServer(Text(serverName))) return Fail(ERROR_INVALID_NAME);
  if (level < 1 || level > 3) return Fail(ERROR_INVALID_LEVEL);
  if (!returned) return Fail(ERROR_INVALID_PARAMETER);
  if (!IsSpoolerEnvironment(environment)) return Fail(ERROR_INVALID_ENVIRONMENT);
  CStringArray names = SpoolerStore::SubKeys(kDriversKey);
  *returned = 0;
  if (!Pack(buffer, size, needed, [&](Packer& p) {
        std::vector<DRIVER_INFO_3*> infos;
        for (int i = 0; i < names.GetSize(); ++i) {
          // The three records differ in size, so the one taken has to match the level; the common
          // pointer type is only for the vector, and FillDriver keeps to the members of the level.
          infos.push_back(level == 1   ? reinterpret_cast<DRIVER_INFO_3*>(p.Struct<DRIVER_INFO_1>())
                          : level == 2 ? reinterpret_cast<DRIVER_INFO_3*>(p.Struct<DRIVER_INFO_2>())
                                       : p.Struct<DRIVER_INFO_3>());
        }
        for (int i = 0; i < names.GetSize(); ++i) FillDriver(p, level, infos[static_cast<size_t>(i)], names[i]);
      })) {
    return FALSE;
  }
  *returned = static_cast<DWORD>(names.GetSize());
  return TRUE;
}

BOOL DeletePrinterDriver(LPTSTR serverName, LPTSTR environment, LPTSTR driverName) {
  if (!IsLocalServer(Text(serverName))) return Fail(ERROR_INVALID_NAME);
  if (!IsSpoolerEnvironment(environment)) return Fail(ERROR_INVALID_ENVIRONMENT);
  if (!CallerIsAdministrator()) return Fail(ERROR_ACCESS_DENIED);
  CString stored = SpoolerStore::FindSubKey(kDriversKey, Text(driverName));
  if (stored.IsEmpty()) return Fail(ERROR_UNKNOWN_PRINTER_DRIVER);
  // Monitors' printers count too: a driver stored as "CUPS" cannot be deleted while one of them is
  // listed.
  for (const PrinterRecord& printer : AllPrinters()) {
    if (printer.driver.CompareNoCase(stored) == 0) return Fail(ERROR_PRINTER_DRIVER_IN_USE);
  }
  DWORD rc = SpoolerStore::DeleteKey(CString(kDriversKey) + "\\" + stored);
  return rc == ERROR_SUCCESS ? TRUE : Fail(rc);
}

BOOL GetPrinterDriverDirectory(LPTSTR serverName, LPTSTR environment, DWORD level, LPBYTE buffer, DWORD size,
                               LPDWORD needed) {
  return SpoolerFolder(serverName, environment, level, "var/lib/trovanel/spool/drivers/", buffer, size, needed);
}

BOOL GetPrintProcessorDirectory(LPTSTR serverName, LPTSTR environment, DWORD level, LPBYTE buffer, DWORD size,
                                LPDWORD needed) {
  return SpoolerFolder(serverName, environment, level, "var/lib/trovanel/spool/prtprocs/", buffer, size, needed);
}

BOOL EnumPrintProcessors(LPTSTR serverName, LPTSTR environment, DWORD level, LPBYTE buffer, DWORD size,
                         LPDWORD needed, LPDWORD returned) {
  if (!IsLocalServer(Text(serverName))) return Fail(ERROR_INVALID_NAME);
  if (level != 1) return Fail(ERROR_INVALID_LEVEL);
  if (!IsSpoolerEnvironment(environment)) return Fail(ERROR_INVALID_ENVIRONMENT);
  return ListOneName(kProcessor, buffer, size, needed, returned);
}

BOOL EnumPrintProcessorDatatypes(LPTSTR serverName, LPTSTR printProcessorName, DWORD level, LPBYTE buffer,
                                 DWORD size, LPDWORD needed, LPDWORD returned) {
  if (!IsLocalServer(Text(serverName))) return Fail(ERROR_INVALID_NAME);
  if (level != 1) return Fail(ERROR_INVALID_LEVEL);
  if (Text(printProcessorName).CompareNoCase(kProcessor) != 0) return Fail(ERROR_UNKNOWN_PRINTPROCESSOR);
  return ListOneName("RAW", buffer, size, needed, returned);
}

BOOL AddMonitor(LPTSTR serverName, DWORD level, LPBYTE monitors) {
  if (!IsLocalServer(Text(serverName))) return Fail(ERROR_INVALID_NAME);
  if (level != 2) return Fail(ERROR_INVALID_LEVEL);
  if (!monitors) return Fail(ERROR_INVALID_PARAMETER);
  if (!CallerIsAdministrator()) return Fail(ERROR_ACCESS_DENIED);
  const MONITOR_INFO_2& info = *reinterpret_cast<MONITOR_INFO_2*>(monitors);
  if (!IsSpoolerEnvironment(info.pEnvironment)) return Fail(ERROR_INVALID_ENVIRONMENT);
  PortMonitor* monitor = FindMonitor(Text(info.pName));
  // The monitors are built in, so installing one means recording it: a name that is not among them
  // cannot be added, and the DLL name is just stored.
  if (!monitor) return Fail(ERROR_MOD_NOT_FOUND);
  CString key = CString("Monitors\\") + monitor->Name();
  // A recorded driver is what marks a monitor as installed. EnsureDefaults must not be called
  // before this test, as it would record this monitor itself.
  if (!SpoolerStore::GetString(key, "Driver").IsEmpty()) return Fail(ERROR_PRINT_MONITOR_ALREADY_INSTALLED);
  CString file = Text(info.pDLLName);
  DWORD rc = SpoolerStore::SetString(key, "Driver", file.IsEmpty() ? CString(monitor->DllName()) : file);
  return rc == ERROR_SUCCESS ? TRUE : Fail(rc);
}

BOOL DeleteMonitor(LPTSTR serverName, LPTSTR environment, LPTSTR monitorName) {
  if (!IsLocalServer(Text(serverName))) return Fail(ERROR_INVALID_NAME);
  if (!IsSpoolerEnvironment(environment)) return Fail(ERROR_INVALID_ENVIRONMENT);
  if (!CallerIsAdministrator()) return Fail(ERROR_ACCESS_DENIED);
  PortMonitor* monitor = FindMonitor(Text(monitorName));
  CString key = monitor ? CString("Monitors\\") + monitor->Name() : CString();
  if (!monitor || !SpoolerStore::KeyExists(key)) return Fail(ERROR_UNKNOWN_PRINT_MONITOR);
  for (const PrinterRecord& printer : AllPrinters()) {
    CString port;
    // Only the first port of a printer is considered, the one its jobs go to.
    if (PrinterMonitor(printer, port) == monitor) return Fail(ERROR_PRINT_MONITOR_IN_USE);
  }
  DWORD rc = SpoolerStore::DeleteKey(key);
  return rc == ERROR_SUCCESS ? TRUE : Fail(rc);
}

BOOL SetDefaultPrinter(LPCTSTR printerName) {
  std::optional<PrinterRecord> record = FindPrinter(Text(printerName));
  if (!record) return Fail(ERROR_INVALID_PRINTER_NAME);
  HKEY key = nullptr;
  LONG rc = RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows", 0, nullptr, 0,
                           KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) return Fail(static_cast<DWORD>(rc));
  // The printer's own spelling goes in, followed by the fixed part: "Laser,winspool" has 14
  // characters and is stored with its NUL as 15 bytes.
  CString device = record->name + ",winspool";
  rc = RegSetValueEx(key, "Device", 0, REG_SZ, reinterpret_cast<const BYTE*>(device.GetString()),
                     static_cast<DWORD>(device.GetLength() + 1));
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? TRUE : Fail(static_cast<DWORD>(rc));
}

DWORD SetPrinterData(HANDLE printer, LPTSTR valueName, DWORD type, LPBYTE data, DWORD size) {
  PrinterHandle* h = LookupPrinter(printer, PRINTER_ACCESS_ADMINISTER);
  if (!h) return GetLastError();
  if (!valueName || (!data && size)) return ERROR_INVALID_PARAMETER;
  std::optional<PrinterRecord> record = FindPrinter(h->printer);
  if (!record) return ERROR_INVALID_PRINTER_NAME;
  // The data lies under the printer's key, so a monitor's printer is stored first; otherwise the
  // key would hold data but no printer settings.
  if (record->fromMonitor) {
    DWORD rc = SavePrinter(*record);
    if (rc != ERROR_SUCCESS) return rc;
  }
  return SpoolerStore::SetValue(PrinterKey(record->name) + "\\PrinterDriverData", valueName, type,
                                std::string(reinterpret_cast<const char*>(data), size));
}

DWORD GetPrinterData(HANDLE printer, LPTSTR valueName, LPDWORD type, LPBYTE data, DWORD size, LPDWORD needed) {
  PrinterHandle* h = LookupPrinter(printer, 0);
  if (!h) return GetLastError();
  if (!valueName || !needed) return ERROR_INVALID_PARAMETER;
  CString stored = SpoolerStore::FindSubKey("Printers", h->printer);
  DWORD valueType = REG_NONE;
  std::string bytes;
  // A monitor's printer that was never stored has no data, which reads like a missing value.
  if (stored.IsEmpty() ||
      !SpoolerStore::GetValue(PrinterKey(stored) + "\\PrinterDriverData", valueName, valueType, bytes)) {
    return ERROR_FILE_NOT_FOUND;
  }
  if (type) *type = valueType;
  *needed = static_cast<DWORD>(bytes.size());
  // The type and the size are already set, so a call without a buffer learns both. It gets
  // ERROR_MORE_DATA even for an empty value.
  if (!data || size < bytes.size()) return ERROR_MORE_DATA;
  std::memcpy(data, bytes.data(), bytes.size());
  return ERROR_SUCCESS;
}

// Returns the job id, or 0 with the last error set. The spool file comes first, as it fixes the id
// the record is filed under.
DWORD StartDocPrinter(HANDLE printer, DWORD level, LPBYTE docInfo) {
  PrinterHandle* h = LookupPrinter(printer, PRINTER_ACCESS_USE);
  if (!h) return 0;
  if (level != 1 || !docInfo) {
    SetLastError(level != 1 ? ERROR_INVALID_LEVEL : ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (h->document) {
    SetLastError(ERROR_INVALID_PRINTER_STATE);
    return 0;
  }
  const DOC_INFO_1& info = *reinterpret_cast<DOC_INFO_1*>(docInfo);
  if (info.pDatatype && *info.pDatatype && CString(info.pDatatype).CompareNoCase("RAW") != 0) {
    SetLastError(ERROR_INVALID_DATATYPE);
    return 0;
  }
  Document doc;
  doc.name = Text(info.pDocName);
  doc.outputFile = Text(info.pOutputFile);
  // A relative path would depend on the working folder of the process, so only an absolute one is
  // taken.
  if (!doc.outputFile.IsEmpty() && doc.outputFile.Left(1) != "/") {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  if (!EnsureSpoolFolder() || !CreateSpoolFile(doc)) return 0;
  doc.submitted = time(nullptr);
  // JobOf reads the document from the handle, so it must be there before the record is made. From
  // here on a failure is cleaned up by DiscardDocument.
  h->document = doc;
  DWORD rc = SpoolerJobs::Record(JobOf(h, JOB_STATUS_SPOOLING));
  if (rc != ERROR_SUCCESS) {
    DiscardDocument(h);
    SetLastError(rc);
    return 0;
  }
  return doc.id;
}

BOOL WritePrinter(HANDLE printer, LPVOID buffer, DWORD size, LPDWORD written) {
  // No right is asked for here: a document exists only if StartDocPrinter found the right to
  // print.
  PrinterHandle* h = LookupPrinter(printer, 0);
  if (!h) return FALSE;
  if (!written || (!buffer && size)) return Fail(ERROR_INVALID_PARAMETER);
  *written = 0;
  if (!h->document) return Fail(ERROR_SPL_NO_STARTDOC);
  // Checked at every write, so a program that prints a long document hears of a cancellation
  // before its end.
  if (Cancelled(*h->document)) return Fail(ERROR_PRINT_CANCELLED);
  DWORD rc = h->document->writer.Write(static_cast<const char*>(buffer), size, written);
  return rc == ERROR_SUCCESS ? TRUE : Fail(rc);
}

BOOL ReadPrinter(HANDLE printer, LPVOID buffer, DWORD size, LPDWORD read) {
  if (!LookupPrinter(printer, 0)) return FALSE;
  if (!read || (!buffer && size)) return Fail(ERROR_INVALID_PARAMETER);
  *read = 0;
  return TRUE;
}

// Flushes, closes, checks for a cancellation, records the job as printing and delivers it, in that
// order; a failed step skips the later ones. The document is discarded in either case, so the
// handle can start another one.
BOOL EndDocPrinter(HANDLE printer) {
  PrinterHandle* h = LookupPrinter(printer, 0);
  if (!h) return FALSE;
  if (!h->document) return Fail(ERROR_SPL_NO_STARTDOC);
  // Must come before the close, since the gathered bytes still need the descriptor, and before the
  // copy, which then has an empty buffer.
  DWORD flushed = h->document->writer.Flush();
  Document doc = *h->document;
  bool closed = close(doc.fd) == 0;
  // The copy has closed the descriptor. Without this mark DiscardDocument would close the number
  // again, which may belong to another file by then.
  h->document->fd = -1;
  // Closing can report a write that failed late, so its error counts, and it comes before the one
  // from the flush.
  DWORD rc = closed ? flushed : Win32ErrorFromErrno(errno);
  bool cancelled = closed && !StillSpooled(doc);
  // A cancelled job reports that, even if the flush failed as well.
  if (cancelled) rc = ERROR_PRINT_CANCELLED;
  if (rc == ERROR_SUCCESS) rc = SpoolerJobs::Record(JobOf(h, JOB_STATUS_PRINTING));
  if (rc == ERROR_SUCCESS) rc = DeliverDocument(h, doc);
  DiscardDocument(h);
  if (!cancelled) SpoolerJobs::Forget(doc.id);  // also when a monitor took the spool file away
  return rc == ERROR_SUCCESS ? TRUE : Fail(rc);
}

BOOL EnumJobs(HANDLE printer, DWORD firstJob, DWORD count, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed,
              LPDWORD returned) {
  if (level != 1 && level != 3) return Fail(ERROR_INVALID_LEVEL);
  if (!returned) return Fail(ERROR_INVALID_PARAMETER);
  *returned = 0;
  PrinterHandle* h = LookupPrinter(printer, 0);
  if (!h) return FALSE;
  std::optional<PrinterRecord> record = FindPrinter(h->printer);
  if (!record) return Fail(ERROR_INVALID_PRINTER_NAME);
  std::vector<ListedJob> all = PrinterJobs(*record, SpoolerJobs::Held(record->name));
  std::vector<ListedJob> jobs;
  // With 4 jobs, a firstJob of 2 and a count of 3, the jobs at 2 and 3 are taken and get the
  // positions 3 and 4. A firstJob past the end gives an empty list.
  for (size_t i = firstJob; i < all.size() && jobs.size() < count; ++i) jobs.push_back(all[i]);
  CString machine = GetLocalDomainName();
  if (!Pack(buffer, size, needed, [&](Packer& p) {
        if (level == 3) {
          for (size_t i = 0; i < jobs.size(); ++i) {
            JOB_INFO_3* info = p.Struct<JOB_INFO_3>();
            info->JobId = jobs[i].id;
            // The chain covers the jobs returned, so the last one has 0 even if the queue goes on.
            info->NextJobId = i + 1 < jobs.size() ? jobs[i + 1].id : 0;
          }
          return;
        }
        std::vector<JOB_INFO_1*> infos;
        for (size_t i = 0; i < jobs.size(); ++i) infos.push_back(p.Struct<JOB_INFO_1>());
        for (size_t i = 0; i < jobs.size(); ++i) {
          JOB_INFO_1* info = infos[i];
          info->JobId = jobs[i].id;
          info->pPrinterName = p.Text(record->name);
          info->pMachineName = p.Text(machine);
          info->pUserName = p.Text(jobs[i].user);
          info->pDocument = p.Text(jobs[i].document);
          info->pDatatype = p.Text("RAW");
          info->Status = jobs[i].status;
          info->Priority = 1;
          info->Position = static_cast<DWORD>(firstJob + i + 1);
          tm parts{};
          // The time is split up in UTC, not in local time.
          gmtime_r(&jobs[i].submitted, &parts);
          FillSystemTime(parts, 0, &info->Submitted);
        }
      })) {
    return FALSE;
  }
  *returned = static_cast<DWORD>(jobs.size());
  return TRUE;
}

BOOL SetJob(HANDLE printer, DWORD jobId, DWORD level, LPBYTE job, DWORD command) {
  PrinterHandle* h = LookupPrinter(printer, 0);
  if (!h) return FALSE;
  // Only commands are supported, so a level other than 0 or a job record is refused.
  if (level != 0 || job) return Fail(ERROR_INVALID_LEVEL);
  std::optional<PrinterRecord> record = FindPrinter(h->printer);
  if (!record) return Fail(ERROR_INVALID_PRINTER_NAME);
  std::vector<ListedJob> jobs = PrinterJobs(*record, SpoolerJobs::Held(record->name));
  // Held jobs come first in the list, so one of them wins if a monitor's job has the same id.
  auto found = std::find_if(jobs.begin(), jobs.end(), [&](const ListedJob& j) { return j.id == jobId; });
  if (found == jobs.end()) return Fail(ERROR_INVALID_PARAMETER);
  // Accepted without effect once the job is known to exist.
  if (command == JOB_CONTROL_SENT_TO_PRINTER || command == JOB_CONTROL_LAST_PAGE_EJECTED) return TRUE;
  if (command != JOB_CONTROL_CANCEL && command != JOB_CONTROL_DELETE) return Fail(ERROR_NOT_SUPPORTED);
  // Users may cancel their own jobs while the spooler holds them. Another user's job, or one
  // already in a monitor's queue, takes the administering right.
  bool own = found->held && found->heldJob.owner == geteuid();
  if (!own && (h->granted & PRINTER_ACCESS_ADMINISTER) == 0) return Fail(ERROR_ACCESS_DENIED);
  DWORD rc = ERROR_SUCCESS;
  if (found->held) {
    rc = SpoolerJobs::Cancel(found->heldJob);
  } else {
    CString port;
    PortMonitor* monitor = PrinterMonitor(*record, port);
    rc = monitor ? monitor->CancelJob(port, jobId) : ERROR_INVALID_PARAMETER;
  }
  return rc == ERROR_SUCCESS ? TRUE : Fail(rc);
}

BOOL EnumPorts(LPTSTR serverName, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed, LPDWORD returned) {
  if (!IsLocalServer(Text(serverName))) return Fail(ERROR_INVALID_NAME);
  if (level != 1 && level != 2) return Fail(ERROR_INVALID_LEVEL);
  if (!returned) return Fail(ERROR_INVALID_PARAMETER);
  std::vector<std::pair<CString, PortMonitor*>> ports;
  // Collected before Pack, so both of its runs see the same ports even if one comes or goes
  // meanwhile.
  for (PortMonitor* monitor : PortMonitors()) {
    for (const CString& port : monitor->Ports()) ports.emplace_back(port, monitor);
  }
  *returned = 0;
  if (!Pack(buffer, size, needed, [&](Packer& p) {
        if (level == 1) {
          std::vector<PORT_INFO_1*> infos;
          for (size_t i = 0; i < ports.size(); ++i) infos.push_back(p.Struct<PORT_INFO_1>());
          for (size_t i = 0; i < ports.size(); ++i) infos[i]->pName = p.Text(ports[i].first);
          return;
        }
        std::vector<PORT_INFO_2*> infos;
        for (size_t i = 0; i < ports.size(); ++i) infos.push_back(p.Struct<PORT_INFO_2>());
        for (size_t i = 0; i < ports.size(); ++i) {
          infos[i]->pPortName = p.Text(ports[i].first);
          infos[i]->pMonitorName = p.Text(ports[i].second->Name());
          infos[i]->pDescription = p.Text(ports[i].second->PortDescription());
          infos[i]->fPortType = ports[i].second->PortType();
        }
      })) {
    return FALSE;
  }
  *returned = static_cast<DWORD>(ports.size());
  return TRUE;
}

BOOL EnumMonitors(LPTSTR serverName, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed, LPDWORD returned) {
  if (!IsLocalServer(Text(serverName))) return Fail(ERROR_INVALID_NAME);
  if (level != 1 && level != 2) return Fail(ERROR_INVALID_LEVEL);
  if (!returned) return Fail(ERROR_INVALID_PARAMETER);
  const std::vector<PortMonitor*>& monitors = PortMonitors();
  *returned = 0;
  if (!Pack(buffer, size, needed, [&](Packer& p) {
        if (level == 1) {
          std::vector<MONITOR_INFO_1*> infos;
          for (size_t i = 0; i < monitors.size(); ++i) infos.push_back(p.Struct<MONITOR_INFO_1>());
          for (size_t i = 0; i < monitors.size(); ++i) infos[i]->pName = p.Text(monitors[i]->Name());
          return;
        }
        std::vector<MONITOR_INFO_2*> infos;
        for (size_t i = 0; i < monitors.size(); ++i) infos.push_back(p.Struct<MONITOR_INFO_2>());
        // Each monitor is reported with the one environment, and with its built-in DLL name, not
        // the one AddMonitor may have stored.
        for (size_t i = 0; i < monitors.size(); ++i) {
          infos[i]->pName = p.Text(monitors[i]->Name());
          infos[i]->pEnvironment = p.Text(SPOOLER_ENVIRONMENT);
          infos[i]->pDLLName = p.Text(monitors[i]->DllName());
        }
      })) {
    return FALSE;
  }
  *returned = static_cast<DWORD>(monitors.size());
  return TRUE;
}

BOOL AddPort(LPTSTR serverName, HWND, LPTSTR monitorName) {
  if (!IsLocalServer(Text(serverName))) return Fail(ERROR_INVALID_NAME);
  if (!CallerIsAdministrator()) return Fail(ERROR_ACCESS_DENIED);
  PortMonitor* monitor = FindMonitor(Text(monitorName));
  if (!monitor) return Fail(ERROR_UNKNOWN_PRINT_MONITOR);
  EnsureDefaults();
  CString name;
  // The monitor chooses the port and fills in its name, which this call has no way to return.
  DWORD rc = monitor->AddPort(name);
  return rc == ERROR_SUCCESS ? TRUE : Fail(rc);
}

BOOL DeletePort(LPTSTR serverName, HWND, LPTSTR portName) {
  if (!IsLocalServer(Text(serverName))) return Fail(ERROR_INVALID_NAME);
  if (!CallerIsAdministrator()) return Fail(ERROR_ACCESS_DENIED);
  CString stored;
  // Gives the monitor and, in stored, the port as that monitor keeps it; the deletion uses that
  // name and not the caller's.
  PortMonitor* monitor = FindPortMonitor(Text(portName), stored);
  if (!monitor) return Fail(ERROR_UNKNOWN_PORT);
  DWORD rc = monitor->DeletePort(stored);
  return rc == ERROR_SUCCESS ? TRUE : Fail(rc);
}

// TRUE only says that the request reached the monitor; whether it worked is in status, so a caller
// has to look at both.
BOOL XcvData(HANDLE xcv, LPCTSTR dataName, LPBYTE input, DWORD inputSize, LPBYTE output, DWORD outputSize,
             LPDWORD outputNeeded, LPDWORD status) {
  PrinterHandle* h = Lookup(xcv, Kind::Xcv);
  if (!h) return FALSE;
  if (!dataName || !status) return Fail(ERROR_INVALID_PARAMETER);
  // Cleared first, so a monitor that leaves it alone reports 0 and not an old value.
  if (outputNeeded) *outputNeeded = 0;
  *status = h->monitor->Xcv(h->xcvPort, dataName, input, inputSize, output, outputSize, outputNeeded,
                            (h->granted & SERVER_ACCESS_ADMINISTER) != 0);
  return TRUE;
}

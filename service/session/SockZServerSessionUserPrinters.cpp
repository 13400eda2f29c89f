// The per-user printers family: creating a printer of the user's device with its port (60) when a
// session starts, removing a user's printers with their port (61) or one printer (62) when it ends.
//
// Safe forms: a parameters file is imported only from the work folder; user and printer names that
// go into a saved file's name lose their separators, ".." and control characters; a printer name is
// never the store's placeholder text (the default format is used then); a printer whose rights cannot
// be set is deleted again by the product layer, so creation fails rather than leave a printer open to all.
// A peer that is neither an administrator nor a print peer creates on a port named for its account only,
// imports only its own parameters file, and removes and saves only what was made for its own account
// (MayRemovePrinters).
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/base/Printer.h"
#include "commonlibcpp/base/SystemUtils.h"
#include "platform/Registry.h"
#include "platform/SystemTime.h"
#include "platform/WinError.h"
#include "productcommon/common/PortConfig.h"
#include "productcommon/common/PrinterConfig.h"
#include "productcommon/common/RegPrinterParameters.h"
#include "productcommon/common/TrovanelCommon.h"
#include "productcommon/settings/SettingDefaults.h"
#include "productcommon/settings/Settings.h"
#include "service/session/SockZServerSession.h"

namespace {

// Value names under this key are client driver names and their data are the drivers to install
// instead. A value named "*" gives the substitution driver. MapDriverName reads both.
constexpr const char* kDriverMappingKey = "Software\\Brevok\\Trovanel\\TrovanelSvc\\TrovanelDriverMapping";
constexpr const char* kPlaceholderFormat = "[Set in GetDefaultAutoCreatedPrinterNameFormat]";
constexpr DWORD kStandardTCPIPPort = 9400;
// ChooseUserPort tests this type only after the shared, pre-created and standard TCP/IP settings,
// so with one of those on, type 7 does not lead to a channel port.
constexpr int kPortTypeChannel = 7;
// Bounds the scan of the mapping key: values at index 200 and above are ignored.
constexpr DWORD kMaxMappings = 200;

// The member initialisers read the settings each time an object is made, so a changed setting
// takes effect at the next request. Removal therefore goes by the settings in force when it runs,
// not by those the port was created under. The code tests the members in the order shared,
// preCreated, standardTCPIP, and the first one set wins.
struct PortOptions {
  BOOL shared = RegGetHKLMTrovanelSvcUseSharedPort();
  BOOL preCreated = RegGetHKLMTrovanelSvcUsePortDAlreadyCreated();
  BOOL standardTCPIP = RegGetHKLMTrovanelSvcUseStandardTCPIPPort();
  // Matters only for the pre-created port, where it is handed on to SetTrovanelDPortConfig.
  BOOL configRegistry = RegGetHKLMTrovanelSvcUsePortConfigRegistry();
};

// The subtraction is unsigned, so it stays right when the tick count wraps: a start of 0xFFFFFFF0
// and a count of 0x10 give 0x20, that is 32 ms.
DWORD Since(DWORD start) { return GetTickCount() - start; }

// Flags of 60: true unless the field is exactly "0"; absent: the default.
BOOL Flag(const CString& field, BOOL absent, BOOL present) { return !present ? absent : field != "0"; }

// For user alice, session 3 and host ts1 this gives "TrovanelPort/alice/3/ts1". Removal rebuilds
// the name from the same three values to find the port again, and PortAccount reads the user back
// out of it, so the layout must change in all these places together.
CString UserPortName(const CString& user, const CString& session, const CString& host) {
  return FormatString("%s/%s/%s/%s", "TrovanelPort", user.GetString(), session.GetString(), host.GetString());
}

// A name as a part of a file name: no separator, no "..", no control character.
CString FileNamePart(CString name) {
  for (int i = 0; i < name.GetLength(); ++i) {
    // Without the cast, bytes from 0x80 up could be negative where char is signed, pass the test
    // for control characters, and turn every accented letter into '_'.
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') name.SetAt(i, '_');
  }
  while (name.Find("..") >= 0) name.Replace("..", "__");
  // For example "a/../b" first becomes "a_.._b" and then "a____b". A single dot stays, so "v1.2"
  // is unchanged.
  return name;
}

// The account a per-user or pre-created port is named for; "" for any other port.
CString PortAccount(const CString& port) {
  // The slash and the "D-" keep the two prefixes apart: "TrovanelPortD-bob" does not begin with
  // "TrovanelPort/". A shared port such as "TrovanelPortShare01" matches neither and yields "".
  const CString perUser = "TrovanelPort/", preCreated = "TrovanelPortD-";
  if (port.Left(perUser.GetLength()) == perUser) {
    // In "TrovanelPort/alice/3/ts1" the prefix takes 13 characters and the next slash is at 18, so
    // the account is the 5 characters from 13, "alice". Without a second slash the name is not of
    // the form UserPortName builds, and the result is "".
    int end = port.Find('/', perUser.GetLength());
    return end < 0 ? CString() : port.Mid(perUser.GetLength(), end - perUser.GetLength());
  }
  return port.Left(preCreated.GetLength()) == preCreated ? port.Mid(preCreated.GetLength()) : CString();
}

// The format is read for each printer, so a new setting applies from the next creation on. An
// empty setting counts as not set, just like the placeholder.
CString PrinterNameFormat() {
  CString format = RegGetHKLMTrovanelSvcAutoCreatedPrinterNameFormat();
  return format.IsEmpty() || format == kPlaceholderFormat ? GetDefaultAutoCreatedPrinterNameFormat(0) : format;
}

}  // namespace

// The Serve methods read the fields, log and send the reply, while CreateUserPrinter,
// DestroyUserPrinters and DestroyUserPrinter do the work and hand back texts without replying. The
// last branch takes whatever is not one of the first two commands, so the caller must route only
// this family here.
void CSockZServerSession::ServeUserPrinters() {
  if (m_command == SOCKZ_CMD_CREATE_USER_PRINTER) {
    ServeCreateUserPrinter();
  } else if (m_command == SOCKZ_CMD_DESTROY_USER_PRINTERS) {
    ServeDestroyUserPrinters();
  } else {
    ServeDestroyUserPrinter();
  }
}

void CSockZServerSession::ServeCreateUserPrinter() {
  // Fields 0 to 6 are required: user, client, session, host, client printer, client driver and the
  // direct flag. The port, parameters file, port type and direct Net USB flag in fields 7 to 10
  // may be missing.
  if (FieldCount() < 7) {
    ReplyKO("[%u] Server/creating user's printer (%s).", "Too few parameters");
    return;
  }
  CString port = Field(7), file = Field(8);
  int portType = FieldCount() > 9 ? atoi(Field(9)) : 4;
  // The count test above guarantees field 6, hence the fixed TRUE. Field 10 exists only when at
  // least 11 fields came. A flag that is present but empty counts as set.
  BOOL direct = Flag(Field(6), FALSE, TRUE), directNetUSB = Flag(Field(10), FALSE, FieldCount() > 10);
  Log(PRIORITY_INFO, "Server/creating user's printer '%s/%s/%s/%s/%s/%s/%s/DP:%u/DNU:%u(Port:%s,Type:%s)'...",
      Field(0).GetString(), Field(1).GetString(), Field(2).GetString(), Field(3).GetString(), Field(4).GetString(),
      Field(5).GetString(), file.GetString(), direct, directNetUSB, port.GetString(),
      CPortConfig::GetPortTypeName(portType).GetString());
  // Expansion comes after the log line, which shows the path as it was sent, and before the
  // import, whose folder check must see the final path.
  file = ExpandEnvVars(file, FALSE);
  CString result, second, error;
  // This has to come before CreateUserPrinter, which may configure, lease or create a port well
  // before a later step fails.
  if (!port.IsEmpty() && !m_access.IsPrivileged() && !m_access.IsOwnAccount(PortAccount(port))) {
    Refuse(FormatString("Access denied: port '%s' is not this account's", port.GetString()));
    return;
  }
  if (CreateUserPrinter(port, portType, Field(0), Field(1), Field(2), Field(3), Field(4), Field(5), file, direct,
                        directNetUSB, result, second, error)) {
    Log(PRIORITY_DEBUG, "CreateUserPrinter:'%s'", result.GetString());
    ReplyOK(result, FALSE);
    return;
  }
  Log(PRIORITY_ERROR, "Server/creating user's printer %s/%s/%s/%s/%s/%s/%u (%s).", Field(0).GetString(),
      Field(1).GetString(), Field(2).GetString(), Field(3).GetString(), Field(4).GetString(), Field(5).GetString(),
      direct, error.GetString());
  // second is filled only when the printer already exists. The text then ends in "|" and that
  // printer's name, which lets the client tell this case from the other failures.
  ReplyKO("[%u] %s", second.IsEmpty() ? error : error + "|" + second);
}

void CSockZServerSession::ServeDestroyUserPrinters() {
  // The wait is in seconds and is 10 only when the field is missing. A field that is present but
  // empty or not a number gives 0, since atoi returns 0 for it.
  DWORD wait = FieldCount() > 4 ? static_cast<DWORD>(atoi(Field(4))) : 10;
  // A missing force field means forced deletion, but a present one that is empty or "0" turns it
  // off.
  BOOL force = FieldCount() > 5 ? atoi(Field(5)) != 0 : TRUE, save = atoi(Field(7)) != 0;
  Log(PRIORITY_INFO, "Server/destroying user's printers '%s/%s/%s/%s/SPP:%u'(Port:%s)...", Field(0).GetString(),
      Field(1).GetString(), Field(2).GetString(), Field(3).GetString(), save, Field(6).GetString());
  CString result, error;
  if (!DestroyUserPrinters(Field(6), Field(0), Field(1), Field(2), Field(3), save, wait, force, result, error)) {
    // A denial from MayRemovePrinters and a failed enumeration both arrive in error with FALSE.
    // They are told apart here so that a denial goes through Refuse instead of a plain KO.
    if (IsRefusal(error)) {
      Refuse(error);
      return;
    }
    Log(PRIORITY_ERROR, "Server/destroying user's printers %s/%s/%s/%s (%s).", Field(0).GetString(),
        Field(1).GetString(), Field(2).GetString(), Field(3).GetString(), error.GetString());
    ReplyKO("[%u] %s", error);
    return;
  }
  Log(PRIORITY_DEBUG, "DestroyUserPrinters:'%s'", result.GetString());
  // OK means the request was carried through, not that everything went: if a printer or its port
  // could not be removed, the text of this reply begins with "Error".
  ReplyOK(result, FALSE);
}

// Mind the field order: here field 0 is the account and field 1 the user, while the command that
// removes all printers sends the user first and the account second.
void CSockZServerSession::ServeDestroyUserPrinter() {
  DWORD wait = FieldCount() > 3 ? static_cast<DWORD>(atoi(Field(3))) : 10;
  BOOL force = FieldCount() > 4 ? atoi(Field(4)) != 0 : TRUE, save = atoi(Field(5)) != 0;
  Log(PRIORITY_INFO, "Server/destroying user's printer '%s/%s/%s...", Field(0).GetString(), Field(1).GetString(),
      Field(2).GetString());
  CString result, error;
  CStringArray printers;
  printers.Add(Field(2));
  // This command names no port, so "" is passed and the check rests on the account, the user and
  // the ownership of the one printer. DestroyUserPrinter makes no check itself, so this must stay
  // in front of it.
  if (!MayRemovePrinters(Field(0), Field(1), "", printers, error)) {
    Refuse(error);
    return;
  }
  // The returned value carries no news, as it is TRUE in every case. Success or failure is read
  // from the text in result.
  DestroyUserPrinter(Field(0), Field(1), Field(2), save, wait, force, result, error);
  Log(PRIORITY_DEBUG, "DestroyUserPrinter:'%s'", result.GetString());
  ReplyOK(result, FALSE);
}

// Returns the mapped driver, or the client's own name when nothing matches, and sets substitution
// only if there is a "*" value. With "Client A" mapped to "Server A" and "*" to "Server B", a
// client driver "client a" gives "Server A" and the substitution "Server B". A key that cannot be
// opened simply means no mapping.
CString CSockZServerSession::MapDriverName(const CString& clientDriver, CString& substitution) {
  CString driver = clientDriver;
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kDriverMappingKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return driver;
  Log(PRIORITY_DEBUG, "Checking for printer driver mapping in '%s'...", kDriverMappingKey);
  // The scan goes on after a match, because the "*" value may come later in the key.
  for (DWORD index = 0; index < kMaxMappings; ++index) {
    char name[2049], data[2049];
    // RegEnumValue overwrites both sizes with the lengths it found, so they must be set afresh on
    // each round. The data size is one short of the buffer to leave room for the terminator added
    // below.
    DWORD nameSize = sizeof name, dataSize = sizeof data - 1, type = 0;
    LONG status = RegEnumValue(key, index, name, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataSize);
    if (status != ERROR_SUCCESS) {
      // Running out of values is the normal end. Another error is logged and also ends the scan,
      // and the mappings found up to then still apply.
      if (status != ERROR_NO_MORE_ITEMS) {
        Log(PRIORITY_ERROR, "Unable to EnumValue '%u' for '%s' (%s)", index, kDriverMappingKey,
            ::GetErrorText(static_cast<DWORD>(status)));
      }
      break;
    }
    // Registry data need not end in a zero byte. With at most 2048 bytes read, the index stays
    // inside the 2049 of the buffer.
    data[dataSize] = '\0';
    Log(PRIORITY_DEBUG, "DriverMapping[%03u]: '%s' --> '%s'", index, name, data);
    if (clientDriver.CompareNoCase(name) == 0) {
      driver = data;
      Log(PRIORITY_INFO, "Mapping printer driver '%s' to '%s'.", clientDriver.GetString(), data);
    }
    if (CString(name) == "*") {
      substitution = data;
      Log(PRIORITY_INFO, "Substitution driver : '%s'", data);
    }
  }
  RegCloseKey(key);
  return driver;
}

// port goes both ways: a lease fills it, the pre-created case replaces it, and the other cases use
// the name given. An existing port counts as success. On failure the reason is in error, and the
// caller must not go on to create a printer.
BOOL CSockZServerSession::ChooseUserPort(CString& port, int portType, const CString& description, const CString& user,
                                         const CString& client, const CString& host, const CString& clientPrinter,
                                         BOOL direct, CString& error) {
  PortOptions options;
  DWORD start = GetTickCount();
  Log(PRIORITY_INFO, "Port options - UseSharedPort:%d, UsePreCreatedPort:%d, UseStandardTCPIPPort:%d", options.shared,
      options.preCreated, options.standardTCPIP);
  BOOL created = TRUE;
  if (options.shared) {
    Log(PRIORITY_INFO, "Using shared port");
    // A name here was given by the peer, since CreateUserPrinter empties the port when a lease is
    // to be made. It is kept as it is, without a second lease.
    if (!port.IsEmpty()) {
      Log(PRIORITY_INFO, "Port '%s' already leased (%u ms).", port.GetString(), Since(start));
      return TRUE;
    }
    CString leased = FormatString("Trovanel leased port [%s] for %s",
                                  CPortConfig::GetPortTypeName(portType).GetString(), client.GetString());
    if (!CPortConfig::LeaseSharedPort(port, portType, leased, FALSE, host, "")) {
      error = FormatString("[%u] Unable to lease a port (%s).", GetConnectionNumber(), GetLastErrorText());
      return FALSE;
    }
    Log(PRIORITY_INFO, "Port '%s' configuration set (%u ms).", port.GetString(), Since(start));
    return TRUE;
  }
  if (options.preCreated) {
    // Replaces whatever port came in. The port itself is expected to exist already: only its
    // configuration is set, pointing it at this host and client printer, and DestroyUserPrinters
    // builds the same name when it is given none.
    port = FormatString("TrovanelPortD-%s", user.GetString());
    Log(PRIORITY_INFO, "Using pre-created port '%s' [%s,%s,DR:%u].", port.GetString(), host.GetString(),
        clientPrinter.GetString(), options.configRegistry);
    if (!CPortConfig::SetTrovanelDPortConfig(options.configRegistry, port, description, FALSE, host, clientPrinter)) {
      error = FormatString("[%u] Unable to set port configuration for '%s' (%s).", GetConnectionNumber(),
                           port.GetString(), GetLastErrorText());
      return FALSE;
    }
    Log(PRIORITY_INFO, "Port '%s' configuration set (%u ms).", port.GetString(), Since(start));
    return TRUE;
  }
  if (options.standardTCPIP) {
    Log(PRIORITY_INFO, "Checking if port '%s' already exists...", port.GetString());
    // Only the name is looked up, so an existing port is reused without comparing its host.
    if (CPortConfig::StandardTCPIPPortExists(port)) return TRUE;
    Log(PRIORITY_INFO, "Creating standard TCP/IP port '%s'...", port.GetString());
    created = CPortConfig::AddPortStandardTCPIP(port, host, kStandardTCPIPPort);
  } else {
    // The direct flag alone is not enough: the setting must allow it too. Even then a channel port
    // type takes precedence below.
    BOOL portD = direct && RegGetHKLMTrovanelSvcUsePortDIfDirectPrinting();
    Log(PRIORITY_INFO, "Checking if port '%s' already exists (TrovanelDPort:%d)...", port.GetString(), portD);
    BOOL exists = FALSE;
    // If the query itself fails, the code goes on to create the port, and a real problem is then
    // reported by that step.
    if (CPortConfig::pcIsPortExistTrovanelS(port, exists, TRUE) && exists) {
      Log(PRIORITY_INFO, "Port '%s' already exists (%u ms).", port.GetString(), Since(start));
      return TRUE;
    }
    Log(PRIORITY_INFO, "Creating port '%s'...", port.GetString());
    if (portType == kPortTypeChannel) {
      created = CPortConfig::AddTrovanelChannelPort(port, description, FALSE);
    } else if (portD) {
      created = CPortConfig::AddTrovanelDPort(port, description, FALSE, host, clientPrinter);
    } else {
      created = CPortConfig::AddTrovanelSPort(port, description, FALSE, host);
    }
  }
  // Only the standard TCP/IP and the product's own ports get this far, as the shared and
  // pre-created cases have returned above. The error text is taken before the next Log call can
  // change the last error.
  if (!created) {
    error = FormatString("[%u] Unable to create port '%s' (%s).", GetConnectionNumber(), port.GetString(),
                         GetLastErrorText());
    return FALSE;
  }
  Log(PRIORITY_INFO, "Port '%s' created (%u ms).", port.GetString(), Since(start));
  return TRUE;
}

// The order matters: the driver is mapped, the port obtained, the printer added on it, and only
// then are its parameters imported and its rights read. On success result is "port|printer", for
// example "TrovanelPort/alice/3/ts1|P1".
BOOL CSockZServerSession::CreateUserPrinter(const CString& givenPort, int portType, const CString& user,
                                            const CString& client, const CString& session, const CString& host,
                                            const CString& clientPrinter, const CString& clientDriver,
                                            const CString& parametersFile, BOOL direct, BOOL directNetUSB,
                                            CString& result, CString& second, CString& error) {
  CString substitution;
  CString driver = MapDriverName(clientDriver, substitution);
  CString typeName = CPortConfig::GetPortTypeName(portType);
  Log(PRIORITY_INFO,
      "Creating user's printer for 'UserName:%s/ClientName:%s/SessionId:%s/TSHostName:%s/PrinterName:%s/"
      "DriverName:%s/PrinterParametersFile:%s/PortType:%s'...",
      user.GetString(), client.GetString(), session.GetString(), host.GetString(), clientPrinter.GetString(),
      driver.GetString(), parametersFile.GetString(), typeName.GetString());
  DWORD start = GetTickCount();
  CString port = givenPort.IsEmpty() ? UserPortName(user, session, host) : givenPort;
  // Remembers that the lease is made by this call, so that a later failure gives back only this
  // lease and not a port the peer already held.
  BOOL leasing = RegGetHKLMTrovanelSvcUseSharedPort() && givenPort.IsEmpty();
  // ChooseUserPort takes a non-empty name for a port already leased, so the name built above has
  // to go.
  if (leasing) port.Empty();
  CString description = FormatString("Trovanel auto created port [%s] (from %s)", typeName.GetString(), client.GetString());
  if (!ChooseUserPort(port, portType, description, user, client, host, clientPrinter, direct, error)) return FALSE;
  DWORD portTime = Since(start);

  CString printer = CTrovanelCommon::ExpandPrinterNameVariables(PrinterNameFormat(), clientPrinter, host, session, user);
  CString comment = FormatString("Trovanel auto created printer - %s/%s", user.GetString(), session.GetString());
  Log(PRIORITY_INFO, "Creating printer '%s' (port:'%s')...", printer.GetString(), port.GetString());
  if (!CPrinterConfig::AddPrinter(printer, clientPrinter, "", port, driver, substitution, direct, directNetUSB, "",
                                  comment, nullptr, user)) {
    // Saved at once, because logging and releasing the port may change the last error. It is put
    // back before returning.
    DWORD code = ::GetLastError();
    if (code == ERROR_PRINTER_ALREADY_EXISTS) {
      second = printer;
      Log(PRIORITY_INFO, "Printer '%s' already exists.", printer.GetString());
    }
    error = FormatString("[%u] Unable to create printer '%s' (%s).", GetConnectionNumber(), printer.GetString(),
                         ::GetErrorText(code));
    if (leasing) ReleaseLeasedPort(port, error);
    SetLastError(code);
    return FALSE;
  }
  // Needs the printer to exist, and cannot fail the creation: a refused or unreadable file is at
  // most logged and the printer keeps its initial parameters.
  ImportUserPrinterParameters(parametersFile, user, printer);
  Log(PRIORITY_INFO, "Printer '%s' successfully created (%u ms).", printer.GetString(), Since(start));
  if (!ReportPrinterRights(printer, error)) return FALSE;
  result = port + "|" + printer;
  // The three figures in brackets are the time spent on the port, the time for all the rest, and a
  // fixed 0.
  Log(PRIORITY_INFO, "Printer creation for '%s' on '%s' - TimeSpent:%ums (%u,%u,%u)", user.GetString(),
      printer.GetString(), Since(start), portTime, Since(start) - portTime, 0u);
  return TRUE;
}

// On a failed release the text in error is replaced, so the client then reads about the port and
// no longer about the printer that could not be created.
void CSockZServerSession::ReleaseLeasedPort(const CString& port, CString& error) {
  Log(PRIORITY_INFO, "Releasing port '%s' as printer couldn't be created", port.GetString());
  if (CPortConfig::ReleaseSharedPort(port)) {
    Log(PRIORITY_INFO, "Port '%s' has been released", port.GetString());
  } else {
    error = FormatString("[%u] Unable to release port '%s' (%s).", GetConnectionNumber(), port.GetString(),
                         GetLastErrorText());
  }
}

void CSockZServerSession::ImportUserPrinterParameters(const CString& file, const CString& user,
                                                      const CString& printer) {
  if (file.IsEmpty()) return;
  CString path = file;
  // Lets a path with Windows separators resolve here: "in\a.tvc" becomes "in/a.tvc".
  path.Replace('\\', '/');
  CString real = RealFolder(path);
  if (real.IsEmpty()) return;
  // Both sides go through RealFolder so that they are compared in the same form. The path it
  // returned, not the one sent, is also what is examined and imported below.
  if (!IsInsideFolder(real, RealFolder(m_workFolder))) {
    Log(PRIORITY_ERROR, "Printer parameters file '%s' refused: it is not in the work folder", file.GetString());
    return;
  }
  // The peer's own upload, or for a privileged peer one the service wrote: never a file another account planted.
  struct stat info {};
  // A file whose status cannot be read is refused in the same way, with the same message.
  if (stat(real, &info) != 0 || (m_access.IsPrivileged() ? info.st_uid != geteuid() : !m_access.OwnsFile(info))) {
    Log(PRIORITY_ERROR, "Printer parameters file '%s' refused: it belongs to another account", file.GetString());
    return;
  }
  Log(PRIORITY_INFO, "Importing printer parameters '%s' from file '%s'...", printer.GetString(), real.GetString());
  CRegPrinterParameters parameters;
  if (parameters.ImportPrinterParameters(real, user, printer)) {
    Log(PRIORITY_INFO, "Printer parameters '%s' from file '%s' imported successfully.", printer.GetString(),
        real.GetString());
  } else {
    Log(PRIORITY_ERROR, "Error while updating printer parameters for '%s' with file '%s'.", printer.GetString(),
        real.GetString());
  }
}

// Writes the rights to the log and changes nothing. A printer that cannot be opened gives TRUE
// with error filled, while rights that cannot be read give FALSE, so callers must go by the
// returned value and not by whether error is empty.
BOOL CSockZServerSession::ReportPrinterRights(const CString& printerName, CString& error) {
  CPrinter printer(printerName);
  if (!printer.OpenPrinter(PRINTER_ALL_ACCESS)) {
    error = FormatString("[%u] Unable to open printer '%s' (%s)", GetConnectionNumber(), printerName.GetString(),
                         GetLastErrorText());
    Log(PRIORITY_ERROR, "%s", error.GetString());
    return TRUE;
  }
  Log(PRIORITY_INFO, "Displaying new rights for printer '%s'...", printerName.GetString());
  CStringArray rights;
  if (!printer.GetRights(rights)) {
    error = FormatString("[%u] Unable to get rights for printer '%s' (%s)", GetConnectionNumber(),
                         printerName.GetString(), GetLastErrorText());
    return FALSE;
  }
  // Each line is "account!SID!rights!mask"; the account may hold '!', so the fields count from the end.
  for (INT_PTR i = 0; i < rights.GetSize(); ++i) {
    CStringArrayEx fields(rights[i], '!');
    INT_PTR n = fields.GetSize();
    CString account;
    // "a!b!S-1!Print!0008" splits into five fields: the loop joins 0 and 1 back into "a!b", and
    // the last three are the SID, the rights and the mask, read as hexadecimal.
    for (INT_PTR f = 0; f + 3 < n; ++f) account += (f ? "!" : "") + fields.GetItem(f);
    Log(PRIORITY_INFO, "[Right:%d/%d] Account:%s, TextualSID:%s, Rights:%s [%08X]", static_cast<int>(i + 1),
        static_cast<int>(rights.GetSize()), account.GetString(), fields.GetItem(n - 3).GetString(),
        fields.GetItem(n - 2).GetString(), static_cast<unsigned>(strtoul(fields.GetItem(n - 1), nullptr, 16)));
  }
  printer.ClosePrinter();
  return TRUE;
}

// One failure does not stop the rest; it only turns the result to FALSE. An empty list gives TRUE,
// so a port without printers can still be freed.
BOOL CSockZServerSession::DestroyPrinters(const CStringArray& printers, CStringArray& savedFiles,
                                          const CString& account, const CString& user, BOOL save, DWORD wait,
                                          BOOL force) {
  BOOL all = TRUE;
  for (const CString& printer : printers) {
    // Must come before the deletion, as the parameters are exported from the printer itself. A
    // failed export does not prevent the deletion.
    if (save) SavePrinterParameters(printer, account, user, savedFiles);
    Log(PRIORITY_INFO, "Trying to destroy printer '%s'...", printer.GetString());
    if (CPrinterConfig::DeletePrinter(printer, wait, force)) {
      Log(PRIORITY_INFO, "Printer '%s' destroyed successfully.", printer.GetString());
    } else {
      Log(PRIORITY_ERROR, "Unable to destroy printer '%s' (%s)", printer.GetString(), GetLastErrorText());
      all = FALSE;
    }
  }
  return all;
}

void CSockZServerSession::SavePrinterParameters(const CString& printer, const CString& account, const CString& user,
                                                CStringArray& savedFiles) {
  CString local;
  // The file is named after the local printer name kept with the printer, not after the server's
  // printer name, so without it there is nothing to name the file by.
  if (!CPrinterConfig::ReadLocalPrinterName(printer, local)) {
    Log(PRIORITY_ERROR, "Unable to get local printer name for '%s', printer parameters will not be saved",
        printer.GetString());
    return;
  }
  // With an empty folder the path below would start with "/" and point at the root of the file
  // system.
  if (m_workFolder.IsEmpty()) {
    Log(PRIORITY_ERROR, "WorkDir not set. Unable to save printer parameters.");
    return;
  }
  // User alice and local name "Office/1" give "alice~-~Office_1~-~PrinterConfig.tvc" in the work
  // folder.
  CString file = FormatString("%s/%s~-~%s~-~PrinterConfig.tvc", m_workFolder.GetString(),
                              FileNamePart(user).GetString(), FileNamePart(local).GetString());
  Log(PRIORITY_INFO, "Exporting printer parameters '%s' to '%s'...", printer.GetString(), file.GetString());
  CRegPrinterParameters parameters;
  // Only files that were really exported are listed, as the list goes back to the client.
  if (parameters.ExportPrinterParameters(account, printer, file)) savedFiles.Add(file);
}

BOOL CSockZServerSession::DestroyUserPrinter(const CString& account, const CString& user, const CString& printer,
                                             BOOL save, DWORD wait, BOOL force, CString& result, CString& error) {
  (void)error;
  Log(PRIORITY_INFO,
      "Destroying user's printer for '%s/%s/%s' (MaxWaitTimeForDeletion:%u sec, ForceDeletion:%u, "
      "SavePrinterParameters:%u)...",
      account.GetString(), user.GetString(), printer.GetString(), wait, force, save);
  CStringArray printers, saved;
  printers.Add(printer);
  result = DestroyPrinters(printers, saved, account, user, save, wait, force) ? "Printers successfully removed"
                                                                               : "Error while destroying printer";
  AppendSavedFiles(result, saved);
  return TRUE;
}

// Finds the port, lists the printers on it, checks the right to remove them, deletes them and last
// frees the port. FALSE means that nothing was deleted; failures during deletion are told in
// result.
BOOL CSockZServerSession::DestroyUserPrinters(const CString& givenPort, const CString& user, const CString& account,
                                              const CString& session, const CString& host, BOOL save, DWORD wait,
                                              BOOL force, CString& result, CString& error) {
  Log(PRIORITY_INFO,
      "Destroying all user's printers for '%s/%s/%s/%s' (MaxWaitTimeForDeletion:%u sec, ForceDeletion:%u, "
      "SavePrinterParameters:%u)...",
      user.GetString(), account.GetString(), session.GetString(), host.GetString(), wait, force, save);
  PortOptions options;
  CString port = givenPort;
  if (!port.IsEmpty()) {
    Log(PRIORITY_INFO, "Port provided '%s'.", port.GetString());
  } else if (options.preCreated) {
    port = FormatString("TrovanelPortD-%s", user.GetString());
    Log(PRIORITY_INFO, "Using pre-created port '%s'.", port.GetString());
  } else {
    // Must give the same name as CreateUserPrinter built, or the printers will not be found.
    port = UserPortName(user, session, host);
  }
  CStringArray printers, saved;
  if (!CPrinterConfig::EnumPortPrinterNames(printers, port, PRINTER_ENUM_LOCAL)) {
    error = FormatString("[%u] Unable to enumerate printers list for port '%s' (%s)", GetConnectionNumber(),
                         port.GetString(), GetLastErrorText());
    return FALSE;
  }
  Log(PRIORITY_INFO, "%d printer(s) found associated with port '%s'.", static_cast<int>(printers.GetSize()),
      port.GetString());
  // Checked for the whole list before the first deletion, so one foreign printer refuses the
  // request and leaves the others in place.
  if (!MayRemovePrinters(account, user, port, printers, error)) return FALSE;
  // When a printer remains, the port is not freed, since that printer still prints to it.
  if (!DestroyPrinters(printers, saved, account, user, save, wait, force)) {
    result = "Error while destroying port and associated printer(s)";
  } else {
    result = FreeUserPort(port, options.shared, options.preCreated, options.standardTCPIP) ? "all printers and associated port successfully removed"
                                         : "Error while destroying port and associated printer(s)";
  }
  // The first word of the texts set above decides this log entry, so an error text must keep
  // beginning with "Error".
  if (result.Left(5) == "Error") Log(PRIORITY_ERROR, "%s", result.GetString());
  AppendSavedFiles(result, saved);
  return TRUE;
}

// For a peer that is not privileged, the account, the user, the port and each printer must all
// pass; the first that does not ends the check with its reason in refusal.
BOOL CSockZServerSession::MayRemovePrinters(const CString& account, const CString& user, const CString& port,
                                            const CStringArray& printers, CString& refusal) {
  if (m_access.IsPrivileged()) return TRUE;
  if (!m_access.Allows(RuleActsForUser, account, "removing printers", refusal) ||
      !m_access.Allows(RuleActsForUser, user, "removing printers", refusal)) {
    return FALSE;
  }
  // A leased shared port has no owner in its name: it is the account's when the printers on it are.
  BOOL leased = PortOptions().shared && !printers.IsEmpty();
  // On a leased port the loop below decides by the printers. With an empty list there is nothing
  // to decide by, so the port name is tested even when sharing is on.
  if (!port.IsEmpty() && !leased && !m_access.IsOwnAccount(PortAccount(port))) {
    refusal.Format("Access denied: port '%s' was not made for this account", port.GetString());
    return FALSE;
  }
  for (const CString& printer : printers) {
    if (m_access.IsOwnPrinter(printer)) continue;
    refusal.Format("Access denied: printer '%s' was not made for this account", printer.GetString());
    return FALSE;
  }
  return TRUE;
}

// Tests the options in the same order as ChooseUserPort, so that a port is given back the way it
// was obtained. A failed release of a shared port is only logged and still counts as success,
// unlike a failed deletion.
BOOL CSockZServerSession::FreeUserPort(const CString& port, BOOL shared, BOOL preCreated, BOOL standardTCPIP) {
  if (shared) {
    Log(PRIORITY_INFO, "Releasing port '%s'...", port.GetString());
    if (CPortConfig::ReleaseSharedPort(port)) {
      Log(PRIORITY_INFO, "Port '%s' released successfully.", port.GetString());
    } else {
      Log(PRIORITY_ERROR, "Unable to release port '%s' (%s)", port.GetString(), GetLastErrorText());
    }
    return TRUE;
  }
  if (preCreated) {
    Log(PRIORITY_INFO, "Port '%s' leaved as is (Pre created port).", port.GetString());
    return TRUE;
  }
  Log(PRIORITY_INFO, "Destroying port '%s'...", port.GetString());
  // Channel, D and S ports are all deleted through the one DeletePortTrovanelS call; only standard
  // TCP/IP ports need their own.
  BOOL deleted = standardTCPIP ? CPortConfig::DeletePortStandardTCPIP(port)
                                       : CPortConfig::DeletePortTrovanelS(port);
  if (!deleted) {
    Log(PRIORITY_ERROR, "Unable to destroy port '%s' (%s)", port.GetString(), GetLastErrorText());
    return FALSE;
  }
  Log(PRIORITY_INFO, "Port '%s' destroyed successfully.", port.GetString());
  return TRUE;
}

// Two files give "Printers successfully removed|/w/a.tvc;/w/b.tvc". With no file there is no "|"
// either.
void CSockZServerSession::AppendSavedFiles(CString& result, const CStringArray& saved) {
  if (saved.IsEmpty()) return;
  result += "|";
  for (INT_PTR i = 0; i < saved.GetSize(); ++i) result += (i ? ";" : "") + saved[i];
}

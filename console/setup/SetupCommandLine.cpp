// The command-line setup engine: the options, checked whole, then read in order (some carried out at
// once), then the installation or the uninstallation sequence.
#include <functional>
#include <iterator>

#include "commonlibcpp/base/PathUtils.h"
#include "commonlibcpp/base/Registry.h"
#include "commonlibcpp/base/StoredValue.h"
#include "commonlibcpp/base/SystemUtils.h"
#include "console/setup/MadeFolders.h"
#include "console/setup/SetupArguments.h"
#include "console/setup/SetupFiles.h"
#include "console/setup/SetupLog.h"
#include "console/setup/TrovanelAdmApp.h"
#include "platform/EventLog.h"
#include "productcommon/common/EventSource.h"
#include "productcommon/common/TrovanelCommon.h"
#include "productcommon/settings/ModuleFlags.h"
#include "productcommon/settings/Settings.h"

// Collects what the options ask for until the whole line has been read; RunCommandLine then acts
// on it. Options carried out at once, such as dbUser or cleanRegister, leave nothing here. A
// repeated text option overwrites its field, while each addPrinter adds an entry to printers.
struct CTrovanelAdmApp::TSetupRequest {
  BOOL install = FALSE;
  BOOL uninstall = FALSE;
  CString installDir, supportDir;
  BOOL archive = FALSE, trovanelD = FALSE, trovanelS = FALSE, thin = FALSE, mobile = FALSE;
  CString identifier, serverHost;
  std::vector<CPrinterParams> printers;
  CString apiAddress, apiPort, serverHostName, certificate, httpsAddress, httpsPort;
};

namespace {

// The module flags an installation sets, each with its selection and its reading.
struct TModuleFlag {
  BOOL CTrovanelAdmApp::TSetupRequest::*selected;
  DWORD (*installed)();
  BOOL (*set)(BOOL);
};
// RunInstallation walks this table to find the flags it may have to take back. A new module needs
// a row here besides its step in InstallModules, or its flag would stay set after a failed
// installation.
const TModuleFlag kModuleFlags[] = {
    {&CTrovanelAdmApp::TSetupRequest::archive, &CTrovanelCommon::IsTrovanelArchiveInstalled,
     &RegSetHKLMTrovanelArchiveInstalled},
    {&CTrovanelAdmApp::TSetupRequest::trovanelD, &CTrovanelCommon::IsTrovanelDInstalled, &RegSetHKLMTrovanelDInstalled},
    {&CTrovanelAdmApp::TSetupRequest::trovanelS, &CTrovanelCommon::IsTrovanelSInstalled, &RegSetHKLMTrovanelSInstalled},
    {&CTrovanelAdmApp::TSetupRequest::mobile, &CTrovanelCommon::IsTrovanelMobileInstalled,
     &RegSetHKLMTrovanelMobileInstalled},
    {&CTrovanelAdmApp::TSetupRequest::thin, &CTrovanelCommon::IsTrovanelThinInstalled, &RegSetHKLMTrovanelThinInstalled},
};

// Decides only whether the text for a missing value is shown as well as logged; a value refused by
// a check is shown in either case.
enum EFailureKind { kLoggedAndShown, kLogged };

using TApply = std::function<void(CTrovanelAdmApp&, CTrovanelAdmApp::TSetupRequest&, const std::vector<CString>&)>;
// A check of an option's values before anything is carried out: FALSE with the reason.
using TCheck = BOOL (*)(const std::vector<CString>& values, CString& reason);

const char kDirMissing[] = "install dir. not specified";
const char kSupportMissing[] = "support dir. not specified";
const char kRegisterMissing[] = "register value not specified";

// The format must hold exactly three %s, for name, version and build stamp in that order:
// "%s-%s[%s]" becomes "Trovanel-<version>[<stamp>]".
CString ProductStamp(LPCTSTR format) {
  return FormatString(format, "Trovanel", TROVANEL_ADM_VERSION, TROVANEL_ADM_BUILD_STAMP);
}

// A flag's value (the first): 0 or 1.
BOOL CheckFlag(const std::vector<CString>& values, CString& reason) {
  // values[0] exists here because TakeOption collects the required values before it calls a check.
  // For addPrinter this is the create value.
  if (values[0] == "0" || values[0] == "1") return TRUE;
  reason.Format("'%s' is not 0 or 1", values[0].GetString());
  return FALSE;
}

// A port number: 1 to 65535, digits only.
BOOL CheckPort(const std::vector<CString>& values, CString& reason) {
  const CString& text = values[0];
  long port = 0;
  // Any character that is not a digit sets 65536, which ends the loop and fails the range test.
  // "80" runs 8, 80 and passes; "8a" ends at 65536; "700000" stops at 70000, so a long number
  // cannot overflow. An empty text leaves 0 and is refused.
  for (int i = 0; i < text.GetLength() && port <= 65535; ++i) {
    port = text[i] >= '0' && text[i] <= '9' ? port * 10 + (text[i] - '0') : 65536;
  }
  if (port >= 1 && port <= 65535) return TRUE;
  reason.Format("'%s' is not a port (1 to 65535)", text.GetString());
  return FALSE;
}

// Builds the action for a module option. A value of 0 changes nothing, so it does not withdraw a
// selection made earlier on the same line.
TApply Select(BOOL CTrovanelAdmApp::TSetupRequest::*module) {
  return [module](CTrovanelAdmApp&, CTrovanelAdmApp::TSetupRequest& request, const std::vector<CString>& values) {
    if (values[0] == "1") request.*module = TRUE;
  };
}

// Stores the text as given; a port therefore stays a string even after CheckPort has accepted it.
TApply Keep(CString CTrovanelAdmApp::TSetupRequest::*field) {
  return [field](CTrovanelAdmApp&, CTrovanelAdmApp::TSetupRequest& request, const std::vector<CString>& values) {
    request.*field = values[0];
  };
}

// Install and uninstall share the two folder fields, so if both options are given, the later one
// decides the folders. The log line is captured as a pointer and must outlive the returned
// function, which string literals do.
TApply Folders(BOOL CTrovanelAdmApp::TSetupRequest::*flag, LPCTSTR line) {
  return [flag, line](CTrovanelAdmApp&, CTrovanelAdmApp::TSetupRequest& request, const std::vector<CString>& values) {
    request.*flag = TRUE;
    request.installDir = values[0];
    request.supportDir = values[1];
    ADM_LOG(PRIORITY_INFO, Info, "%s", line);
  };
}

// The indexes follow the order of the missing-value texts in the addPrinter row of the option
// table. The seventh value, the driver folder, may be absent and then stays empty.
void AddPrinter(CTrovanelAdmApp&, CTrovanelAdmApp::TSetupRequest& request, const std::vector<CString>& values) {
  CPrinterParams printer;
  printer.m_createPrinter = values[0] == "1";
  printer.m_installDir = values[1];
  printer.m_supportDir = values[2];
  printer.m_driverName = values[3];
  printer.m_printerName = values[4];
  printer.m_printerType = values[5];
  if (values.size() > 6) printer.m_driverDir = values[6];
  request.printers.push_back(printer);
}

// Empties the product's key but keeps the key itself. It runs at its own place on the command
// line, after the options to its left and before those to its right, so a setting meant to survive
// has to come later.
void CleanRegister(CTrovanelAdmApp&, CTrovanelAdmApp::TSetupRequest&, const std::vector<CString>&) {
  CRegistry key(HKEY_LOCAL_MACHINE, "Software\\Brevok\\Trovanel", nullptr, KEY_ALL_ACCESS);
  if (key.Open(TRUE)) {
    key.DeleteAllValues();
    key.DeleteSubKeys();
  }
}

}  // namespace

// One row of the option table. The number of texts in missing is also the number of values the
// option requires, so adding a text changes how the command line is split.
struct CTrovanelAdmApp::TOptionSpec {
  LPCTSTR name;
  std::vector<LPCTSTR> missing;  // the text of each required value, in order
  EFailureKind kind;
  size_t optionalValues;  // taken whenever that many more arguments exist
  TApply apply;
  // Null means the values are accepted as they are in the first pass.
  TCheck check = nullptr;
};

namespace {

// Writes a stored secret ("{CRYPTED_VALUE}" form); nothing is stored without the installation key.
BOOL StoreCrypted(CTrovanelAdmApp& app, LPCTSTR value, BOOL (*setter)(const CString&)) {
  // The key has to exist before the encryption that uses it. An empty result means the encryption
  // failed, and the setter is then not called, so an earlier stored value is not overwritten with
  // nothing.
  app.EnsureStoredValueKey();
  CString crypted = CTrovanelCommon::GetCryptedValue(value);
  return !crypted.IsEmpty() && setter(crypted);
}

// Stores the archive password, from whichever option it came.
BOOL RegisterDBPassword(CTrovanelAdmApp& app, const CString& password) {
  // The stars are literal text, so the password never reaches the log from here.
  ADM_LOG(PRIORITY_INFO, Info, "%s", "Registering DBPassword '******'...");
  return StoreCrypted(app, password, &RegSetHKLMTrovanelArcDBPwdCrypted);
}

// What an uninstallation leaves in place on purpose, named in its log (the mobile module's flag only
// where that module is installed).
const char kKeptMobileFlag[] = "the mobile module's flag TrovanelMobileInstalled";
// Log text only: changing a line here does not change what RunUninstallation removes, so the two
// must be kept in step.
const char* const kKeptByUninstall[] = {
    "the settings under HKEY_LOCAL_MACHINE\\Software\\Brevok\\Trovanel (-cleanRegister removes them)",
    "the stored-value key, which every machine of one archive shares",
    "the archive database, the print service's own work and log folders (the monitor's were removed) and the PAM "
    "service file",
    "the printer drivers of the spooler and the ODBC drivers' registrations",
    "the port monitor 'Trovanel Monitor', one of the spooler's own monitors on Linux",
};

}  // namespace

// FALSE means that the line was refused or a folder is missing. A failed step still gives TRUE; it
// shows in m_failedSteps, which StepError counts up.
BOOL CTrovanelAdmApp::RunCommandLine() {
  TSetupRequest request;
  // On return, the options that act at once have already been carried out, so a missing folder
  // found below does not undo them.
  if (!ReadArguments(request)) return FALSE;
  if (request.install || request.uninstall) {
    for (const CString& folder : {request.installDir, request.supportDir}) {
      if (DirectoryExists(folder)) continue;
      CString text = FormatString("folder '%s' does not exist", folder.GetString());
      ADM_LOG(PRIORITY_ERROR, Error, "%s", text.GetString());
      SetupMessageBox(text, TROVANEL_ADM_NAME, MB_ICONERROR, FALSE);
      return FALSE;
    }
  }
  // A printer request without both conditions counts as a failed step, yet the run goes on with
  // whatever else was asked for.
  if (!request.printers.empty() && !(request.install && request.thin)) {
    StepError("-addPrinter is carried out only by -install with -registerTrovanelThin 1: no printer or driver "
              "installed");
  }
  // If both options were given, the installation is the one that runs.
  if (request.install) {
    RunInstallation(request);
  } else if (request.uninstall) {
    RunUninstallation(request);
  }
  return TRUE;
}

// Holds the table of options and runs the arguments through it twice, first to check and then to
// apply. FindOption compares names without regard to case, so two rows must differ in more than
// case.
BOOL CTrovanelAdmApp::ReadArguments(TSetupRequest& request) {
  const TOptionSpec options[] = {
      {"install", {kDirMissing, kSupportMissing}, kLoggedAndShown, 0,
       Folders(&TSetupRequest::install, "Trovanel install...")},
      {"uninstall", {kDirMissing, kSupportMissing}, kLoggedAndShown, 0,
       Folders(&TSetupRequest::uninstall, "Trovanel uninstall...")},
      {"registerTrovanelD", {kRegisterMissing}, kLogged, 0, Select(&TSetupRequest::trovanelD), CheckFlag},
      {"registerTrovanelS", {kRegisterMissing}, kLogged, 0, Select(&TSetupRequest::trovanelS), CheckFlag},
      {"registerTrovanelThin", {kRegisterMissing}, kLogged, 0, Select(&TSetupRequest::thin), CheckFlag},
      {"registerTrovanelArchive", {kRegisterMissing}, kLogged, 0, Select(&TSetupRequest::archive), CheckFlag},
      {"registerTrovanelMobile", {kRegisterMissing}, kLogged, 0, Select(&TSetupRequest::mobile), CheckFlag},
      {"trovanelDIdent", {"TrovanelD Identifier not specified"}, kLogged, 0,
       [](CTrovanelAdmApp&, TSetupRequest& r, const std::vector<CString>& v) {
         // Environment variables are replaced in the second pass, so the request and the log hold
         // the expanded text.
         r.identifier = ExpandEnvVars(v[0], FALSE);
         ADM_LOG(PRIORITY_INFO, Info, "TrovanelD Identifier: '%s'.", r.identifier.GetString());
       }},
      {"trovanelSHost", {"TrovanelS host not specified"}, kLogged, 0,
       [](CTrovanelAdmApp&, TSetupRequest& r, const std::vector<CString>& v) {
         r.serverHost = ExpandEnvVars(v[0], FALSE);
         ADM_LOG(PRIORITY_INFO, Info, "TrovanelS host: '%s'.", r.serverHost.GetString());
       }},
      {"addPrinter",
       {"install printer not specified", kDirMissing, kSupportMissing, "driver name not specified",
        "printer name not specified", "printer type not specified"},
       kLoggedAndShown, 1, AddPrinter, CheckFlag},
      {"installSQLiteODBCDriver", {kDirMissing, kSupportMissing}, kLoggedAndShown, 0,
       [](CTrovanelAdmApp& app, TSetupRequest&, const std::vector<CString>& v) { app.InstallSQLiteODBCDriver(v[1]); }},
      {"dbUser", {"DBUser not specified"}, kLoggedAndShown, 0,
       [](CTrovanelAdmApp& app, TSetupRequest&, const std::vector<CString>& v) {
         ADM_LOG(PRIORITY_INFO, Info, "Registering DBUser '%s'...", v[0].GetString());
         if (!StoreCrypted(app, v[0], &RegSetHKLMTrovanelArcDBUserCrypted)) app.StepError("Unable to register DBUser");
       }},
      {"dbPassword", {"DBPassword not specified"}, kLoggedAndShown, 0,
       [](CTrovanelAdmApp& app, TSetupRequest&, const std::vector<CString>& v) {
         if (!RegisterDBPassword(app, v[0])) app.StepError("Unable to register DBPassword");
       }},
      // The command line is public (the process list): the password from a file of the caller's, or stdin.
      {"dbPasswordFile", {"DBPasswordFile not specified"}, kLoggedAndShown, 0,
       [](CTrovanelAdmApp& app, TSetupRequest&, const std::vector<CString>& v) {
         CString password, reason;
         // The file is opened in the second pass, so an unreadable one is a failed step and not a
         // refused line; options to its left have taken effect by then.
         if (!CSetupFiles::ReadSecretFile(v[0], password, reason)) {
           app.StepError("Unable to read DBPassword from '%s' (%s)", v[0].GetString(), reason.GetString());
           // Leaves before the registration, so that no empty password is stored and the failure
           // is counted once.
           return;
         }
         if (!RegisterDBPassword(app, password)) app.StepError("Unable to register DBPassword");
       }},
      {"dbName", {"DBName not specified"}, kLoggedAndShown, 0,
       [](CTrovanelAdmApp& app, TSetupRequest&, const std::vector<CString>& v) {
         ADM_LOG(PRIORITY_INFO, Info, "Registering DBName '%s'...", v[0].GetString());
         if (!RegSetHKLMTrovanelArcDBName(v[0])) app.StepError("Unable to register DBName");
       }},
      {"registerShortcuts", {}, kLogged, 0,
       [](CTrovanelAdmApp& app, TSetupRequest&, const std::vector<CString>&) { app.SetStartMenuShortcuts(FALSE, TRUE); }},
      {"unregisterShortcuts", {}, kLogged, 0,
       [](CTrovanelAdmApp& app, TSetupRequest&, const std::vector<CString>&) {
         app.SetStartMenuShortcuts(FALSE, FALSE);
       }},
      {"cleanRegister", {}, kLogged, 0, CleanRegister},
      {"mobileAPIListenAddress", {"mobileAPIListenAddress not specified"}, kLoggedAndShown, 0,
       Keep(&TSetupRequest::apiAddress)},
      {"mobileAPIListenPort", {"mobileAPIListenPort not specified"}, kLoggedAndShown, 0, Keep(&TSetupRequest::apiPort),
       CheckPort},
      {"mobileServerHostName", {"mobileServerHostName not specified"}, kLoggedAndShown, 0,
       Keep(&TSetupRequest::serverHostName)},
      {"mobileSSLCertificate", {"mobileSSLCertificate not specified"}, kLoggedAndShown, 0,
       Keep(&TSetupRequest::certificate)},
      {"mobileHTTPSListenAddress", {"mobileHTTPSListenAddress not specified"}, kLoggedAndShown, 0,
       Keep(&TSetupRequest::httpsAddress)},
      {"mobileHTTPSListenPort", {"mobileHTTPSListenPort  not specified"}, kLoggedAndShown, 0,
       Keep(&TSetupRequest::httpsPort), CheckPort},
  };
  for (size_t i = 1; i < m_arguments.size(); ++i) {
    ADM_LOG(PRIORITY_DEBUG, Debug, "Argument[%02d]=%s", static_cast<int>(i), MaskedArgument(m_arguments, i).GetString());
  }
  // The whole line is checked before any option is carried out: a refused one leaves everything as it was.
  for (BOOL apply : {FALSE, TRUE}) {
    // TakeOption moves the index past the option and its values, by the same amount in both
    // passes. For "-registerTrovanelThin 1 -install /i /s" the index goes 1, 3, 6 and the loop
    // ends.
    for (size_t index = 1; index < m_arguments.size();) {
      const TOptionSpec* found = FindOption(options, std::size(options), index);
      if (!found || !TakeOption(*found, request, index, apply)) return FALSE;
    }
  }
  return TRUE;
}

// Returns a pointer into the caller's table, valid as long as that table lives. Null means the
// argument was refused and the reason has already been shown.
const CTrovanelAdmApp::TOptionSpec* CTrovanelAdmApp::FindOption(const TOptionSpec* options, size_t count,
                                                                size_t index) const {
  const CString& argument = m_arguments[index];
  if (argument.Left(1) != "-" && argument.Left(1) != "/") {
    SetupMessageBox(FormatString("no option char '%s'", argument.GetString()), TROVANEL_ADM_NAME, MB_ICONERROR, FALSE);
    return nullptr;
  }
  for (size_t i = 0; i < count; ++i) {
    if (argument.Mid(1).CompareNoCase(options[i].name) == 0) return &options[i];
  }
  SetupMessageBox(FormatString("bad option '%s'", MaskedArgument(m_arguments, index).GetString()), TROVANEL_ADM_NAME,
                  MB_ICONERROR, FALSE);
  return nullptr;
}

// On entry the index stands on the option's name, on success just after its last value. After a
// failure it stands somewhere in between, and the caller must stop reading.
BOOL CTrovanelAdmApp::TakeOption(const TOptionSpec& option, TSetupRequest& request, size_t& index, BOOL apply) {
  std::vector<CString> values;
  for (LPCTSTR missing : option.missing) {
    // A required value is taken whatever it begins with. An absolute path such as "/opt/x" starts
    // with an option character too, so the first character cannot tell a value from an option.
    if (++index >= m_arguments.size()) {
      ADM_LOG(PRIORITY_ERROR, Error, "%s", missing);
      if (option.kind == kLoggedAndShown) SetupMessageBox(missing, TROVANEL_ADM_NAME, MB_ICONERROR, FALSE);
      return FALSE;
    }
    values.push_back(m_arguments[index]);
  }
  // The optional value is likewise taken without a look at its first character. An addPrinter that
  // leaves out the driver folder therefore has to be the last option on the line.
  for (size_t i = 0; i < option.optionalValues && index + 1 < m_arguments.size(); ++i) {
    values.push_back(m_arguments[++index]);
  }
  ++index;
  CString reason;
  // Checks run only in the first pass; the second relies on them and cannot refuse anything.
  if (apply) {
    option.apply(*this, request, values);
  } else if (option.check && !option.check(values, reason)) {
    CString text = FormatString("-%s: %s", option.name, reason.GetString());
    ADM_LOG(PRIORITY_ERROR, Error, "%s", text.GetString());
    SetupMessageBox(text, TROVANEL_ADM_NAME, MB_ICONERROR, FALSE);
    return FALSE;
  }
  return TRUE;
}

// On success the request's folders are replaced by the paths the check returned. Pointers to their
// text must therefore be taken after this call, as RunInstallation and RunUninstallation do.
BOOL CTrovanelAdmApp::CheckSetupFolders(TSetupRequest& request) {
  CString reason;
  if (CSetupFiles::IsProtectedInstallation(request.installDir, request.supportDir, reason)) return TRUE;
  StepError("Installation refused: %s", reason.GetString());
  return FALSE;
}

void CTrovanelAdmApp::RunInstallation(TSetupRequest& request) {
  if (!CheckSetupFolders(request)) return;
  // The flags this run sets anew, taken back when a step fails: a module counts as installed only
  // after an installation that did all its work.
  std::vector<BOOL (*)(BOOL)> setAnew;
  // Read before InstallModules, which sets the flags itself; afterwards a new module could not be
  // told from an old one. If thin was installed earlier and mobile is new, a failed step clears
  // mobile and leaves thin.
  for (const TModuleFlag& flag : kModuleFlags) {
    if (request.*flag.selected && !flag.installed()) setAnew.push_back(flag.set);
  }
  // Options such as dbUser may already have counted failures. Comparing with this value makes only
  // the installation's own steps matter: 1 before and 1 after keeps the flags.
  int failedBefore = m_failedSteps;
  InstallModules(request);
  if (m_failedSteps == failedBefore || setAnew.empty()) return;
  for (BOOL (*set)(BOOL) : setAnew) set(FALSE);
  ADM_LOG(PRIORITY_ERROR, Error, "%s", "The installation failed: the module flags it set are taken back");
}

// A step that reports an error does not stop the ones after it, except for the printers. The flags
// set here are provisional until RunInstallation has compared the failure count.
void CTrovanelAdmApp::InstallModules(const TSetupRequest& request) {
  LPCTSTR installDir = request.installDir, supportDir = request.supportDir;
  ReportInfoEvent(TROVANEL_ADM_EVENT_SOURCE, ProductStamp("Installation started for %s-%s[%s]"));
  ADM_LOG(PRIORITY_INFO, Info, "Installing Trovanel within directory '%s'", installDir);
  if (!RegSetHKLMTrovanelInstallDir(request.installDir)) StepError("Unable to set TrovanelInstallDir");
  // Does nothing when the key file exists, for instance because dbUser or dbPassword created it
  // earlier in this run.
  EnsureStoredValueKey();
  if (request.archive) {
    ADM_LOG(PRIORITY_INFO, Info, "%s", "Registering archive server...");
    RegSetHKLMTrovanelArchiveInstalled(TRUE);
    RegisterArchiveServer(installDir, supportDir);
  }
  if (request.trovanelD) {
    ADM_LOG(PRIORITY_INFO, Info, "%s", "Registering TrovanelD...");
    RegSetHKLMTrovanelDInstalled(TRUE);
    RegisterTrovanelDIdentification(installDir, supportDir, request.serverHost, request.identifier);
  }
  if (request.trovanelS) {
    ADM_LOG(PRIORITY_INFO, Info, "%s", "Registering TrovanelS...");
    RegSetHKLMTrovanelSInstalled(TRUE);
  }
  if (request.mobile) {
    ADM_LOG(PRIORITY_INFO, Info, "%s", "Registering TrovanelMobile...");
    RegSetHKLMTrovanelMobileInstalled(TRUE);
    // Tests the installed state and not the selection, so an archive module from an earlier run is
    // enough. The archive step comes first, so one selected in this run counts too. The message is
    // a warning and not a failed step.
    if (!CTrovanelCommon::IsTrovanelArchiveInstalled()) {
      SetupMessageBox("The mobile module needs the archive module (-registerTrovanelArchive 1): its log-on "
                      "registers the device in the archive database", TROVANEL_ADM_NAME, MB_ICONWARNING);
    }
    InstallTrovanelMobileServer(installDir, supportDir, request.apiAddress, request.apiPort, request.serverHostName,
                                request.certificate, request.httpsAddress, request.httpsPort);
  }
  if (request.thin) {
    ADM_LOG(PRIORITY_INFO, Info, "%s", "Registering TrovanelThin ...");
    RegSetHKLMTrovanelThinInstalled(TRUE);
    RegisterThinServer(installDir, supportDir);
  }
  // The monitor is shared by two modules and the service by four, so each is set up once after the
  // modules. The mobile module alone brings neither. RunUninstallation uses the same grouping for
  // the removal.
  if (request.trovanelS || request.thin) {
    CopySupportFile("TrovanelMonMngr.exe", installDir, supportDir);
    RegisterTrovanelMon(installDir, supportDir);
  }
  if (request.archive || request.trovanelS || request.trovanelD || request.thin) {
    RegisterTrovanelSvc(installDir, supportDir);
  }
  if (request.archive || request.thin) CopySupportFile("TrovanelUtil.exe", installDir, supportDir);
  // A printer failure ends the installation here, without the menu entries and the "finished"
  // event. InstallPrinters has reported it through StepError, so the new flags are taken back.
  if (request.thin && !request.printers.empty() && !InstallPrinters(request.printers)) return;
  RemovePreviousReleaseMenuEntries();
  SetStartMenuShortcuts(request.trovanelD, TRUE, supportDir);
  ReportInfoEvent(TROVANEL_ADM_EVENT_SOURCE, ProductStamp("Installation finished for %s-%s[%s]"));
}

// Goes by the flags of the installed modules, not by the module options on the command line, so
// those cannot limit the removal to one module.
void CTrovanelAdmApp::RunUninstallation(TSetupRequest& request) {
  if (!CheckSetupFolders(request)) return;
  LPCTSTR installDir = request.installDir, supportDir = request.supportDir;
  ReportInfoEvent(TROVANEL_ADM_EVENT_SOURCE, ProductStamp("Uninstallation started for %s-%s[%s]"));
  ADM_LOG(PRIORITY_INFO, Info, "Uninstalling Trovanel from directory '%s'", installDir);
  // Collects which shared parts have to go, since each flag is cleared as soon as its module is
  // handled and could not be asked again below. With the archive module alone, the service is
  // removed and the monitor is left untouched.
  BOOL removeService = FALSE, removeMonitor = FALSE;
  if (CTrovanelCommon::IsTrovanelArchiveInstalled()) {
    ADM_LOG(PRIORITY_INFO, Info, "%s", "Unregistering archive server...");
    UnregisterArchiveServer(installDir, supportDir);
    RegSetHKLMTrovanelArchiveInstalled(FALSE);
    removeService = TRUE;
  }
  if (CTrovanelCommon::IsTrovanelDInstalled()) {
    ADM_LOG(PRIORITY_INFO, Info, "%s", "Unregistering TrovanelD...");
    RegSetHKLMTrovanelDInstalled(FALSE);
    removeService = TRUE;
  }
  if (CTrovanelCommon::IsTrovanelSInstalled()) {
    ADM_LOG(PRIORITY_INFO, Info, "%s", "Unregistering TrovanelS...");
    RegSetHKLMTrovanelSInstalled(FALSE);
    removeService = removeMonitor = TRUE;
  }
  if (CTrovanelCommon::IsTrovanelThinInstalled()) {
    ADM_LOG(PRIORITY_INFO, Info, "%s", "Unregistering TrovanelThin ...");
    UnregisterThinServer(installDir, supportDir);
    RegSetHKLMTrovanelThinInstalled(FALSE);
    removeService = removeMonitor = TRUE;
  }
  if (removeMonitor) UnregisterTrovanelMon(installDir, supportDir);
  if (removeService) UnregisterTrovanelSvc(installDir, supportDir);
  // Both folders: an earlier installation may have written the one this run's modules do not name.
  SetStartMenuShortcuts(TRUE, FALSE);
  SetStartMenuShortcuts(FALSE, FALSE);
  RemovePreviousReleaseMenuEntries();
  // Each text that comes back is shown as a warning and does not count as a failed step.
  for (const CString& left : RemoveMadeFolders()) SetupMessageBox(left, TROVANEL_ADM_NAME, MB_ICONWARNING);
  LogWhatUninstallKeeps();
  for (LPCTSTR source : {TROVANEL_ADM_EVENT_SOURCE, "Trovanel Monitor", "Trovanel Server Service"}) {
    RemoveEventSource(source);
  }
  ReportInfoEvent(TROVANEL_ADM_EVENT_SOURCE, ProductStamp("Uninstallation finished for %s-%s[%s]"));
}

void CTrovanelAdmApp::ReportInfoEvent(LPCTSTR sourceName, LPCTSTR text) {
  CEventSource source(sourceName);
  HANDLE log = source.Register();
  // Without a log handle the event is dropped silently; setup does not depend on the event log.
  if (!log) return;
  const char* strings[] = {text};
  ReportEvent(log, EVENTLOG_INFORMATION_TYPE, 0, 1, nullptr, 1, 0, strings, nullptr);
}

BOOL CTrovanelAdmApp::RemoveEventSource(LPCTSTR sourceName) {
  CString subKey = FormatString("SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\%s", sourceName);
  if (subKey.GetLength() >= MAX_PATH) return FALSE;
  // Opened with an empty subkey, so that subKey, the full path below HKEY_LOCAL_MACHINE, can be
  // deleted from there.
  CRegistry key(HKEY_LOCAL_MACHINE, "", nullptr, KEY_ALL_ACCESS);
  return key.Open() && key.DeleteKeyAndSubKeys(subKey);
}

void CTrovanelAdmApp::EnsureStoredValueKey() {
  CString path = GetStoredValueKeyPath(), error;
  // An existing key must stay: values encrypted with it could not be read with a new one, and
  // other machines may hold copies of it.
  if (FileExists(path)) return;
  if (!CreateStoredValueKey(error)) {
    StepError("Unable to create the stored-value key (%s)", error.GetString());
    return;
  }
  ADM_LOG(PRIORITY_INFO, Info, "Stored-value key '%s' created: every machine of one archive needs a copy of it",
          path.GetString());
}

void CTrovanelAdmApp::LogWhatUninstallKeeps() {
  // The uninstallation does not clear the mobile flag, so it still tells here whether the module
  // was installed.
  if (CTrovanelCommon::IsTrovanelMobileInstalled()) ADM_LOG(PRIORITY_INFO, Info, "Kept on purpose: %s", kKeptMobileFlag);
  for (LPCTSTR kept : kKeptByUninstall) ADM_LOG(PRIORITY_INFO, Info, "Kept on purpose: %s", kept);
}

// Reports and counts a failed step but does not end anything; callers return or go on themselves.
// The arguments are read printf-style, so a CString has to be passed through GetString().
void CTrovanelAdmApp::StepError(LPCTSTR format, ...) {
  ++m_failedSteps;
  va_list args;
  va_start(args, format);
  CString text;
  text.FormatV(format, args);
  va_end(args);
  // Shown as well: the setup mode has no window, and a failed step must not pass unseen on screen.
  SetupMessageBox(text, TROVANEL_ADM_NAME, MB_ICONERROR, FALSE);
  // The finished text goes through "%s", because a percent sign in a path or name would otherwise
  // be read as a format.
  ADM_LOG(PRIORITY_ERROR, Error, "%s", text.GetString());
}

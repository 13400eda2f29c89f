// The installation steps of the modules, the SQLite ODBC driver and the menu shortcuts.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/base/PathUtils.h"
#include "commonlibcpp/base/ProtectedPath.h"
#include "commonlibcpp/base/StringArrayEx.h"
#include "commonlibcpp/base/SystemUtils.h"
#include "commonlibcpp/base/Registry.h"
#include "console/setup/MadeFolders.h"
#include "console/setup/PreviousMenuEntries.h"
#include "console/setup/SetupFiles.h"
#include "console/setup/SetupLog.h"
#include "commonlibcpp/base/Shortcuts.h"
#include "commonlibcpp/base/ShellFolders.h"
#include "commonlibcpp/odbc/Utils.h"
#include "console/setup/TrovanelAdmApp.h"
#include "platform/Environment.h"
#include "platform/Module.h"
#include "platform/SocketUnits.h"
#include "productcommon/common/ConverterUidRange.h"
#include "productcommon/common/EmbeddedArchive.h"
#include "productcommon/common/TrovanelCommon.h"
#include "productcommon/settings/ModuleFlags.h"
#include "productcommon/settings/Settings.h"

namespace {

const char kSQLiteDriverName[] = "SQLite3 ODBC Driver";
const char kSQLiteDsnName[] = "TrovanelArchiveSQLite";
const char kWinlogonKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
// The product's programs outside this system: a support folder without them (the Linux one) installs
// the modules without them.
const char* const kOutsidePrograms[] = {"TrovanelMonMngr.exe", "TrovanelUtil.exe", "TrovanelUSR.exe",
                                        "TrovanelSendTo.exe", "TrovanelCopy.exe"};

BOOL IsOutsideProgram(LPCTSTR fileName) {
  for (LPCTSTR program : kOutsidePrograms) {
    if (CString(program).CompareNoCase(fileName) == 0) return TRUE;
  }
  return FALSE;
}

// With a module installed the command goes into the Winlogon list "AppSetup" (the server form, where
// the print service looks for it), else into the value TrovanelServer; removal clears both.
BOOL StoreLogonCommand(const CString& path, BOOL remove) {
  if (remove) {
    RegSetHKLMWinlogonTrovanelServer(TRUE, path);
    if (!RegistryKeyExists(HKEY_LOCAL_MACHINE, kWinlogonKey)) return TRUE;
  } else if (!CTrovanelCommon::IsServerOS()) {
    return RegSetHKLMWinlogonTrovanelServer(FALSE, path);
  }
  CRegistry key(HKEY_LOCAL_MACHINE, kWinlogonKey, nullptr, KEY_ALL_ACCESS);
  return key.Open(TRUE) && key.AddRemoveListItem(remove, "AppSetup", path, ",");
}

// "address:port" with one part replaced; the text unchanged when it has no ':'.
CString ReplaceAddressPart(const CString& text, LPCTSTR value, int part) {
  CStringArrayEx parts;
  parts.Split(text, ":");
  if (parts.GetSize() < 2) return text;
  return part == 0 ? FormatString("%s:%s", value, parts[1].GetString())
                   : FormatString("%s:%s", parts[0].GetString(), value);
}

// The "address:port" text with the given parts replaced. Each given part's line shows the value that is
// kept, both parts applied: the address line showed the stored port when a port was given too.
CString OverrideAddress(const CString& text, LPCTSTR address, LPCTSTR port, LPCTSTR what) {
  CString value = text;
  if (*address) value = ReplaceAddressPart(value, address, 0);
  if (*port) value = ReplaceAddressPart(value, port, 1);
  if (*address) ADM_LOG(PRIORITY_INFO, Info, "Overridding %s address with '%s'...", what, value.GetString());
  if (*port) ADM_LOG(PRIORITY_INFO, Info, "Overridding %s port with '%s'...", what, value.GetString());
  return value;
}

// unixODBC's system folder, ODBCSYSINI (the root's etc unless the caller named one), and its user file
// inside it, given to odbcinst through the environment so that a private root's registrations stay inside it.
CString OdbcSystemFolder() {
  ODBC::CUtils::UseRootConfiguration();
  return GetEnvVar("ODBCSYSINI");
}

// The template's folder: the machine's run folder for root's setup (nothing outside the root, not even
// in root's home), the caller's private folder otherwise.
CString OdbcTemplateFolder() {
  if (geteuid() != 0) return GetPrivateTempFolder();
  CString folder = TrovanelRootPath("run/trovanel");
  CreateFolderTree(folder);
  return folder;
}

// odbcinst with a template file (0600, made with O_EXCL by mkstemp), removed afterwards.
BOOL RunOdbcinst(std::vector<CString> argv, const CString& templateText, CString& error) {
  OdbcSystemFolder();
  CString path = CombinePath(OdbcTemplateFolder(), "TrovanelAdm-odbc-XXXXXX");
  int fd = mkstemp(path.GetBuffer(path.GetLength()));
  path.ReleaseBuffer();
  if (fd < 0) {
    error = GetLastErrorText();
    return FALSE;
  }
  BOOL written = write(fd, templateText.GetString(), templateText.GetLength()) == templateText.GetLength();
  close(fd);
  argv.push_back(path);
  DWORD exitCode = 1;
  BOOL ran = written && CSetupFiles::RunProgram(argv, nullptr, exitCode);
  if (!ran) error = GetLastErrorText();
  if (ran && exitCode != 0) error.Format("odbcinst ended with exit code %u", exitCode);
  unlink(path);
  return ran && exitCode == 0;
}

// Adds a system data source (its odbc.ini section as text); odbcinst adds them only to an existing
// odbc.ini of unixODBC's system folder, which is made first. FALSE with the failed part's text in
// fileError (the file) or odbcinstError (odbcinst).
BOOL AddSystemDsn(const CString& text, CString& fileError, CString& odbcinstError) {
  CString systemIni = CombinePath(OdbcSystemFolder(), "odbc.ini");
  if (!FileExists(systemIni) && !CSetupFiles::WriteFile(systemIni, "", 0644, fileError)) return FALSE;
  return RunOdbcinst({"odbcinst", "-i", "-s", "-l", "-f"}, text, odbcinstError);
}

// The support folder of the install layout beside its programs folder: <p>/bin and
// <p>/share/trovanel/support.
CString LayoutSupportFolder(const CString& installDir) {
  int slash = installDir.ReverseFind('/');
  return (slash > 0 ? installDir.Left(slash) : CString()) + "/share/trovanel/support";
}

// The print service's converters run as uids of a reserved range that no account may hold: those
// that do are named (conversions never run as them), without failing the installation.
void WarnOfAccountsInConverterUidRange() {
  std::vector<CString> accounts = ListAccountsInConverterUidRange();
  if (accounts.empty()) return;
  CString names;
  for (const CString& account : accounts) names += (names.IsEmpty() ? "" : ", ") + account;
  SetupMessageBox(FormatString("The converters' reserved uid range %u-%u holds %s: conversions never run as "
                               "these ids, but no account or group should hold one",
                               CONVERTER_UID_BASE, CONVERTER_UID_BASE + CONVERTER_UID_COUNT - 1, names.GetString()),
                  TROVANEL_ADM_NAME, MB_ICONWARNING);
}

}  // namespace

BOOL CTrovanelAdmApp::RunSetupScript(LPCTSTR scriptName, LPCTSTR installDir, LPCTSTR supportDir) {
  std::vector<CString> argv = CSetupFiles::ScriptArguments(scriptName, installDir, supportDir);
  CString line = CSetupFiles::ArgumentsText(argv), reason;
  ADM_LOG(PRIORITY_INFO, Info, "Executing '%s'...", line.GetString());
  if (!CProtectedPath::IsProtectedFile(argv[1], reason)) {
    StepError("Unable to execute '%s' (%s)", line.GetString(), reason.GetString());
    return FALSE;
  }
  DWORD exitCode = 0;
  if (!CSetupFiles::RunProgram(argv, supportDir, exitCode)) {
    StepError("Unable to execute '%s' (%s)", line.GetString(), GetLastErrorText());
    return FALSE;
  }
  ADM_LOG(PRIORITY_INFO, Info, "%s", "Command successfully executed.");
  if (exitCode != 0) StepError("'%s' ended with exit code %u", line.GetString(), exitCode);
  return TRUE;
}

void CTrovanelAdmApp::CopySupportFile(LPCTSTR fileName, LPCTSTR installDir, LPCTSTR supportDir) {
  CString name = CSetupFiles::ScriptName(fileName), source = CombinePath(supportDir, name), reason;
  if (IsOutsideProgram(fileName) && !FileExists(source)) {
    ADM_LOG(PRIORITY_INFO, Info, "%s (a program outside this system) is not in '%s': not copied", name.GetString(),
            supportDir);
    return;
  }
  ADM_LOG(PRIORITY_INFO, Info, "Copying file %s to %s...", name.GetString(), installDir);
  if (!DirectoryExists(installDir)) CreateDirectoryTree(installDir);
  if (!CSetupFiles::InstallFile(source, CombinePath(installDir, name), CSetupFiles::FileMode(name), reason)) {
    StepError("Unable to copy file %s to %s (%s)", name.GetString(), installDir, reason.GetString());
    return;
  }
  ADM_LOG(PRIORITY_INFO, Info, "file %s successfully copied to %s.", name.GetString(), installDir);
}

void CTrovanelAdmApp::RegisterArchiveServer(LPCTSTR installDir, LPCTSTR supportDir) {
  ADM_LOG(PRIORITY_INFO, Info, "Registering archive server with install dir '%s'...", installDir);
  RunSetupScript("TrovanelArchive_Install.cmd", installDir, supportDir);
  AddArchiveDataSource();
}

BOOL CTrovanelAdmApp::AddArchiveDataSource() {
  CString name = CEmbeddedArchive::DataSourceName(), error;
  ADM_LOG(PRIORITY_INFO, Info, "Adding ODBC system DSN '%s'...", name.GetString());
  CString text = FormatString("[%s]\nDescription=Trovanel embedded archive\nDriver=%s\nDatabase=%s\n", name.GetString(),
                              CEmbeddedArchive::DriverPath().GetString(), CEmbeddedArchive::DatabasePath().GetString());
  if (!AddSystemDsn(text, error, error)) {
    StepError("Unable to add ODBC system DSN '%s' (%s)", name.GetString(), error.GetString());
    return FALSE;
  }
  ADM_LOG(PRIORITY_INFO, Info, "ODBC system DSN '%s' successfully added.", name.GetString());
  return TRUE;
}

BOOL CTrovanelAdmApp::RemoveArchiveDataSource() {
  CString name = CEmbeddedArchive::DataSourceName();
  ADM_LOG(PRIORITY_INFO, Info, "Removing ODBC system DSN '%s'...", name.GetString());
  OdbcSystemFolder();
  DWORD exitCode = 1;
  if (!CSetupFiles::RunProgram({"odbcinst", "-u", "-s", "-l", "-n", name}, nullptr, exitCode) || exitCode != 0) {
    StepError("Unable to remove ODBC system DSN '%s' (%s)", name.GetString(), "odbcinst -u");
    return FALSE;
  }
  ADM_LOG(PRIORITY_INFO, Info, "ODBC system DSN '%s' removed.", name.GetString());
  return TRUE;
}

void CTrovanelAdmApp::RegisterTrovanelDIdentification(LPCTSTR, LPCTSTR, LPCTSTR serverHost, LPCTSTR identifier) {
  if (!*serverHost && !*identifier) return;
  ADM_LOG(PRIORITY_INFO, Info, "Registering TrovanelS host '%s' and TrovanelD identifier '%s'...", serverHost,
          identifier);
  if (!RegSetHKLMTrovanelSvcTrovanelDIdentActivated(TRUE) || !RegSetHKLMTrovanelSvcTrovanelSHost(serverHost) ||
      !RegSetHKLMTrovanelSvcTrovanelDIdentifier(identifier)) {
    StepError("Unable to register TrovanelD identification");
  }
}

void CTrovanelAdmApp::InstallTrovanelMobileServer(LPCTSTR installDir, LPCTSTR supportDir, LPCTSTR apiAddress,
                                                  LPCTSTR apiPort, LPCTSTR serverHostName, LPCTSTR certificate,
                                                  LPCTSTR httpsAddress, LPCTSTR httpsPort) {
  ADM_LOG(PRIORITY_INFO, Info,
          "Installing TrovanelMobile server with install dir '%s', support dir '%s', MobileAPIListenAddrPort: %s:%s, "
          "MobileServerHostName:%s, MobileAPISSLCertificate:%s, MobileHTTPSListenAddrPort: %s:%s...",
          installDir, supportDir, apiAddress, apiPort, serverHostName, certificate, httpsAddress, httpsPort);
  CopySupportFile("TrovanelMobileServer.cmd", installDir, supportDir);
  BOOL written = TRUE;
  if (*apiAddress || *apiPort) {
    written &= RegSetHKLMTrovanelSvcMobileServerHTTPDListenAddr(
        OverrideAddress(RegGetHKLMTrovanelSvcMobileServerHTTPDListenAddr(), apiAddress, apiPort, "Mobile API"));
  }
  if (*serverHostName) written &= RegSetHKLMTrovanelSvcMobileServerTrovanelServers(serverHostName);
  CString https = OverrideAddress("0.0.0.0:443", httpsAddress, httpsPort, "HTTPS Mobile API");
  if (*certificate) {
    ADM_LOG(PRIORITY_INFO, Info, "Registering STunnel service with certificate:%s, HTTPS listening %s...", certificate,
            https.GetString());
    written &= RegSetHKLMTrovanelSvcMobileServerSSLEnabled(TRUE) &&
               RegSetHKLMTrovanelSvcMobileServerSSLCertificate(certificate) &&
               RegSetHKLMTrovanelSvcMobileServerHTTPSListenAddr(https);
  }
  if (!written) StepError("%s", "Unable to register the TrovanelMobile settings");
  WriteMobileSocketUnits();
  WriteMobilePamService();
  WarnOfAccountsInConverterUidRange();
  ADM_LOG(PRIORITY_INFO, Info, "%s", "End of installing TrovanelMobile");
}

// Under systemd the mobile API's port is held by its socket units from now on, also over a boot before the
// service's next start: its address as the service reads it (a stored one; the default's is the
// service's to write at its start).
void CTrovanelAdmApp::WriteMobileSocketUnits() {
  CString stored, host, port;
  if (!RegGetHKLMTrovanelSvcMobileServerHTTPDListenAddr(stored)) return;
  CTrovanelCommon::SplitHostPort(stored, "2880", host, port);
  if (!WriteAddedServiceSocket("TrovanelSvc", {"mobile", FALSE, host + ":" + port})) {
    StepError("Unable to write the mobile API's socket units (%s)", GetLastErrorText());
  }
}

// The mobile server signs users in through the PAM service "trovanel": by default the system's own
// authentication and account rules, named by their full paths, as the service reads this file from
// the root's folder. A file the administrator already has is never replaced.
void CTrovanelAdmApp::WriteMobilePamService() {
  static const char kService[] = "@include /etc/pam.d/common-auth\n@include /etc/pam.d/common-account\n";
  CString folder = TrovanelRootPath("etc/pam.d");
  CString path = folder + "/trovanel";
  std::error_code failed;
  std::filesystem::create_directories(folder.GetString(), failed);
  int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0 && errno == EEXIST) {
    ADM_LOG(PRIORITY_INFO, Info, "PAM service file '%s' already exists: kept", path.GetString());
    return;
  }
  BOOL written = fd >= 0 && fchmod(fd, 0644) == 0 &&
                 write(fd, kService, sizeof(kService) - 1) == static_cast<ssize_t>(sizeof(kService) - 1);
  CString reason = written ? CString() : CString(strerror(errno));
  if (fd >= 0 && close(fd) != 0 && written) {
    written = FALSE;
    reason = strerror(errno);
  }
  if (!written) {
    StepError("Unable to write PAM service file '%s' (%s)", path.GetString(), reason.GetString());
    return;
  }
  ADM_LOG(PRIORITY_INFO, Info, "PAM service file '%s' written", path.GetString());
}

// The logon command of the user sessions: the configuration store's value and an autostart entry of
// every user's sessions that runs it.
void CTrovanelAdmApp::RegisterLogonCommand(LPCTSTR installDir, BOOL remove) {
  CString path = CombinePath(installDir, TROVANEL_LOGON_COMMAND), name = TROVANEL_LOGON_COMMAND;
  ADM_LOG(PRIORITY_INFO, Info, remove ? "Unregistering '%s' in '%s'..." : "Registering '%s' in '%s'...",
          path.GetString(), kWinlogonKey);
  BOOL stored = StoreLogonCommand(path, remove);
  std::vector<CString> missing;
  if (!remove) missing = MissingFolders(GetSpecialFolderPath(CSIDL_COMMON_STARTUP));
  BOOL linked = SetShortcut(CSIDL_COMMON_STARTUP, "TrovanelServer", path, installDir, nullptr, nullptr, !remove);
  RecordMadeFolders(missing);
  if (stored && linked) {
    ADM_LOG(PRIORITY_INFO, Info, remove ? "'%s' in '%s' successfully unregistered." : "'%s' in '%s' successfully registered.",
            name.GetString(), kWinlogonKey);
  } else {
    StepError(remove ? "'%s' in '%s' not successfully unregistered." : "'%s' in '%s' not successfully registered.",
              name.GetString(), kWinlogonKey);
  }
}

void CTrovanelAdmApp::RegisterThinServer(LPCTSTR installDir, LPCTSTR supportDir) {
  ADM_LOG(PRIORITY_INFO, Info, "Registering thin server with install dir '%s'...", installDir);
  RegisterLogonCommand(installDir, FALSE);
  for (LPCTSTR file : {"TrovanelUSR.exe", "TrovanelSendTo.exe", "TrovanelCopy.exe"}) {
    CopySupportFile(file, installDir, supportDir);
  }
  RunSetupScript("TrovanelThin_Install.cmd", installDir, supportDir);
}

void CTrovanelAdmApp::RegisterTrovanelMon(LPCTSTR installDir, LPCTSTR supportDir) {
  ADM_LOG(PRIORITY_INFO, Info, "Registering TrovanelMon with install dir '%s'...", installDir);
  RunSetupScript("TrovanelMon_Install.cmd", installDir, supportDir);
}

void CTrovanelAdmApp::RegisterTrovanelSvc(LPCTSTR installDir, LPCTSTR supportDir) {
  ADM_LOG(PRIORITY_INFO, Info, "Registering TrovanelSvc with install dir '%s'...", installDir);
  RunSetupScript("TrovanelSvc_Install.cmd", installDir, supportDir);
}

BOOL CTrovanelAdmApp::InstallSQLiteODBCDriver(LPCTSTR) {
  CString driver = CEmbeddedArchive::DriverPath(), error;
  ADM_LOG(PRIORITY_INFO, Info, "%s", "Registering SQLite3 ODBC driver...");
  if (!FileExists(driver)) {
    StepError("Unable to register '%s' driver (%s not found)", kSQLiteDriverName, driver.GetString());
    return FALSE;
  }
  CString text = FormatString("[%s]\nDescription=%s\nDriver=%s\nSetup=%s\n", kSQLiteDriverName, kSQLiteDriverName,
                              driver.GetString(), driver.GetString());
  if (!RunOdbcinst({"odbcinst", "-i", "-d", "-f"}, text, error)) {
    StepError("Unable to register '%s' driver (%s)", kSQLiteDriverName, error.GetString());
    return FALSE;
  }
  ADM_LOG(PRIORITY_INFO, Info, "Driver successfully '%s' installed.", kSQLiteDriverName);
  ADM_LOG(PRIORITY_INFO, Info, "%s", "SQLite 3 ODBC driver successfully installed.");
  return TRUE;
}

BOOL CTrovanelAdmApp::AddSQLiteSystemDsn(LPCTSTR dataDir) {
  ADM_LOG(PRIORITY_INFO, Info, "Querying for ODBC driver '%s'...", kSQLiteDriverName);
  DWORD exitCode = 1;
  OdbcSystemFolder();
  if (!CSetupFiles::RunProgram({"odbcinst", "-q", "-d", "-n", kSQLiteDriverName}, nullptr, exitCode) || exitCode) {
    StepError("'%s' driver not registered (%s)", kSQLiteDriverName, "odbcinst -q");
    return FALSE;
  }
  ADM_LOG(PRIORITY_INFO, Info, "Adding ODBC system DSN '%s'...", kSQLiteDsnName);
  CString text = FormatString("[%s]\nDriver=%s\nDatabase=%s/TrovanelArchiveDB/TrovanelArchive.sql3\n", kSQLiteDsnName,
                              kSQLiteDriverName, dataDir);
  CString fileError, odbcinstError;
  if (!AddSystemDsn(text, fileError, odbcinstError)) {
    if (!fileError.IsEmpty()) StepError("Unable to set value 'Driver' (%s)", fileError.GetString());
    if (!odbcinstError.IsEmpty()) StepError("Unable to set value 'Database' (%s)", odbcinstError.GetString());
    return FALSE;
  }
  ADM_LOG(PRIORITY_INFO, Info, "ODBC system DSN '%s' successfully added.", kSQLiteDsnName);
  return TRUE;
}

// The uninstall entry names both folders of the installation (its scripts lie in the support folder).
void CTrovanelAdmApp::SetStartMenuShortcuts(BOOL trovanelD, BOOL create, LPCTSTR supportDir) {
  ADM_LOG(PRIORITY_INFO, Info, "%s shortcuts in StartMenu for All Users...", create ? "Registering" : "Unregistering");
  LPCTSTR folder = trovanelD ? "Brevok\\Trovanel D" : "Brevok\\Trovanel Server";
  CString program = GetModulePath(), installDir = RegGetHKLMTrovanelInstallDir();
  CString support = supportDir ? CString(supportDir) : LayoutSupportFolder(installDir);
  CString uninstall = FormatString("-uninstall \"%s\" \"%s\"", installDir.GetString(), support.GetString());
  // Where the system has no menu folder, the one the setup makes goes with the uninstallation.
  std::vector<CString> missing;
  if (create) missing = MissingFolders(GetSpecialFolderPath(CSIDL_COMMON_PROGRAMS));
  if (!SetCommonProgramsShortcut("Trovanel Administrator", program, nullptr, nullptr, folder, create) ||
      !SetCommonProgramsShortcut("Uninstall Trovanel", program, nullptr, uninstall, folder, create)) {
    StepError("Unable to %s the shortcuts in '%s'", create ? "create" : "remove", folder);
  }
  RecordMadeFolders(missing);
}

void CTrovanelAdmApp::RemovePreviousReleaseMenuEntries() {
  for (const CString& left : RemovePreviousMenuEntries()) SetupMessageBox(left, TROVANEL_ADM_NAME, MB_ICONWARNING);
}

/*
 * Installs and removes the ICA client's driver modules, in two stages played by the same program.
 * RunClientPackageInstaller checks the command line, starts logging and calls
 * ClientPackageInstallerMain, which turns the options into a RunState. A plain install copies the
 * program to a lasting folder and runs that copy with installer mode off; the copy, like an
 * uninstall, goes to RunWorker, which finds the client, unpacks the embedded files and applies the
 * module steps. Failures are gathered in one errorText, which is shown and stored in the registry
 * at the end. The logger s_log is shared by the steps and has to be set before they run.
 */
#include "client/installers/ClientPackageInstaller.h"

#include <grp.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "client/agent/ClientSettings.h"
#include "client/installers/ExtractResource.h"
#include "client/installers/IcaClientLocation.h"
#include "client/installers/InstallerReport.h"
#include "client/installers/ModuleIni.h"
#include "client/installers/ModuleRegistry.h"
#include "client/installers/PrivateFolder.h"
#include "commonlibcpp/base/CommandLineCheck.h"
#include "commonlibcpp/base/CommandLineParser.h"
#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/base/PathUtils.h"
#include "commonlibcpp/base/Registry.h"
#include "commonlibcpp/log/LogFactory.h"
#include "platform/Environment.h"
#include "platform/FileReplace.h"
#include "platform/FileSystem.h"
#include "platform/Handle.h"
#include "platform/Module.h"
#include "platform/ModuleResource.h"
#include "platform/Process.h"
#include "productcommon/common/TrovanelCommon.h"

namespace {

// Serves as the folder name of the copy, the key of the uninstall entry, the name given to private
// folders and the name of the logging configuration. Install and uninstall must agree on it, or
// the entry is not found again.
const char kBuildName[] = "TrovanelClientICA";
const char kDisplayName[] = "Trovanel Client ICA 4.7";
const char kVersion[] = "4.7.0220";
const char kTray[] = "TrovanelTray";
const char kDriver[] = "vdTrvnlN.so";
const char kCompatibleDriver[] = "vdDlvneN.so";

// Runs the rest of its arguments with their output in the log file ($1), ending with their exit code.
// Their standard error also reaches the caller's (through tee, the exit code handed out on descriptor
// 3), so that the reason of a failure is seen where the run was started. The arguments are never part
// of the script's text.
const char kAutoExecuteScript[] =
    "#!/bin/sh\n"
    "log=\"$1\"; shift\n"
    "echo \"Executing $0\" >\"$log\"\n"
    "echo \"Executing $1 from $(pwd)...\" >>\"$log\"\n"
    "exec 4>&1\n"
    "status=$({ { \"$@\" 2>&1 >>\"$log\" 3>&- 4>&-; echo $? >&3; } | tee -a \"$log\" >&2 3>&- 4>&-; } 3>&1 1>&4)\n"
    "exit \"${status:-1}\"\n";
// Removes the program ($1), its folder when empty, then the script and its own folder.
const char kAutoRemoveScript[] =
    "#!/bin/sh\n"
    "sleep 1\n"
    "rm -f -- \"$1\"\n"
    "rmdir -- \"$(dirname -- \"$1\")\" 2>/dev/null\n"
    "rm -f -- \"$0\"\n"
    "rmdir -- \"$(dirname -- \"$0\")\" 2>/dev/null\n";

// The options of one run. The defaults describe a run without options: an install through the
// copy, with the compatible driver included.
struct RunState {
  BOOL uninstall = FALSE;
  BOOL removeOld = FALSE;
  BOOL compatibility = TRUE;
  BOOL installerMode = TRUE;
  BOOL registerUninstaller = FALSE;
  BOOL autoRemove = FALSE;
  BOOL autoHideFoxit = FALSE;
  BOOL quiet = FALSE;
  BOOL localAdmin = FALSE;
  CString reader;
};

// Null until RunClientPackageInstaller has started the log factory.
CLogger* s_log = nullptr;

// An unset variable becomes an empty string, so callers test IsEmpty and no null reaches CString.
CString Env(const char* name) {
  const char* value = std::getenv(name);
  return CString(value ? value : "");
}

const char* YesNo(BOOL value) { return value ? "Yes" : "No"; }

// Lets a renamed program act as an uninstaller without options. The name is lowered first, so
// "Setup_UNINSTALL" matches as well, and the mark may stand anywhere in the name.
BOOL NamedUninstaller() {
  CString name = GetProgramName();
  name.MakeLower();
  return name.Find("_uninstall") >= 0 ? TRUE : FALSE;
}

}  // namespace

// A program named as an uninstaller gets neither "uninstall", which its name already implies, nor
// the choice of the compatible driver. The first flag of AddOption is TRUE for the options that
// carry a value and FALSE for plain switches; DeriveState must read them accordingly.
void DeclareClientPackageOptions(CommandLineParser& parser, BOOL namedUninstaller) {
  if (!namedUninstaller) parser.AddOption("uninstall", "Uninstall Trovanel Client", FALSE, FALSE, "u");
  parser.AddOption("RemoveOldDelvane",
                   "<No(Default)|Yes> Remove a previous install of Delvane if existing (Old DLL vdDelvaneN.dll)", TRUE,
                   FALSE, "RemoveDelvane", "rdl");
  if (!namedUninstaller) {
    parser.AddOption("DelvaneCompatibility",
                     "<No(Default)|Yes> Install Delvane compatible DLL (vdDlvneN.dll) with Trovanel Client DLL", TRUE,
                     FALSE, "dlc");
  }
  parser.AddOption("InstallerMode", "<No> | Yes(Default)> Installer mode", TRUE, FALSE);
  parser.AddOption("RegisterUninstaller", "Register uninstaller", FALSE, FALSE);
  parser.AddOption("AutoRemove", "Remove executable from its original directory", FALSE, FALSE);
  parser.AddOption("RegisterReaderInHKLM", "Register the specified reader in HKLM", TRUE, FALSE);
  parser.AddOption("RegisterAutoHideFoxitInHKLM", "Register Foxit to be auto hidden in HKLM while printing", FALSE,
                   FALSE);
  parser.AddOption("quiet", "Don't display any messages", FALSE, FALSE, "q");
  parser.AddOption("help", "Display help screen", FALSE, FALSE, "?", "h");
  parser.AddOption("IsLocalAdmin", "Check if current user is local administrator", FALSE, FALSE, "isadmin",
                   "isuserlocaladmin", "isadm");
}

namespace {

RunState DeriveState(const CommandLineParser& parser, BOOL namedUninstaller) {
  RunState state;
  state.uninstall = parser.IsOptionSet("uninstall") || namedUninstaller;
  state.removeOld = parser.GetOptionFlag("RemoveOldDelvane");
  // This option and the next have TRUE as their default in RunState, so the parser's flag is taken
  // only when the option was given; an absent option leaves the default in force.
  if (parser.IsOptionSet("DelvaneCompatibility")) state.compatibility = parser.GetOptionFlag("DelvaneCompatibility");
  if (parser.IsOptionSet("InstallerMode")) state.installerMode = parser.GetOptionFlag("InstallerMode");
  state.registerUninstaller = parser.IsOptionSet("RegisterUninstaller");
  state.autoRemove = parser.IsOptionSet("AutoRemove");
  state.reader = parser.GetOptionValue("RegisterReaderInHKLM");
  state.autoHideFoxit = parser.IsOptionSet("RegisterAutoHideFoxitInHKLM");
  state.quiet = parser.IsOptionSet("quiet");
  // Decided once and carried in the state, so that the registry root, the folder of the copy and
  // the uninstall entry agree within a run.
  state.localAdmin = IsCurrentUserLocalAdmin();
  return state;
}

// What was written under one root is found again only under the same root, so an uninstall has to
// run with the same rights as the install did.
HKEY InstallerRoot(BOOL localAdmin) { return localAdmin ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

// Writes the script into a new private folder and starts /bin/sh on it with the arguments. With an exit
// code asked, waits for the script's end; otherwise the folder outlives the program for the script.
BOOL StartScript(const char* name, const char* text, std::vector<CString> arguments, CString& errorText,
                 DWORD* exitCode = nullptr) {
  CPrivateFolder folder(kBuildName);
  CString script = folder.File(name);
  // A folder that could not be created shows up as an empty path, so it is tested before the
  // script is written. Mode 0700 keeps the script to its owner.
  if (folder.Path().IsEmpty() || !WriteFileReplacing(script, text, 0700)) {
    ReportInstallerError(errorText, s_log, "Unable to create file '%s' (%s)", script.GetString(), GetLastErrorText());
    return FALSE;
  }
  // The shell and the script go in front of the caller's arguments, so inside the script $0 is its
  // own path and $1 the first argument. {log, copy} becomes {/bin/sh, script, log, copy}.
  arguments.insert(arguments.begin(), {CString("/bin/sh"), script});
  HANDLE process = StartProcess(arguments, folder.Path());
  if (!process) {
    ReportInstallerError(errorText, s_log, "Unable to execute '%s' (%s)", script.GetString(), GetLastErrorText());
    return FALSE;
  }
  // Waiting here keeps the private folder in place until the script has ended, because the folder
  // object goes at the return.
  if (exitCode) {
    WaitForSingleObject(process, INFINITE);
    GetExitCodeProcess(process, exitCode);
  } else {
    // The script is still running and is read from this folder, so the folder must not go with the
    // object. The auto-remove script deletes its own file and folder when it is done.
    folder.Keep();
  }
  CloseHandle(process);
  return TRUE;
}

// The copy's run through the script: its exit code, 1 when the script could not be started.
int WriteAutoExecuteScript(const CString& copy, const RunState& state, CString& errorText) {
  CString log = CombinePath(GetPrivateTempFolder(), "TrovanelClientICA-autoexecute.log");
  // The log must come first: the script takes $1 as its log file and shifts it away, and what
  // remains is the command to run.
  std::vector<CString> command = {log, copy};
  if (state.quiet) command.push_back("-quiet");
  // Without "-InstallerMode No" the copy would copy and start itself again, without end.
  command.insert(command.end(), {"-InstallerMode", "No", "-RegisterUninstaller"});
  // Only departures from the defaults are passed on. With the compatible driver switched off and
  // the old one to be removed, the command gains "-DelvaneCompatibility No -RemoveOldDelvane Yes".
  if (!state.compatibility) command.insert(command.end(), {"-DelvaneCompatibility", "No"});
  if (state.removeOld) command.insert(command.end(), {"-RemoveOldDelvane", "Yes"});
  if (!state.reader.IsEmpty()) command.insert(command.end(), {"-RegisterReaderInHKLM", state.reader});
  if (state.autoHideFoxit) command.push_back("-RegisterAutoHideFoxitInHKLM");
  if (state.autoRemove) command.push_back("-AutoRemove");
  // Starts as a failure, so an exit code that cannot be read is not taken for success.
  DWORD exitCode = 1;
  if (!StartScript("TrovanelClientICA-autoexecute.cmd", kAutoExecuteScript, command, errorText, &exitCode)) return 1;
  // Any non-zero code of the copy becomes 1 for the caller; the code itself survives in the
  // message alone.
  if (exitCode != 0) {
    ReportInstallerError(errorText, s_log, "'%s' returns %u. Check '%s' log file for execution.", copy.GetString(),
                         exitCode, log.GetString());
    return 1;
  }
  LOG_IF_ENABLED(s_log, PRIORITY_INFO, "'%s' succesfully executed. Check '%s' log file for execution.",
                 "TrovanelClientICA-autoexecute.cmd", log.GetString());
  return 0;
}

// An administrator's copy goes to the programs' own folder of the install prefix (the machine's Program
// Files), which goes with the programs and their package.
CString InstallerModeFolder(BOOL localAdmin) {
  CString base = localAdmin ? CombinePath(GetInstallPrefix(), "lib/trovanel") : Env("XDG_DATA_HOME");
  // Reached when a normal user has no XDG_DATA_HOME, since the administrator's path is not empty.
  // With HOME=/home/u the base becomes /home/u/.local/share, the default that the XDG rules give.
  if (base.IsEmpty()) base = CombinePath(Env("HOME"), ".local/share");
  return CombinePath(CombinePath(base, "Brevok"), kBuildName);
}

// Stage one of an install: makes the folder, copies the running program into it and lets the copy
// do the work. No driver is installed by this process itself, and its result is that of the copy.
int RunInstallerMode(const RunState& state, CString& errorText) {
  CString folder = InstallerModeFolder(state.localAdmin);
  CString error;
  if (!CreateDirectoryTree(folder, &error)) {
    ReportInstallerError(errorText, s_log, "Unable to create directory '%s' (%s)", folder.GetString(), error.GetString());
    return 1;
  }
  CString self = GetModulePath();
  CString copy = CombinePath(folder, "TrovanelClientICA");
  LOG_IF_ENABLED(s_log, PRIORITY_INFO, "Copying '%s' as uninstaller file to '%s' [LocalAdmin:%d]...", self.GetString(),
                 copy.GetString(), state.localAdmin ? 1 : 0);
  std::string bytes;
  // The whole file is read into memory, up to 1 GiB (1 << 30 bytes). It has to be complete,
  // because the copy unpacks the drivers from its own resources. Mode 0755 makes it executable.
  if (!ReadFileBounded(self, 1u << 30, bytes) || !WriteFileReplacing(copy, bytes, 0755)) {
    ReportInstallerError(errorText, s_log, "Unable to copy file from '%s' to '%s' (%s)", self.GetString(),
                         copy.GetString(), GetLastErrorText());
    return 1;
  }
  LOG_IF_ENABLED(s_log, PRIORITY_INFO, "'%s' succesfully copied to '%s', executing it...", self.GetString(),
                 copy.GetString());
  return WriteAutoExecuteScript(copy, state, errorText);
}

void LogState(const RunState& state) {
  LOG_IF_ENABLED(s_log, PRIORITY_INFO, "IsLocalAdmin         : %s", YesNo(state.localAdmin));
  LOG_IF_ENABLED(s_log, PRIORITY_INFO, "InstallerMode        : %s", YesNo(state.installerMode));
  LOG_IF_ENABLED(s_log, PRIORITY_INFO, "Uninstall            : %s", YesNo(state.uninstall));
  LOG_IF_ENABLED(s_log, PRIORITY_INFO, "RegisterUninstaller  : %s", YesNo(state.registerUninstaller));
  LOG_IF_ENABLED(s_log, PRIORITY_INFO, "AutoRemove           : %s", YesNo(state.autoRemove));
  LOG_IF_ENABLED(s_log, PRIORITY_INFO, "RemoveDelvane        : %s", YesNo(state.removeOld));
  LOG_IF_ENABLED(s_log, PRIORITY_INFO, "DelvaneCompatibility : %s", YesNo(state.compatibility));
  if (!state.reader.IsEmpty()) LOG_IF_ENABLED(s_log, PRIORITY_INFO, "Reader to register in HKLM: %s", state.reader.GetString());
  if (state.autoHideFoxit) LOG_IF_ENABLED(s_log, PRIORITY_INFO, "Register Foxit to be hidden in HKLM: %s", "Yes");
}

// The remembered client folder; empty when none was stored.
CString RememberedFolder(const RunState& state, CString& errorText) {
  CRegistry key(InstallerRoot(state.localAdmin), CLIENT_ICA_KEY, nullptr, KEY_READ);
  // A key that does not open is reported as an error, while a key without the value is merely
  // logged. Both give an empty folder, and RunWorker then goes on to search for the client.
  if (!key.Open(FALSE)) {
    ReportInstallerError(errorText, s_log, "Unable to open registry '%s' (%s)", CLIENT_ICA_KEY,
                         key.GetLastErrorText().GetString());
    return CString();
  }
  CString folder;
  if (!key.QueryValue("ICAInstallDir", folder)) {
    LOG_IF_ENABLED(s_log, PRIORITY_INFO, "'%s' reg value not found.", "ICAInstallDir");
    return CString();
  }
  // Drops one closing slash, so "/opt/ica/" becomes "/opt/ica". The length test keeps the root
  // folder "/" from turning into an empty string, which would mean that nothing was stored.
  if (folder.GetLength() > 1 && folder[folder.GetLength() - 1] == '/') folder = folder.Left(folder.GetLength() - 1);
  return folder;
}

// Stores where the client was found, so that a later uninstall can still reach the driver files
// when the client itself is no longer detected. Open(TRUE) creates the key on a first install.
BOOL RememberFolder(const RunState& state, const CString& folder, CString& errorText) {
  LOG_IF_ENABLED(s_log, PRIORITY_INFO, "Registering ICA client installation directory '%s'...", folder.GetString());
  CRegistry key(InstallerRoot(state.localAdmin), CLIENT_ICA_KEY);
  if (!key.Open(TRUE) || !key.SetValue("ICAInstallDir", folder)) {
    ReportInstallerError(errorText, s_log, "Unable to open registry '%s' (%s)", CLIENT_ICA_KEY,
                         key.GetLastErrorText().GetString());
    return FALSE;
  }
  return TRUE;
}

// Both settings are optional, and with neither asked for nothing is written and the result is
// TRUE.
BOOL WriteMachineSettings(const RunState& state, CString& errorText) {
  BOOL ok = TRUE;
  if (!state.reader.IsEmpty()) {
    // The reader's name is written only after the first value succeeded, so a failure there leaves
    // the name as it was.
    ok = RegSetHKLMTrovanelClientReader(99) && RegSetHKLMTrovanelClientSpecificReader(state.reader);
  }
  // The call stands left of "&& ok" so that it is made even when the reader settings have failed.
  if (state.autoHideFoxit) ok = RegSetHKLMTrovanelClientHideFoxit(TRUE) && ok;
  if (!ok) ReportInstallerError(errorText, s_log, "Unable to write the machine-wide client settings (%s)", GetLastErrorText());
  return ok;
}

// The entry points at the running program. In a normal install that is the lasting copy, so the
// entry keeps working after the downloaded file is gone.
BOOL RegisterUninstaller(const RunState& state, CString& errorText) {
  LOG_IF_ENABLED(s_log, PRIORITY_INFO, "Registering uninstaller '%s'...", kDisplayName);
  CString self = GetModulePath();
  CString command;
  // The quotes keep a path with spaces in one piece. The two switches lead RunWorker through the
  // removal and then to AutoRemoveInstaller, which deletes the copy.
  command.Format("\"%s\" -uninstall -autoremove", self.GetString());
  TUninstallInfo info;
  info.DisplayIcon.Format("\"%s\",0", self.GetString());
  info.DisplayVersion = kVersion;
  info.Publisher = "Brevok";
  info.URLInfoAbout = CTrovanelCommon::GetMakerWebAddress();
  info.URLUpdateInfo = CTrovanelCommon::GetMakerWebAddress();
  if (SetUninstallEntry(state.localAdmin, kBuildName, kDisplayName, command, info)) return TRUE;
  ReportInstallerError(errorText, s_log, "Unable to register uninstaller '%s' (%s)", kDisplayName, GetLastErrorText());
  return FALSE;
}

// Takes the step by value because it fills in the folder and the direction itself. The registry
// flag selects how the client's module list is kept; root matters for the registry kind alone.
BOOL RunStep(CModuleStep step, const CString& folder, BOOL registry, HKEY root, BOOL remove, CString& errorText) {
  step.clientFolder = folder;
  step.remove = remove;
  CInstallerReport report(s_log, &errorText);
  return registry ? InstallClientModuleRegistry(step, root, report) : InstallClientModuleIni(step, report);
}

CModuleStep Step(const char* module, const CString& driverSource, const char* driver, const CString& secondSource,
                 const char* second) {
  CModuleStep step;
  step.moduleName = module;
  step.driverSource = driverSource;
  step.driverFileName = driver;
  step.secondSource = secondSource;
  step.secondFileName = second;
  return step;
}


// Stage two, and the whole of an uninstall. A missing client, private folder or resource ends it
// at once with 1; from the module steps on, failures are noted in ok and the remaining steps still
// run.
int RunWorker(const RunState& state, CString& errorText) {
  LogState(state);
  CString remembered;
  if (state.uninstall) {
    remembered = RememberedFolder(state, errorText);
    if (!remembered.IsEmpty()) {
      LOG_IF_ENABLED(s_log, PRIORITY_INFO, "Checking if '%s' is existing...", remembered.GetString());
      // A remembered folder that has vanished means the client was removed before us. There is no
      // module list left to edit, so the run just takes away its own registration and program and
      // counts as a success.
      if (!DirectoryExists(remembered)) {
        LOG_IF_ENABLED(s_log, PRIORITY_INFO, "ICA client not installed. Nothing to do.");
        return AutoRemoveInstaller(state.localAdmin, kDisplayName, kBuildName, errorText, s_log) ? 0 : 1;
      }
    }
  }
  HKEY root = HKEY_CURRENT_USER;
  BOOL registry = FALSE;
  // Passes root and registry to be filled in along with the folder; the module steps below depend
  // on all three.
  CString folder = LocateIcaClient(root, registry, s_log);
  if (folder.IsEmpty()) {
    ReportInstallerError(errorText, s_log, "No ICA client installation found.");
    if (state.uninstall) {
      // The client is not found, so its module list cannot be edited, but the files in the
      // remembered folder and our own registration can still go. The run returns 1 all the same.
      if (!remembered.IsEmpty()) {
        for (const char* name : {kDriver, kCompatibleDriver, kTray}) DeleteFile(CombinePath(remembered, name));
      }
      // A separate string, so that errorText keeps the reason already reported and is not changed
      // by the clean-up.
      CString ignored;
      AutoRemoveInstaller(state.localAdmin, kDisplayName, kBuildName, ignored, s_log);
    }
    return 1;
  }
  LOG_IF_ENABLED(s_log, PRIORITY_INFO, "ICA client installation directory: %s", folder.GetString());
  BOOL ok = TRUE;
  if (!state.uninstall) ok = RememberFolder(state, folder, errorText);

  CPrivateFolder temporary(kBuildName);
  if (temporary.Path().IsEmpty()) {
    ReportInstallerError(errorText, s_log, "Unable to create directory '%s' (%s)", kBuildName, GetLastErrorText());
    return 1;
  }
  CInstallerReport report(s_log, &errorText);
  CString traySource = temporary.File(kTray), driverSource = temporary.File(kDriver);
  CString compatibleSource = temporary.File(kCompatibleDriver);
  // The first failed extraction stops the rest, and nothing in the client's folder has been
  // changed by then. The compatible driver is unpacked only when it is wanted.
  if (!ExtractResourceToFile(101, traySource, report) || !ExtractResourceToFile(102, driverSource, report) ||
      (state.compatibility && !ExtractResourceToFile(103, compatibleSource, report))) {
    return 1;
  }
  if (!state.uninstall && (!state.reader.IsEmpty() || state.autoHideFoxit)) {
    ok = WriteMachineSettings(state, errorText) && ok;
  }
  LOG_IF_ENABLED(s_log, PRIORITY_INFO, registry ? "Registry version detected..." : "INI version detected...");
  // The old driver and the compatible one share the module name "Delvane", so the old one is
  // removed first; done later, its removal could hit the entry just made.
  if (state.removeOld) {
    ok = RunStep(Step("Delvane", "[None]", "vdDelvaneN.so", "[None]", "DelvaneTray"), folder, registry, root, TRUE,
                 errorText) && ok;
  }
  ok = RunStep(Step("Trovanel", driverSource, kDriver, traySource, kTray), folder, registry, root,
               state.uninstall, errorText) && ok;
  // An uninstall also looks for the file itself, because the options of this run need not match
  // those of the install that put it there.
  if (state.compatibility || (state.uninstall && FileExists(CombinePath(folder, kCompatibleDriver)))) {
    ok = RunStep(Step("Delvane", compatibleSource, kCompatibleDriver, "", ""), folder, registry, root, state.uninstall,
                 errorText) && ok;
  }
  // Follows the module steps and is made even if one of them failed, so a partly done install can
  // still be uninstalled.
  if (!state.uninstall && state.registerUninstaller) ok = RegisterUninstaller(state, errorText) && ok;
  LOG_IF_ENABLED(s_log, PRIORITY_INFO, "Deleting temporary files...");
  // The compatible file may not have been unpacked; its deletion then fails without effect on the
  // result.
  for (const CString& file : {traySource, driverSource, compatibleSource}) DeleteFile(file);
  LOG_IF_ENABLED(s_log, PRIORITY_INFO, "All temporary files deleted.");
  // Kept for the end, because it drops the registration and starts the script that deletes this
  // program.
  if (state.uninstall && state.autoRemove) {
    ok = AutoRemoveInstaller(state.localAdmin, kDisplayName, kBuildName, errorText, s_log) && ok;
  }
  return ok ? 0 : 1;
}

}  // namespace

// True for root and for members of the "sudo" group; on a system without that group, root alone
// counts.
BOOL IsCurrentUserLocalAdmin() {
  if (geteuid() == 0) return TRUE;
  const group* admins = getgrnam("sudo");
  if (!admins) return FALSE;
  // The first call only asks for the number of groups. The spare slot keeps the size above zero
  // for a user without extra groups, as a size of 0 would again mean "just count". Three groups
  // give four slots and a count of 3.
  std::vector<gid_t> groups(static_cast<size_t>(getgroups(0, nullptr)) + 1);
  int count = getgroups(static_cast<int>(groups.size()), groups.data());
  for (int i = 0; i < count; ++i) {
    if (groups[static_cast<size_t>(i)] == admins->gr_gid) return TRUE;
  }
  // POSIX leaves open whether getgroups lists the effective group, so it is compared separately.
  return getegid() == admins->gr_gid ? TRUE : FALSE;
}

// Takes away the uninstall entry and the client key, including the remembered folder, then leaves
// the program file to a script that outlives it. The script sleeps one second before deleting, to
// let this process end. The result tells whether the script was started, not whether the deletions
// worked.
BOOL AutoRemoveInstaller(BOOL localAdmin, const char* displayName, const char* keyName, CString& errorText,
                         CLogger* log) {
  LOG_IF_ENABLED(log, PRIORITY_INFO, "Unregistering uninstaller '%s'...", displayName);
  DeleteUninstallEntry(localAdmin, keyName, displayName);
  DeleteRegistryKeyAndSubKeys(InstallerRoot(localAdmin), CLIENT_ICA_KEY);
  return StartScript("TrovanelClientICA-autoremove.cmd", kAutoRemoveScript, {GetModulePath()}, errorText);
}

int ClientPackageInstallerMain(CString& errorText, const CommandLineParser& parser) {
  // A query that changes nothing: the answer goes to the log, and the exit code is 0 either way.
  if (parser.IsOptionSet("IsLocalAdmin")) {
    LOG_IF_ENABLED(s_log, PRIORITY_INFO, "User '%s' is%s local administrator", Env("USER").GetString(),
                   IsCurrentUserLocalAdmin() ? "" : " NOT");
    return 0;
  }
  // Has to come before the first log line below, or the banner would still appear in a quiet run.
  if (parser.IsOptionSet("quiet")) CLogFactory::Instance().SetLevelByPrefix("net.brevok.Trovanel", -2);
  LOG_IF_ENABLED(s_log, PRIORITY_INFO, "%s", CString('=', 83).GetString());
  LOG_IF_ENABLED(s_log, PRIORITY_INFO, "%s [version %s]\n%s", GetProgramName().GetString(), kVersion,
                 CTrovanelCommon::GetNoticeText(2003, TRUE));
  LOG_IF_ENABLED(s_log, PRIORITY_INFO, "Invocation path : '%s'", GetModulePath().GetString());
  RunState state = DeriveState(parser, NamedUninstaller());
  // An uninstall goes straight to the worker whatever the installer mode says; an install does so
  // when the mode is off, as it is for the copy.
  if (!state.uninstall && state.installerMode) return RunInstallerMode(state, errorText);
  return RunWorker(state, errorText);
}

int RunClientPackageInstaller(CString& errorText, int count, const char* const* arguments) {
  CommandLineParser parser;
  DeclareClientPackageOptions(parser, NamedUninstaller());
  int exitCode = 0;
  // The three options named here are the ones DeriveState reads as yes/no flags. When the check
  // ends the run, exitCode carries the result and no logging has been started.
  if (!CheckCommandLine(parser, count, arguments, exitCode,
                        {"RemoveOldDelvane", "DelvaneCompatibility", "InstallerMode"})) {
    return exitCode;
  }
  PublishPrivateTemp();
  CLogFactory& factory = CLogFactory::Instance();
  CString errors;
  // No logger exists yet, so failures up to the start of the appenders are printed to standard
  // output.
  if (!factory.LoadConfiguration(kBuildName, CTrovanelCommon::GetLoggerConfigClientICA(), errors, TRUE)) {
    std::printf("Error: unable to load logging factory : %s\n", errors.GetString());
    return 1;
  }
  if (!factory.StartAppenders(errors)) {
    std::printf("Error: unable to start logging factory: %s\n", errors.GetString());
    return 1;
  }
  s_log = factory.GetLogger("net.brevok.Trovanel.TrovanelClientICA");
  int result = ClientPackageInstallerMain(errorText, parser);
  if (result != 0) {
    SayInstallerFailure(errorText);
    LOG_IF_ENABLED(s_log, PRIORITY_ERROR, "'%s' returns %d.", kBuildName, result);
    // The current user's root is used here even for an administrator, unlike the other installer
    // values, which follow InstallerRoot.
    CRegistry key(HKEY_CURRENT_USER, CLIENT_ICA_KEY);
    if (!key.Open(TRUE)) {
      LOG_IF_ENABLED(s_log, PRIORITY_ERROR, "Unable to create registry entry '%s' (%s)", CLIENT_ICA_KEY,
                     key.GetLastErrorText().GetString());
    } else {
      LOG_IF_ENABLED(s_log, PRIORITY_INFO, "Logging '%s' in registry...", errorText.GetString());
      // The value holds the collected error text, not the number. A successful run does not write
      // it.
      if (!key.SetValue("InstallReturnCode", errorText)) {
        LOG_IF_ENABLED(s_log, PRIORITY_INFO, "Unable to log '%s' in registry.", errorText.GetString());
      }
    }
  }
  LOG_IF_ENABLED(s_log, PRIORITY_INFO, "End '%s'.", GetModulePath().GetString());
  return result;
}

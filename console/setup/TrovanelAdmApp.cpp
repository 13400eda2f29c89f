// The start-up both modes share.
#include "console/setup/TrovanelAdmApp.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "commonlibcpp/base/IndWtsCtxApi.h"
#include "commonlibcpp/base/PathUtils.h"
#include "commonlibcpp/base/ProtectedPath.h"
#include "commonlibcpp/base/Registry.h"
#include "commonlibcpp/base/SystemUtils.h"
#include "commonlibcpp/log/LogFactory.h"
#include "commonlibcpp/logwindow/EditWindowAppender.h"
#include "commonlibcpp/net/Sock.h"
#include "console/config/ConsoleFolder.h"
#include "console/config/ConsoleMessages.h"
#include "console/setup/SetupArguments.h"
#include "console/setup/SetupLog.h"
#include "platform/Accounts.h"
#include "platform/Environment.h"
#include "platform/EventLog.h"
#include "platform/Module.h"
#include "productcommon/common/EventSource.h"
#include "productcommon/common/MonitorUtilities.h"
#include "productcommon/common/TrovanelCommon.h"
#include "productcommon/settings/Settings.h"

namespace {

// Root, or an account whose groups hold the administration group.
BOOL IsUserAnAdmin() {
  if (geteuid() == 0) return TRUE;
  BYTE sid[SECURITY_MAX_SID_SIZE];
  DWORD sidSize = sizeof(sid);
  char domain[256];
  DWORD domainSize = sizeof(domain);
  SID_NAME_USE use;
  // The print service's administration group, whose members administer the product as root does.
  CString group = RegGetHKLMTrovanelSvcAdministrationGroup();
  // With no group configured only root passes. A group name that cannot be looked up ends the same
  // way, so a faulty setting denies access and never grants it.
  if (group.IsEmpty()) return FALSE;
  // Only the SID is used afterwards; the domain and the name's type are outputs the call asks for.
  // Both sizes go in as buffer capacities.
  if (!LookupAccountName(nullptr, group, sid, &sidSize, domain, &domainSize, &use)) return FALSE;
  SidBuffer caller = GetCallerSid();
  // Membership is decided by comparing SIDs, not names: the caller's own SID yields the list of
  // its token, and one entry equal to the group's SID is enough.
  for (const SidBuffer& member : GetAccountTokenSids(caller.data())) {
    if (EqualSid(const_cast<BYTE*>(member.data()), sid)) return TRUE;
  }
  return FALSE;
}

// TEMP names the console's own folder, so that "%TEMP%" of the logging configuration reaches it.
void PrepareLogFolder() {
  CString base = GetConsoleFolder();
  CString folder = CombinePath(base, "TrovanelAdmLogDir");
  CreateDirectoryTree(folder);
  // Set apart from the creation, so that a folder left by an earlier run with a wider mode is
  // narrowed to its owner as well.
  chmod(folder, 0700);
  SetEnvVar("TEMP", base);
  SetEnvVar("TMP", base);
}

// Appends the outcome of each stage to startText and returns TRUE only when the configuration was
// loaded and the appenders started. A failed load does not stop the function: the appenders are
// still started with whatever loggers exist.
BOOL StartLogging(CString& startText) {
  CLogFactory& factory = CLogFactory::Instance();
  // The windows' log box may be named by the configuration.
  CEditWindowAppender::Register();
  CString errors;
  BOOL loaded = factory.LoadConfiguration(TROVANEL_ADM_NAME, CTrovanelCommon::GetLoggerConfigAdm(), errors, TRUE);
  if (loaded) {
    startText += "Info: Logging configuration successfully loaded";
  } else {
    startText += FormatString("Error while loading logging factory :\n%s", errors.GetString());
    // Goes to standard error only, since the appenders that would carry a log line are not started
    // yet.
    SetupMessageBox(errors, "unable to load logging config", MB_ICONWARNING, FALSE);
  }
  startText += FormatString("Info: DumpLogConfig:\n%s", factory.GetLoggersText().GetString());
  // Emptied so that a failed start does not repeat the text of a failed load.
  errors.Empty();
  BOOL started = factory.StartAppenders(errors);
  startText += started ? CString("Info: Logging factory successfully started")
                       : FormatString("Error while starting logging factory :\n%s", errors.GetString());
  return loaded && started;
}

// Puts the whole start text into the event log as one string: event 1 as information when logging
// works, event 2 as an error when it does not. Without a registered source the event is skipped
// and the start-up goes on.
void ReportStartEvent(BOOL logging, const CString& startText) {
  CEventSource source(TROVANEL_ADM_EVENT_SOURCE);
  HANDLE log = source.Register();
  if (!log) return;
  const char* strings[] = {startText.GetString()};
  ReportEvent(log, logging ? EVENTLOG_INFORMATION_TYPE : EVENTLOG_ERROR_TYPE, 0, logging ? 1 : 2, nullptr, 1, 0,
              strings, nullptr);
}

void LogStartLines() {
  ADM_LOG(PRIORITY_INFO, Info, "%s", CString('=', 58).GetString());
  ADM_LOG(PRIORITY_INFO, Info, "%s",
          CConsoleMessages::Format(static_cast<WORD>(-1), CONSOLE_MSG_EXECUTING, GetProgramName().GetString(),
                                   GetModuleFileDate(nullptr, FALSE).GetString())
              .GetString());
  ADM_LOG(PRIORITY_DEBUG, Debug, "%s",
          CConsoleMessages::Format(static_cast<WORD>(-1), CONSOLE_MSG_TRACE_MODE).GetString());
  ADM_LOG(PRIORITY_INFO, Info, "%s is a Windows %s (XenDesktop:%s)", GetEnvVar("COMPUTERNAME").GetString(),
          CTrovanelCommon::IsServerOS() ? "Server" : "Workstation", CIndWtsCtxApi::IsXenDesktop() ? "Yes" : "No");
  ADM_LOG(PRIORITY_DEBUG, Debug, "Runtime Log Config:\n%s", CLogFactory::Instance().GetLoggersText().GetString());
}

// Removes the value when it reads as a DWORD; the key is not created.
void RemoveLanguageValue(LPCTSTR subKey, LPCTSTR name) {
  CRegistry key(HKEY_LOCAL_MACHINE, subKey, nullptr, KEY_ALL_ACCESS);
  DWORD value = 0;
  if (key.Open() && key.QueryValue(name, value)) key.DeleteValue(name);
}

}  // namespace

// Another account that may change the path leading to the root may point it at another root, a root of
// root's own too (a link at its name), before or during a run.
CString CTrovanelAdmApp::UseProtectedRoot() {
  CString root = TrovanelRoot(), resolved, unprotected, reason;
  // An empty result means the root is accepted and TROVANEL_ROOT now holds its resolved path; any
  // other text is the refusal to show. A protected root is refused too when the variable cannot be
  // set.
  if (CProtectedPath::IsProtectedPlace(root, resolved, unprotected, reason)) {
    return SetEnvVar("TROVANEL_ROOT", resolved) ? CString() : FormatString("The root '%s' cannot be used", root.GetString());
  }
  struct stat info {};
  // lstat does not follow a link, so the owner named is that of the link itself, the account able
  // to point it elsewhere, and not that of its target.
  if (!unprotected.IsEmpty() && lstat(unprotected, &info) == 0) {
    reason += FormatString(" (owner: %s)", GetPasswdAccountName(info.st_uid).GetString());
  }
  return FormatString("The root '%s' is refused: %s; nothing was done", root.GetString(), reason.GetString());
}

// The program's name stays at index 0, so a size of 1 means that no argument was given and the
// first real one is m_arguments[1].
void CTrovanelAdmApp::SetArguments(int argc, char** argv) {
  m_arguments.clear();
  for (int i = 0; i < argc; ++i) m_arguments.emplace_back(argv[i]);
}

// Every path returns FALSE, so the outcome is in m_exitCode alone: 0 for success, 1 for a refused
// start or a failed step, 2 for wrong usage. It starts at 1, which lets the early refusals return
// without setting it.
BOOL CTrovanelAdmApp::InitInstance() {
  m_exitCode = 1;
  m_failedSteps = 0;
  // Asked of any account, before the start-up: they change nothing.
  if (m_arguments.size() > 1 && (IsHelpArgument(m_arguments[1]) || IsVersionArgument(m_arguments[1]))) {
    // Help or version followed by anything else is wrong usage: the text goes to standard error
    // with code 2, while a plain request prints to standard output with code 0.
    if (m_arguments.size() > 2) {
      fprintf(stderr, "%s: '%s' takes no other argument\n", TROVANEL_ADM_NAME, m_arguments[1].GetString());
      PrintSetupUsage(stderr);
      m_exitCode = 2;
      return FALSE;
    }
    if (IsHelpArgument(m_arguments[1])) {
      PrintSetupUsage(stdout);
    } else {
      printf("%s version %s\n", TROVANEL_ADM_NAME, TROVANEL_ADM_VERSION);
    }
    m_exitCode = 0;
    return FALSE;
  }
  // Settled before the administrator check, which already reads a setting, and before the log
  // folder is made.
  CString refusal = UseProtectedRoot();
  if (!refusal.IsEmpty()) {
    SetupMessageBox(refusal, TROVANEL_ADM_NAME, MB_ICONERROR, FALSE);
    return FALSE;
  }
  if (!IsUserAnAdmin()) {
    SetupMessageBox("As you are not an Administrator, you can't run this application", TROVANEL_ADM_NAME,
                    MB_ICONERROR, FALSE);
    return FALSE;
  }
  // Has to come before StartLogging, whose configuration may name its files through "%TEMP%".
  PrepareLogFolder();
  CString startText = FormatString("\nTrovanelAdm version:%s\nInstall dir:%s\n", TROVANEL_ADM_VERSION,
                                   GetPathPart(GetModulePath(), 0).GetString()) + "\n";
  BOOL logging = StartLogging(startText);
  ReportStartEvent(logging, startText);
  CTrovanelCommon::Init("TrovanelADM");
  LogStartLines();
  CSock::WSAStartup(nullptr, 1, 1, nullptr);
  CMonitorUtilities::LoadSystemCalls();
  ADM_LOG(PRIORITY_INFO, Info, "Command line:%s", MaskedCommandLine(m_arguments).GetString());
  ADM_LOG(PRIORITY_INFO, Info, "Checking arguments (count:%u)...", static_cast<UINT>(m_arguments.size()));
  if (m_arguments.size() < 2) {
    // An unset m_windowedMode counts as a window that was not shown and gives exit code 1. The
    // appenders are stopped last, after the session's final log line.
    BOOL shown = m_windowedMode && m_windowedMode();
    ADM_LOG(PRIORITY_INFO, Info, "%s", "End of session");
    CMonitorUtilities::UnloadSystemCalls();
    CString ignored;
    CLogFactory::Instance().StopAppenders(ignored);
    m_exitCode = shown ? 0 : 1;
    return FALSE;
  }
  // Reached only with arguments on the command line; a windowed session has returned above and
  // leaves the three language values alone.
  RemoveLanguageValue("Software\\Brevok\\Trovanel\\TrovanelMon", "TrovanelMonLanguage");
  RemoveLanguageValue("Software\\Brevok\\Trovanel\\TrovanelSvc", "TrovanelSvcLanguage");
  RemoveLanguageValue("Software\\Brevok\\Trovanel\\TrovanelThin", "TrovanelUSRLanguage");
  // The result says whether the arguments were understood, not whether the work succeeded: failed
  // steps are counted in m_failedSteps.
  BOOL accepted = RunCommandLine();
  if (!accepted) {
    SetupMessageBox("Error during parsing command line arguments", TROVANEL_ADM_NAME, MB_ICONERROR);
    PrintSetupUsage(stderr);
  }
  ADM_LOG(PRIORITY_INFO, Info, "End of %s.", GetProgramName().GetString());
  // Rejected arguments outweigh failed steps: they give 2 whatever the count is. Accepted
  // arguments with two failed steps give 1, and with none 0.
  m_exitCode = !accepted ? 2 : m_failedSteps == 0 ? 0 : 1;
  return FALSE;
}

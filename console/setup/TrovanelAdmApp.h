// The console program's application object: the start-up both modes share (the root's check, administrator
// check, logging, the start-up event, identification lines) and the command-line setup engine with its
// installation and uninstallation steps. Everything runs on the program's one thread; the steps log through
// "net.brevok.Trovanel.TrovanelAdm.Main" and go on after a failure, which they count so that the program's
// exit code tells a run with a failed step from a clean one.
#pragma once

#include <functional>
#include <vector>

#include "console/setup/PrinterParams.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

#define TROVANEL_ADM_VERSION "4.7.0220"
#define TROVANEL_ADM_SHORT_VERSION "4.7"
#define TROVANEL_ADM_NAME "TrovanelAdm"
#define TROVANEL_ADM_EVENT_SOURCE "Trovanel Administrator"
#define TROVANEL_ADM_BUILD_STAMP "Aug 11 2020-13:47:13"

class CTrovanelAdmApp {
 public:
  // The argument vector of the run (argument 0 the program name).
  void SetArguments(int argc, char** argv);
  // The windowed mode, run when no argument is given (the program's windows live above this library);
  // FALSE when no window could be shown.
  void SetWindowedMode(std::function<BOOL()> run) { m_windowedMode = std::move(run); }
  // The whole program; FALSE in every case, as the framework it was written for expects.
  BOOL InitInstance();
  // Takes $TROVANEL_ROOT ("/" when unset) by its real path from here on (the variable is set to it) when
  // no other account may change the path leading to it (CProtectedPath::IsProtectedPlace), so that every
  // step of a run, and of the programs it starts, works in the one root; else the refusal, naming the
  // folder others may change and its owner: nothing may be read or written in such a root.
  static CString UseProtectedRoot();
  // 0 after a run whose arguments were accepted and whose steps all succeeded (or after -h, --help,
  // -v, --version); 2 when an argument was rejected; 1 otherwise.
  int GetExitCode() const { return m_exitCode; }

  // ---- command-line setup engine
  BOOL RunCommandLine();
  static void ReportInfoEvent(LPCTSTR sourceName, LPCTSTR text);
  static BOOL RemoveEventSource(LPCTSTR sourceName);

  // ---- installation steps (the support folder holds the setup scripts and files)
  // TRUE when the script was started (an exit code other than 0 still counts as a failed step).
  BOOL RunSetupScript(LPCTSTR scriptName, LPCTSTR installDir, LPCTSTR supportDir);
  void CopySupportFile(LPCTSTR fileName, LPCTSTR installDir, LPCTSTR supportDir);
  void RegisterArchiveServer(LPCTSTR installDir, LPCTSTR supportDir);
  // The embedded archive database's system data source (CEmbeddedArchive), added by the archive
  // module's installation and removed by its uninstallation (the database file stays).
  BOOL AddArchiveDataSource();
  BOOL RemoveArchiveDataSource();
  void RegisterTrovanelDIdentification(LPCTSTR installDir, LPCTSTR supportDir, LPCTSTR serverHost,
                                       LPCTSTR identifier);
  void WriteMobileSocketUnits();
  void InstallTrovanelMobileServer(LPCTSTR installDir, LPCTSTR supportDir, LPCTSTR apiAddress, LPCTSTR apiPort,
                                   LPCTSTR serverHostName, LPCTSTR certificate, LPCTSTR httpsAddress,
                                   LPCTSTR httpsPort);
  void RegisterThinServer(LPCTSTR installDir, LPCTSTR supportDir);
  void RegisterTrovanelMon(LPCTSTR installDir, LPCTSTR supportDir);
  void RegisterTrovanelSvc(LPCTSTR installDir, LPCTSTR supportDir);
  BOOL InstallSQLiteODBCDriver(LPCTSTR supportDir);
  BOOL AddSQLiteSystemDsn(LPCTSTR dataDir);
  // The uninstall entry's support folder: the installation's, else (NULL) the install layout's beside
  // the stored programs folder.
  void SetStartMenuShortcuts(BOOL trovanelD, BOOL create, LPCTSTR supportDir = nullptr);
  // The menu entries the previous release wrote below /usr/local (PreviousMenuEntries.h), by the
  // installation before it writes its own and by the uninstallation; what stays is warned of.
  void RemovePreviousReleaseMenuEntries();

  // ---- printer drivers and printers
  BOOL InstallPrinterAndDriver(LPCTSTR printerName, LPCTSTR printerType, LPCTSTR supportDir, LPCTSTR driverName,
                               LPCTSTR driverDir);

  // ---- uninstallation steps
  void UnregisterArchiveServer(LPCTSTR installDir, LPCTSTR supportDir);
  void UnregisterTrovanelMon(LPCTSTR installDir, LPCTSTR supportDir);
  void UnregisterTrovanelSvc(LPCTSTR installDir, LPCTSTR supportDir);
  void UnregisterThinServer(LPCTSTR installDir, LPCTSTR supportDir);

  // The installation's stored-value key, made when absent (by the setup only: a key made elsewhere
  // would split the machines of one archive).
  void EnsureStoredValueKey();

  // The count of steps that failed in this run.
  int GetFailedSteps() const { return m_failedSteps; }

  // What the command line asked for, and one option of its table.
  struct TSetupRequest;
  struct TOptionSpec;

 private:

  BOOL ReadArguments(TSetupRequest& request);
  // The programs folder, the support folder and the files the scripts source, run or install, checked
  // before the first script runs, the folders then replaced by their resolved paths (what the run
  // uses); FALSE (a failed step) when other accounts may change one of them.
  BOOL CheckSetupFolders(TSetupRequest& request);
  void RunInstallation(TSetupRequest& request);
  void InstallModules(const TSetupRequest& request);
  void RunUninstallation(TSetupRequest& request);
  BOOL InstallPrinters(const std::vector<CPrinterParams>& printers);
  void RegisterLogonCommand(LPCTSTR installDir, BOOL remove);
  void WriteMobilePamService();
  void LogWhatUninstallKeeps();
  // The option of the argument at index; NULL after its message when there is none.
  const TOptionSpec* FindOption(const TOptionSpec* options, size_t count, size_t index) const;
  // Takes the option's values from index on (index then past them); checks them, or carries the
  // option out when apply is set. FALSE after the message of a missing or bad value.
  BOOL TakeOption(const TOptionSpec& option, TSetupRequest& request, size_t& index, BOOL apply);
  // An Error line that also counts the step as failed.
  void StepError(LPCTSTR format, ...);

  std::vector<CString> m_arguments;
  std::function<BOOL()> m_windowedMode;
  int m_failedSteps = 0;
  int m_exitCode = 1;
};

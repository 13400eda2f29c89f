// The client engine's context: the language of its texts, the one-run debug switch, its logger, the
// run's log file name and the four callbacks through which the printing code reaches the user and the
// remote-desktop client's configuration. One per loaded client module (Instance); the front end fills
// it at its start, before the print worker runs, and the engine only reads it afterwards.
#pragma once

#include "client/agent/WorkFolder.h"
#include "commonlibcpp/log/Logger.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

#define CLIENT_LOGGER_CATEGORY "net.brevok.Trovanel.TrovanelClient"
#define CLIENT_APPENDER_NAME "DefaultAppender"
// The environment variable that carries the work folder into the host's paths.
#define CLIENT_WORKDIR_VARIABLE "TROVANELWORKDIR"
// The work folders of the agent and of the gateway relays, in the user's own temporary folder.
#define CLIENT_WORKDIR_NAME "TrovanelClient"
#define GATEWAY_WORKDIR_NAME "TrovanelGateway"

typedef BOOL (*ChoosePrinterCallback)(CString& printerName);
typedef BOOL (*AskTextCallback)(CString& text, LPCTSTR title, LPCTSTR label);
// The front end's error box (no owner, caption "Trovanel", error icon) and its save dialog (path in:
// the proposed file, out: the chosen one; TRUE on OK).
typedef void (*MessageBoxCallback)(LPCTSTR text);
typedef BOOL (*ChooseFileCallback)(CString& path, LPCTSTR title, LPCTSTR folder, LPCTSTR filter);
typedef int (*GetProfileIntCallback)(LPCTSTR section, LPCTSTR key, int defaultValue);
typedef int (*GetProfileStringCallback)(LPCTSTR section, LPCTSTR key, LPCTSTR defaultValue, LPTSTR buffer,
                                        int bufferSize);

// A front end without a client configuration: the defaults.
int GetProfileIntDefault(LPCTSTR section, LPCTSTR key, int defaultValue);
int GetProfileStringDefault(LPCTSTR section, LPCTSTR key, LPCTSTR defaultValue, LPTSTR buffer, int bufferSize);

// The folder "TrovanelClient" in the user's own temporary folder (GetPrivateTempFolder: other accounts
// must not reach the documents printed), which the start makes the process's TEMP; "" when there is none.
CString GetClientWorkDir();
// The gateway relays' folder "TrovanelGateway" beside it.
CString GetGatewayWorkDir();
// "TrovanelClient.<time stamp>.<kind>.log" in the work folder; with all the time stamp is "*".
CString GetClientLogFileName(LPCTSTR kind, BOOL all);
// The module's compile date and time, "Aug 11 2020 13:46:06".
CString GetClientBuildDate();

class CClientContext {
 public:
  static CClientContext& Instance();

  WORD GetLanguage() const { return m_language; }
  void SetLanguage(WORD language) { m_language = language; }
  BOOL IsDebug() const { return m_debug; }
  CLogger* GetLogger() const { return m_logger; }
  void SetLogger(CLogger* logger) { m_logger = logger; }
  const CString& GetLogFileName() const { return m_logFileName; }
  void SetLogFileName(LPCTSTR name) { m_logFileName = name; }

  // Engine log lines: written only when the logger exists and its level admits the priority.
  BOOL Logs(int priority) const { return m_logger && m_logger->GetLevel() >= priority; }
  void Log(int priority, LPCTSTR format, ...) const TROVANEL_PRINTF(3, 4);
  void Dump(int priority, LPCTSTR title, const BYTE* data, UINT length) const;

  // Language from the system's default language (primary language only); the debug switch from the
  // user's TrovanelClientDebugMode, which is reset at once so that it holds for this run only.
  void ReadStartSettings();
  // The built-in client configuration, or the user's TrovanelClient.log4cpp.xml (or the library's
  // search for <module>.log4cpp.xml); DefaultAppender writes to the run's log file of the kind; with the
  // debug switch every "net.brevok.Trovanel" logger writes Debug lines. Sets the logger and the current
  // log file name. FALSE, with the reasons, when part of the configuration failed.
  BOOL ConfigureLogging(LPCTSTR moduleName, LPCTSTR logKind, CString& errors);
  // Makes the user's own temporary folder the process's TEMP and TMP (so %TEMP% in the host's paths
  // and in logging configurations names it), opens the work folder there (made 0700 when missing) and
  // publishes it as TROVANELWORKDIR. FALSE, with an Error line, when the folder is refused (another
  // account owns it, others may write it, or it is no folder): no file of the engine goes there then,
  // the run log included.
  BOOL PublishWorkDir();
  const CWorkFolder& GetWorkFolder() const { return m_workFolder; }

  // The error box of the front end; without one, the text goes to the log as an Error line.
  void ShowMessage(LPCTSTR text) const;

  ChoosePrinterCallback choosePrinter = nullptr;
  MessageBoxCallback messageBox = nullptr;
  ChooseFileCallback chooseFile = nullptr;
  AskTextCallback askText = nullptr;
  GetProfileIntCallback getProfileInt = GetProfileIntDefault;
  GetProfileStringCallback getProfileString = GetProfileStringDefault;

 private:
  WORD m_language = 9;
  BOOL m_debug = FALSE;
  CLogger* m_logger = nullptr;
  CString m_logFileName;
  CWorkFolder m_workFolder;
  CString m_workFolderError;  // why the work folder was refused
};

// Helpers of the product common layer: message catalogue, work folder and unpacked resources,
// module and host checks, file utilities, printer names, discovery messages and the built-in
// logging configurations of the product's programs.
#pragma once

#include "commonlibcpp/base/JSon.h"
#include "commonlibcpp/log/Logger.h"
#include "platform/Array.h"
#include "platform/String.h"
#include "platform/Win32Types.h"
#include "productcommon/common/ArchiveOwner.h"
#include "productcommon/settings/ConfigSections.h"

class CDC;
struct TTextSize;

// The current process's counters: open descriptors, then the GUI object counters (always 0 here).
struct TResourcesUsage {
  DWORD HandleCount = 0;
  DWORD GdiObjects = 0;
  DWORD GdiObjectsPeak = 0;
  DWORD UserObjects = 0;
  DWORD UserObjectsPeak = 0;
};

// The installed-module members of the discovery and configuration JSON, 1 when present and true.
struct TInstalledModules {
  int IsXenDesktop = 0;
  int TrovanelMonitorInstalled = 0;
  int TrovanelArchiveInstalled = 0;
  int TrovanelThinInstalled = 0;
  int TrovanelSInstalled = 0;
  int TrovanelDInstalled = 0;
  int TrovanelMobileInstalled = 0;
};

struct TServerVersion {
  CString serverName;
  CString version;
  CString major;
  CString revision;
  CString buildDate;
};

// What the console keeps of one discovery reply.
struct TDiscoveredServer {
  TServerVersion Version;
  TInstalledModules Modules;
};

class CTrovanelCommon {
 public:
  // ---- message catalogue

  // The message's text in the language (12 French, 10 Spanish, 16 Italian where the message has
  // such a text, English otherwise), after the level's prefix; "[Msg ID (%u) not defined]" (French
  // "[ID Msg (%u) non défini]") without prefix for an id the catalogue lacks.
  static CString& GetMessageText(CString& text, WORD language, int level, UINT id);
  static LPCTSTR GetMessageLevelPrefix(WORD language, int level);
  // The message formatted with the arguments, cut to 1999 characters, in a buffer of the calling
  // thread that the next call of the same formatter on that thread replaces.
  static LPCTSTR FormatMessageWithLevel(WORD language, int level, UINT id, ...);
  static LPCTSTR FormatMessageNoLevel(WORD language, UINT id, ...);
  static CString& GetLanguageName(CString& text, WORD language);
  // For recognising what a console sends: message 59 in the language of TrovanelLanguage, message 68
  // in every language of the catalogue.
  static TConsoleTexts GetConsoleTexts();

  // ---- start-up, work folder and unpacked resources

  // Binds the common layer's logger "net.brevok.Trovanel.Common" (once) and keeps the program name.
  static void Init(LPCTSTR programName);
  static CString GetProgramName();
  // "<MyTrovanelWorkDir>/<file>".
  static CString GetWorkDirFilePath(LPCTSTR fileName);
  // Writes the "RES_FILE" resource of the program to path (replacing, never following a link); a file
  // already there counts as unpacked only when it holds the resource's bytes.
  static BOOL ExtractResourceFile(int id, LPCTSTR path, CString& error);
  // Unpacks the converter and the certificate (ids > 0) into the work folder, which must belong to
  // this account and be writable by it alone (it is made 0700 when missing).
  static BOOL ExtractResources(int converterId, int certificateId, CString& error);
  static BOOL DeleteExtractedResources(int converterId, int certificateId, CString& error);
  static CString GetConverterPath();
  static CString GetPushCertificatePath();
  static CString GetImageConverterPath();
  static void SetImageConverterPath(LPCTSTR path);

  // ---- installed modules and host kind

  // The REG_DWORD Trovanel<M>Installed of HKLM Software\Brevok\Trovanel as stored; 0 when missing.
  static DWORD IsTrovanelArchiveInstalled();
  static DWORD IsTrovanelDInstalled();
  static DWORD IsTrovanelMobileInstalled();
  static DWORD IsTrovanelNullInstalled();
  static DWORD IsTrovanelSInstalled();
  static DWORD IsTrovanelThinInstalled();
  static BOOL IsTrovanelMonitorInstalled();
  // Linux hosts no desktop sessions of that kind: only the SimulXenDesktop setting answers TRUE.
  static BOOL IsXenDesktop();
  // A server is a host with one of the product's modules installed.
  static BOOL IsServerOS();
  static BOOL IsWinlogonServerSet();

  // ---- the per-session user programs

  // Sends the 2200-byte close request to TCP TrovanelPortMonUsrBase + session on localhost; a missing
  // listener is a Warn line. A port beyond 65535 gets no connection (a Warn line). Always TRUE.
  static BOOL CloseUserProgram(DWORD sessionId);
  // CloseUserProgram for every listed session below 32768 whose user, client name and protocol read
  // (the session API's library, else logind's sessions); FALSE only when the sessions cannot be listed.
  static BOOL CloseAllUserPrograms();

  // ---- process and file utilities

  static BOOL GetResourcesUsage(TResourcesUsage& usage);
  // The fixed version record of the file's embedded version resource (type 16, id 1); the file must
  // be the running program or a library loaded in it.
  static BOOL GetFileVersion(LPCTSTR path, DWORD& fileMS, DWORD& fileLS, DWORD& productMS, DWORD& productLS);
  static LPCTSTR GetNoticeText(int firstYear, BOOL is64Bits);
  // The maker's web site and contact mail address, as the about boxes and the uninstall entry show them.
  static LPCTSTR GetMakerWebAddress() { return "https://www.brevok.com"; }
  static LPCTSTR GetMakerMailAddress() { return "contact@brevok.com"; }
  static int GetAlertTypesCount();
  static BOOL GetAlertTypeByIndex(int row, CString& source, CString& name, UINT& type);
  static BOOL GetAlertType(UINT type, CString& source, CString& name);
  // "host[:port[:...]]": the port is the second piece when there is one, else the default.
  static void SplitHostPort(LPCTSTR text, LPCTSTR defaultPort, CString& host, CString& port);
  // The name of a virtual-channel command code for log lines: "GetVersion" for 9 ..., "" for 0xFFFF,
  // "[Unknown VC command]" for a code without a name.
  static LPCTSTR GetVCCommandName(WORD command);
  // Alerts and push notifications (TrovanelCommonAlerts.cpp). An alert type is mailed when the alert
  // mask selects it; the mail's error text names the server's last reply.
  static void SendAlert(WORD language, const CString& message, UINT type);
  static BOOL SendAlertMail(const CString& server, const CString& from, const CString& recipients, WORD language,
                            const CString& message, UINT type, CString& error);
  // FALSE when a send failed; every device is tried. Lines go to logger when it is set.
  static BOOL SendPushNotifications(CLogger* logger, LPCTSTR sid, LPCTSTR userName, LPCTSTR text, int fileId,
                                    const CArchiveOwner::CDevices& devices, WORD language, BOOL simulation);
  // The Google send URL and the Apple gateway ("host:port"); null keeps one. Both legacy interfaces
  // are retired by their operators, so the print service takes them from its configuration.
  static void SetPushGateways(LPCTSTR googleUrl, LPCTSTR appleGateway);

  // The test page (TrovanelCommonTestPage.cpp), its texts in French: TRUE when the job was delivered.
  static BOOL PrintTestPage(CDC& dc, LPCTSTR documentName, LPCTSTR printerName, LPCTSTR driverName,
                            LPCTSTR portName, int copies, LPCTSTR title, const CStringArray& extraLines);
  static TTextSize DrawTextLine(CDC& dc, const CString& text, UINT x, UINT y);

  // Special printer rights (TrovanelCommonRights.cpp): the subnet, organisational-unit and
  // workstation lists of the printer's data must all let the client in.
  static BOOL CheckPrinterSpecialRights(LPCTSTR printerName, LPCTSTR clientAddress, LPCTSTR userName,
                                        LPCTSTR clientName);
  // Every printer (of the monitor, or all) once per users-list entry equal to the account text.
  static BOOL GetPrintersWithSpecialRightsForUser(LPCTSTR account, LPCTSTR monitorName, CStringArray& printers);
  // "a.b.c.d", "a.b.c.d/n" (n digits only, 0 to 32) or "a.b.c.d/m.m.m.m", in host byte order; anything
  // else is refused (a prefix read as 0 would match every address).
  static BOOL ParseSubnet(LPCTSTR entry, DWORD& address, DWORD& mask);
  static BOOL IsInSubnet(DWORD address, DWORD subnet, DWORD mask);
  // "domain\user"; both outputs untouched for a text without backslash.
  static void SplitDomainUser(LPCTSTR text, CString& domain, CString& user);
  // Files of the pattern last written before today 00:00 UTC less the days: deleted (or only listed).
  static void PurgeFiles(LPCTSTR pattern, UINT retentionDays, CStringArray& files, BOOL simulate, CLogger* logger);
  static void DeleteFilesByPattern(LPCTSTR folder, LPCTSTR pattern);
  static void DeleteFileIfOlderThan(LPCTSTR path, BOOL& deleted, UINT days);
  // The page tree's count; files the PDF library cannot open are scanned for their last "/Count n".
  static UINT GetPdfPageCount(LPCTSTR path);
  static CString GetDefaultPrinter();
  // The "{CRYPTED_VALUE}" form of the text under the installation's key; "" for an empty text, and
  // "" when the key cannot be read (the reason is logged by the stored-value code).
  static CString GetCryptedValue(LPCTSTR text);

  // ---- printer names and identifiers

  class CDriverMapping {
   public:
    CString Source;
    CString Substitute;
  };
  class CDriverMappings : public CArray<CDriverMapping> {
   public:
    BOOL Load(CString& error);
    BOOL Save(CString& error);
    // The text form of the configuration commands: "source!substitute" items joined by '^'.
    CString GetText() const;
    // Replaces the mappings by those of the text; an empty item (an empty text too) is no mapping.
    void SetText(const CString& text);
  };

  static CString ExpandPrinterNameVariables(LPCTSTR format, LPCTSTR printerName, LPCTSTR serverName,
                                            LPCTSTR sessionNumber, LPCTSTR userName);
  static CString GetPrintModeText(WORD language, int mode);
  static CString GetPreviewModeText(WORD language, int mode);
  static CString GetReaderName(WORD language, int reader);
  static BOOL GetReaderPath(WORD language, int reader, CString& path, CString& error);
  static BOOL GetUserSid(LPCTSTR domain, LPCTSTR user, CString& sid);
  static CString MakeValidName(LPCTSTR text);
  static BOOL IsValidNameChar(TCHAR character);
  static BOOL MatchWildcard(LPCTSTR pattern, LPCTSTR text, BOOL ignoreCase);
  static BOOL MatchAnyWildcard(const CStringArray& patterns, LPCTSTR text, BOOL ignoreCase);

  // ---- discovery messages and installed-module JSON

  static BOOL BuildDiscoverRequest(CJSon& request);
  // The reply to a request; nothing is added for a request that is no JSON object.
  static BOOL ProcessDiscoverRequest(CLogger* logger, const CJSon& request, CJSon& reply);
  static BOOL ParseDiscoverReply(TDiscoveredServer& server, const CJSon& reply, CString& text);
  static void InstalledModulesToJson(CJSon& json);
  static void InstalledModulesFromJson(const CJSon& json, TInstalledModules& modules);
  static void ServerVersionToJson(CJSon& json);
  static void ServerVersionFromJson(const CJSon& json, TServerVersion& version);

  // ---- built-in logging configurations

  static CString GetSvcLoggerConfig(BOOL tvm);
  static LPCTSTR GetLoggerConfigAdm();
  static LPCTSTR GetLoggerConfigClientAutoDeploy();
  static LPCTSTR GetLoggerConfigClientICA();
  static LPCTSTR GetLoggerConfigGatewayICA();
  static LPCTSTR GetLoggerConfigGatewayRDP();
  static LPCTSTR GetLoggerConfigMon();
  static LPCTSTR GetLoggerConfigMonMngr();
  static LPCTSTR GetLoggerConfigSendTo();
  // The tray program's: its file beside the client's logs.
  static LPCTSTR GetLoggerConfigTray();
  static LPCTSTR GetLoggerConfigUSR();
  static LPCTSTR GetLoggerConfigUtil();
  static CString GetMonLogFileName(DWORD processId);
  static CString GetPortLogFilesPattern();
  static CString GetMonStatFileName();
  static CString GetUSRWorkDirName();
  static CString GetUSRWorkDir();
  static BOOL ReadLoggerConfigFile(LPCTSTR moduleName, CString& text);
};

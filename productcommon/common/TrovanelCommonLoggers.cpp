// The built-in logging configurations of the product's programs and the port monitor's file names.
#include <fstream>
#include <sstream>

#include "commonlibcpp/base/PathUtils.h"
#include "platform/CodePage.h"
#include "commonlibcpp/base/SystemUtils.h"
#include "productcommon/common/TrovanelCommon.h"
#include "productcommon/settings/Settings.h"

// These macros build the XML by joining adjacent string literals at compile time, so each argument
// must itself be a literal and never a variable. XML_HEAD opens the configuration element that
// XML_TAIL closes; every text needs both.
#define XML_HEAD "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<logger:configuration replace=\"false\">\r\n"
#define XML_TAIL "</logger:configuration>\r\n"
#define PATTERN_LAYOUT(pattern) \
  "    <layout class=\"PatternLayout\">\r\n      <param name=ConversionPattern value=\"" pattern "\"/>\r\n    </layout>\r\n"
#define BASIC_LAYOUT "    <layout class=\"BasicLayout\"/>\r\n"
#define CONSOLE_APPENDER \
  "  <appender name=\"DefaultAppender\" class=\"ConsoleAppender\">\r\n" BASIC_LAYOUT "  </appender>\r\n"
// The appender's name is what REF must repeat, and kind becomes its class. The layout is nested
// inside, so only the pattern has to be given.
#define FILE_APPENDER(name, kind, file, pattern)                                                          \
  "  <appender name=\"" name "\" class=\"" kind "\">\r\n    <param name=File value=\"" file "\"/>\r\n" \
  PATTERN_LAYOUT(pattern) "  </appender>\r\n"
// With additivity "false" a category's messages stop at its own appenders; with "true" they also
// go up to those of its parent categories. CATEGORY fixes it to "false", which keeps a message
// from being written twice when parent and child name the same appender.
#define CATEGORY_ATTR(name, additivity, level, refs)                                                   \
  "  <category name=\"" name "\" additivity=\"" additivity "\">\r\n    <priority value=\"" level \
  "\"/>\r\n" refs "  </category>\r\n"
#define CATEGORY(name, level, refs) CATEGORY_ATTR(name, "false", level, refs)
#define REF(name) "    <appender-ref ref=\"" name "\"/>\r\n"
#define ROOT(level, refs) "  <root>\r\n    <priority value=\"" level "\"/>\r\n" refs "  </root>\r\n"

// One literal sets both the log file and the category: "TrovanelTray" gives
// %TEMP%/TrovanelClient/TrovanelTray.log and net.brevok.Trovanel.TrovanelTray. The tool's own
// messages go to console and file, whereas those that reach only the root go to the console.
#define CLIENT_TOOL(X)                                                                                      \
  XML_HEAD CONSOLE_APPENDER FILE_APPENDER("LOGFILE", "RollingFileAppender", "%TEMP%/TrovanelClient/" X ".log", \
                                          "%d [%-5p] %m%n")                                                 \
      CATEGORY("net.brevok.Trovanel." X, "Info", REF("DefaultAppender") REF("LOGFILE"))                     \
          ROOT("info", REF("DefaultAppender")) XML_TAIL

namespace {

// Stops in the middle of the file name, right after "TrovanelSvc". GetSvcLoggerConfig adds an
// optional suffix there and kSvcTail goes on with ".log", so neither half is valid XML alone.
const char kSvcHead[] = XML_HEAD
    "  <appender name=\"DefaultAppender\" class=\"RollingFileAppender\">\r\n"
    "    <param name=File value=\"%TROVANELSVCLOGDIR%/TrovanelSvc";
const char kSvcTail[] = ".log\"/>\r\n" PATTERN_LAYOUT("%d [%-5p] [%t]-[%c{1}] %m%n") "  </appender>\r\n"
    CATEGORY("net.brevok.Trovanel", "Info", REF("DefaultAppender"))
    CATEGORY("net.brevok.Trovanel.ArchiveDBConnection", "Info", REF("DefaultAppender"))
    ROOT("error", REF("DefaultAppender")) XML_TAIL;

// The root has a level but no appender, so only messages under the two named categories have
// somewhere to go.
const char kAdm[] = XML_HEAD FILE_APPENDER("DefaultAppender", "RollingFileAppender",
                                           "%TEMP%/TrovanelAdmLogDir/TrovanelAdm.log", "%d [%-5p] %m %n")
    CATEGORY("net.brevok.Trovanel.Common.MonitorUtilities", "Info", REF("DefaultAppender"))
    CATEGORY("net.brevok.Trovanel", "info", REF("DefaultAppender")) ROOT("error", "") XML_TAIL;

const char kClientAutoDeploy[] = CLIENT_TOOL("TrovanelClientAutoDeploy");
const char kClientICA[] = CLIENT_TOOL("TrovanelClientICA");
const char kGatewayICA[] = CLIENT_TOOL("TrovanelGatewayICA");
const char kGatewayRDP[] = CLIENT_TOOL("TrovanelGatewayRDP");
const char kTray[] = CLIENT_TOOL("TrovanelTray");

// Statistics is a child category of TrovanelMon, and its "false" additivity keeps the CSV rows out
// of the ordinary log. The header names 16 columns: the conversion pattern writes the first,
// SpoolDate, from %d, so each statistics message must supply the other 15, separated by semicolons
// and in header order. The date pattern holds only year and month, with no day.
const char kMon[] = XML_HEAD
    "  <appender name=\"DefaultAppender\" class=\"RollingFileAppender\">\r\n"
    PATTERN_LAYOUT("%d [%-5p] [%-17c{1}-%8t] %m%n") "  </appender>\r\n"
    "  <appender name=\"CSVStatistics\" class=\"DailyFileAppender\">\r\n"
    "    <param name=HeaderOnlyOnCreation value=\"true\"/>\r\n"
    "    <param name=DatePattern value=\"'.'yyyy-MM\"/>\r\n"
    "    <layout class=\"CSVLayout\">\r\n"
    "      <param name=Header value=\"SpoolDate;PortName;PortType;RemoteHost;Printer;UserName;DocumentName;"
    "SpoolSize(B.);CompressedSpoolSize(B.);CompressionRatio;QueueSubmitTime;QueueWaitingDuration(s);SpoolTreatTime;"
    "SpoolDuration(s);TotalDuration(s);Speed(KB/s)\"/>\r\n"
    "      <param name=ConversionPattern value=\"%d{YY_MM_dd_HH_mm_ss};%m%n\"/>\r\n"
    "    </layout>\r\n  </appender>\r\n"
    CATEGORY("net.brevok.Trovanel.TrovanelMon.Statistics", "Info", REF("CSVStatistics"))
    CATEGORY("net.brevok.Trovanel.TrovanelMon", "Info", REF("DefaultAppender"))
    CATEGORY("net.brevok.Trovanel.Common.MonitorUtilities", "Info", REF("DefaultAppender"))
    ROOT("error", "") XML_TAIL;

// Writes to the console only; no file appender is declared, and the root shares the same appender.
const char kMonMngr[] = XML_HEAD CONSOLE_APPENDER
    CATEGORY("net.brevok.Trovanel.TrovanelMonMngr", "Info", REF("DefaultAppender"))
    CATEGORY("net.brevok.Trovanel.MonitorManager", "Info", REF("DefaultAppender"))
    ROOT("error", REF("DefaultAppender")) XML_TAIL;

// Fixes no log path: the File value is a marker text and not a folder and name, unlike the one in
// kAdm.
const char kSendTo[] = XML_HEAD FILE_APPENDER("DefaultAppender", "RollingFileAppender", "*[NoFileNameSet]*",
                                              "%d [%-5p] %m %n")
    CATEGORY("net.brevok.Trovanel.TrovanelSendTo", "Info", REF("DefaultAppender"))
    ROOT("error", REF("DefaultAppender")) XML_TAIL;

// The PPBackProcess category is the one with additivity "true": its messages show in the LOGBOX
// window and also climb to net.brevok.Trovanel, whose DefaultAppender writes them to the file.
const char kUSR[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<logger:configuration replace=\"false\">\r\n"
    "  <appender name=\"LOGBOX\" class=\"EditWindowAppender\">\r\n" PATTERN_LAYOUT("%d{ABSOLUTE} [%p] %m %n")
    "  </appender>\r\n"
    FILE_APPENDER("DefaultAppender", "RollingFileAppender", "*[NoFileNameSet]*", "%d [%-5p] %m %n")
    CATEGORY_ATTR("net.brevok.Trovanel.TrovanelUsr.PPBackProcess", "true", "info", REF("LOGBOX"))
    CATEGORY("net.brevok.Trovanel", "info", REF("DefaultAppender")) ROOT("error", "") XML_TAIL;

// Gives every category and the root the same pair of appenders, console and file. The macro is
// handed to CATEGORY unquoted, because it expands to literals.
#define UTIL_REFS REF("DefaultAppender") REF("FileAppender")
// AutoStart and Append are both "false" for the file appender, and the IndWtsCtxApiTrovanel
// category is held to "Error" while its neighbours log from "Info".
const char kUtil[] = XML_HEAD CONSOLE_APPENDER
    "  <appender name=\"FileAppender\" class=\"FileAppender\">\r\n"
    "    <param name=\"File\" value=\"*[NoFileNameSet]*\"/>\r\n"
    "    <param name=\"AutoStart\" value=\"false\"/>\r\n"
    "    <param name=\"Append\" value=\"false\"/>\r\n" PATTERN_LAYOUT("%d [%-5p] %m %n") "  </appender>\r\n"
    CATEGORY("net.brevok.Trovanel.TrovanelUtil", "Info", UTIL_REFS)
    CATEGORY("net.brevok.Trovanel.Common.MonitorUtilities", "Info", UTIL_REFS)
    CATEGORY("net.brevok.Trovanel.IndWtsCtxApiTrovanel", "Error", UTIL_REFS)
    ROOT("error", UTIL_REFS) XML_TAIL;

// The whole file, converted from the ANSI code page.
BOOL ReadTextFile(const CString& path, CString& text) {
  // Binary mode keeps the bytes and line ends as they are on disk, so the conversion sees exactly
  // the file's content.
  std::ifstream file(path.GetString(), std::ios::binary);
  // The caller's text is left alone when the file cannot be opened, so a second path can be tried
  // with the same variable.
  if (!file) return FALSE;
  std::ostringstream bytes;
  bytes << file.rdbuf();
  text = AnsiToText(bytes.str());
  // Any file that could be opened counts as read, even an empty one.
  return TRUE;
}

}  // namespace

// Joined anew at each call, hence a CString where the other getters return a pointer. A true tvm
// gives TrovanelSvc-TVM.log, otherwise TrovanelSvc.log, which keeps the two logs apart.
CString CTrovanelCommon::GetSvcLoggerConfig(BOOL tvm) {
  return CString(kSvcHead) + (tvm ? "-TVM" : "") + kSvcTail;
}

// Like the getters below, hands out a pointer to a constant array that lives as long as the
// program; callers must not free it or write to it.
LPCTSTR CTrovanelCommon::GetLoggerConfigAdm() { return kAdm; }
LPCTSTR CTrovanelCommon::GetLoggerConfigClientAutoDeploy() { return kClientAutoDeploy; }
LPCTSTR CTrovanelCommon::GetLoggerConfigClientICA() { return kClientICA; }
LPCTSTR CTrovanelCommon::GetLoggerConfigGatewayICA() { return kGatewayICA; }
LPCTSTR CTrovanelCommon::GetLoggerConfigGatewayRDP() { return kGatewayRDP; }
LPCTSTR CTrovanelCommon::GetLoggerConfigMon() { return kMon; }
LPCTSTR CTrovanelCommon::GetLoggerConfigMonMngr() { return kMonMngr; }
LPCTSTR CTrovanelCommon::GetLoggerConfigSendTo() { return kSendTo; }
LPCTSTR CTrovanelCommon::GetLoggerConfigTray() { return kTray; }
LPCTSTR CTrovanelCommon::GetLoggerConfigUSR() { return kUSR; }
LPCTSTR CTrovanelCommon::GetLoggerConfigUtil() { return kUtil; }

// Process 0 means the shared name, TrovanelMon.log. Any other id is added as eight hexadecimal
// digits, padded with zeros: 6700 gives TrovanelMon-00001A2C.log, so names have equal length
// whatever the id.
CString CTrovanelCommon::GetMonLogFileName(DWORD processId) {
  CString folder = RegGetHKLMTrovanelMonLogDir();
  return processId ? FormatString("%s/%s-%08X.log", folder.GetString(), "TrovanelMon", static_cast<UINT>(processId))
                   : FormatString("%s/%s.log", folder.GetString(), "TrovanelMon");
}

// The dash belongs to the pattern, so TrovanelPort-1.log matches but a plain TrovanelPort.log does
// not.
CString CTrovanelCommon::GetPortLogFilesPattern() {
  return FormatString("%s/%s-*.log", RegGetHKLMTrovanelMonLogDir().GetString(), "TrovanelPort");
}

CString CTrovanelCommon::GetMonStatFileName() {
  return FormatString("%s/%s.stat.csv", RegGetHKLMTrovanelMonLogDir().GetString(), "TrovanelMon");
}

CString CTrovanelCommon::GetUSRWorkDirName() { return "TrovanelUSRWorkDir"; }

// Only builds the path from the caller's own TEMP variable; nothing here creates the folder.
CString CTrovanelCommon::GetUSRWorkDir() {
  return FormatString("%s/%s", GetEnvVar("TEMP").GetString(), GetUSRWorkDirName().GetString());
}

// The file in the user's profile wins over the one in the install folder. The second is tried only
// if the first cannot be opened, so an empty file in the profile still hides the installed one.
// FALSE means that neither opened; the built-in texts are not used here.
BOOL CTrovanelCommon::ReadLoggerConfigFile(LPCTSTR moduleName, CString& text) {
  if (ReadTextFile(CombinePath(GetEnvVar("USERPROFILE"), moduleName, "log4cpp.xml"), text)) return TRUE;
  return ReadTextFile(CombinePath(RegGetHKLMTrovanelInstallDir(), moduleName, "log4cpp.xml"), text);
}

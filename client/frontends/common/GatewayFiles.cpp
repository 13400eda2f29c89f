/*
 * Names the relay's run logs, sets up its logging and purges old logs. ConfigureGatewayLogging
 * gives the client appender a stamped file name, and CleanGatewayWorkDir purges by the same name
 * with a star for the stamp, then logs the file name that appender holds.
 */
#include "client/frontends/common/GatewayFiles.h"

#include "client/agent/ClientCommon.h"
#include "commonlibcpp/base/PathUtils.h"
#include "commonlibcpp/base/SystemUtils.h"
#include "commonlibcpp/log/LogFactory.h"
#include "platform/Environment.h"
#include "productcommon/common/TrovanelCommon.h"

CString GetGatewayLogFileName(LPCTSTR kind, BOOL all) {
  CString name;
  name.Format("TrovanelClient.%s.%s.log", all ? "*" : GetTimeStampString(FALSE, TRUE).GetString(), kind);
  return CombinePath(GetGatewayWorkDir(), name);
}

CString GetGatewayBuildDate() {
  CString date;
  // Both macros expand when this source file is compiled, so recompiling only other files leaves
  // the date as it was.
  date.Format("%s %s", __DATE__, __TIME__);
  return date;
}

CLogger* ConfigureGatewayLogging(LPCTSTR moduleName, LPCTSTR kind, BOOL debug) {
  // The folder is made 0700 when missing and refused when another account could reach it: the run log
  // goes there only when it is accepted.
  CWorkFolder folder;
  CString errors;
  BOOL haveFolder = folder.Open(GetGatewayWorkDir(), errors);
  CLogFactory& factory = CLogFactory::Instance();
  factory.LoadConfiguration(moduleName, CClientCommon::GetLoggerConfigClient(), errors, TRUE,
                            CombinePath(GetEnvVar("USERPROFILE"), "TrovanelGateway.log4cpp.xml"));
  CAppenderSkeleton* appender = factory.GetAppender(CLIENT_APPENDER_NAME);
  // Set after the configuration is loaded and before the appenders start, so the run log's name is
  // in place when they do.
  if (appender) appender->SetParam("File", haveFolder ? GetGatewayLogFileName(kind, FALSE) : CString());
  factory.StartAppenders(errors);
  if (debug) factory.SetLevelByPrefix("net.brevok.Trovanel", PRIORITY_DEBUG);
  return factory.GetLogger(GATEWAY_LOGGER_CATEGORY);
}

BOOL CleanGatewayWorkDir(LPCTSTR kind, CLogger* logger) {
  // Covers a null logger as well, so the lines below need no check of their own.
  auto logs = [logger](int priority) { return logger && logger->GetLevel() >= priority; };
  CString line;
  if (logs(PRIORITY_DEBUG)) {
    line.Format("Env. {TROVANELWORKDIR}:%s", GetEnvVar(CLIENT_WORKDIR_VARIABLE).GetString());
    logger->Debug(line);
  }
  if (logs(PRIORITY_INFO)) logger->Info(GetSystemInfoText());
  CStringArray deleted;
  CTrovanelCommon::PurgeFiles(GetGatewayLogFileName(kind, TRUE), 2, deleted, FALSE, nullptr);
  // The level is tested in the loop condition: below Info the files are still purged, just not
  // listed.
  for (int i = 0; i < deleted.GetSize() && logs(PRIORITY_INFO); ++i) {
    line.Format("Log file '%s' was deleted.", deleted[i].GetString());
    logger->Info(line);
  }
  CAppenderSkeleton* appender = CLogFactory::Instance().GetAppender(CLIENT_APPENDER_NAME);
  if (logs(PRIORITY_DEBUG)) {
    line.Format("Default appender file name:%s", appender ? appender->GetParam("File").GetString() : "");
    logger->Debug(line);
  }
  return TRUE;
}

#include "client/agent/ClientContext.h"

#include <cstdarg>
#include <cstring>

#include "client/agent/ClientCommon.h"
#include "client/agent/ClientSettings.h"
#include "commonlibcpp/base/PathUtils.h"
#include "commonlibcpp/base/SystemUtils.h"
#include "commonlibcpp/log/FileAppender.h"
#include "commonlibcpp/log/LogFactory.h"
#include "platform/Environment.h"
#include "platform/Locale.h"

int GetProfileIntDefault(LPCTSTR, LPCTSTR, int defaultValue) { return defaultValue; }

int GetProfileStringDefault(LPCTSTR, LPCTSTR, LPCTSTR defaultValue, LPTSTR buffer, int bufferSize) {
  if (buffer && bufferSize > 0) {
    std::strncpy(buffer, defaultValue ? defaultValue : "", static_cast<size_t>(bufferSize) - 1);
    buffer[bufferSize - 1] = '\0';
  }
  return 0;
}

namespace {

CString InPrivateTemp(LPCTSTR name) {
  CString temp = GetPrivateTempFolder();
  return temp.IsEmpty() ? temp : CombinePath(temp, name);
}

}  // namespace

CString GetClientWorkDir() { return InPrivateTemp(CLIENT_WORKDIR_NAME); }

CString GetGatewayWorkDir() { return InPrivateTemp(GATEWAY_WORKDIR_NAME); }

CString GetClientLogFileName(LPCTSTR kind, BOOL all) {
  CString name;
  name.Format("TrovanelClient.%s.%s.log", all ? "*" : GetTimeStampString(FALSE, TRUE).GetString(), kind);
  return CombinePath(GetClientWorkDir(), name);
}

CString GetClientBuildDate() {
  CString date;
  date.Format("%s %s", __DATE__, __TIME__);
  return date;
}

CClientContext& CClientContext::Instance() {
  static CClientContext context;
  return context;
}

void CClientContext::Log(int priority, LPCTSTR format, ...) const {
  if (!Logs(priority)) return;
  CString text;
  va_list args;
  va_start(args, format);
  text.FormatV(format, args);
  va_end(args);
  m_logger->Log(priority, text);
}

void CClientContext::Dump(int priority, LPCTSTR title, const BYTE* data, UINT length) const {
  if (Logs(priority)) m_logger->Dump(priority, title, data, length);
}

void CClientContext::ShowMessage(LPCTSTR text) const {
  if (messageBox) {
    messageBox(text);
  } else {
    Log(PRIORITY_ERROR, "%s", text);
  }
}

void CClientContext::ReadStartSettings() {
  m_language = GetSystemDefaultLangID() & 0x3FF;
  m_debug = RegGetHKCUTrovanelClientDebugMode() ? TRUE : FALSE;
  if (m_debug) RegSetHKCUTrovanelClientDebugMode(0);
}

BOOL CClientContext::ConfigureLogging(LPCTSTR moduleName, LPCTSTR logKind, CString& errors) {
  CLogFactory& factory = CLogFactory::Instance();
  CString userFile = CombinePath(GetEnvVar("USERPROFILE"), "TrovanelClient.log4cpp.xml");
  BOOL ok = factory.LoadConfiguration(moduleName, CClientCommon::GetLoggerConfigClient(), errors, TRUE, userFile);
  CAppenderSkeleton* appender = factory.GetAppender(CLIENT_APPENDER_NAME);
  if (appender) appender->SetParam("File", m_workFolder.IsOpen() ? GetClientLogFileName(logKind, FALSE) : CString());
  CString startErrors;
  if (!factory.StartAppenders(startErrors)) {
    errors += startErrors;
    ok = FALSE;
  }
  if (m_debug) factory.SetLevelByPrefix("net.brevok.Trovanel", PRIORITY_DEBUG);
  m_logger = factory.GetLogger(CLIENT_LOGGER_CATEGORY);
  if (!m_workFolderError.IsEmpty()) {
    Log(PRIORITY_ERROR, "%s", m_workFolderError.GetString());
    errors += m_workFolderError;
    ok = FALSE;
  }
  m_logFileName = appender ? appender->GetParam("File") : CString();
  if (!m_logFileName.IsEmpty() && dynamic_cast<CFileAppender*>(appender)) appender->Flush();
  return ok;
}

BOOL CClientContext::PublishWorkDir() {
  CString temp = GetPrivateTempFolder();
  if (!temp.IsEmpty()) {
    SetEnvVar("TEMP", temp);
    SetEnvVar("TMP", temp);
  }
  CString folder = GetClientWorkDir();
  SetEnvVar(CLIENT_WORKDIR_VARIABLE, folder);
  if (m_workFolder.Open(folder, m_workFolderError)) {
    m_workFolderError.Empty();
    return TRUE;
  }
  Log(PRIORITY_ERROR, "%s", m_workFolderError.GetString());
  return FALSE;
}

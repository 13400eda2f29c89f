#include "client/agent/ClientStartup.h"

#include "commonlibcpp/base/PathUtils.h"
#include "commonlibcpp/base/SystemUtils.h"
#include "productcommon/common/TrovanelCommon.h"

namespace {

const UINT kRetentionDays = 2;

}  // namespace

void CClientStartup::Purge(const CString& pattern, LPCTSTR line) const {
  CStringArray deleted;
  CTrovanelCommon::PurgeFiles(pattern, kRetentionDays, deleted, FALSE, nullptr);
  for (int i = 0; i < deleted.GetSize(); ++i) m_context.Log(PRIORITY_INFO, line, deleted[i].GetString());
}

BOOL CClientStartup::InitClient(LPCTSTR kind, const TClientBuild& build) {
  CString folder = GetClientWorkDir();
  SetEnvVar(build.workDirVariable, folder);
  m_context.Log(PRIORITY_DEBUG, "Env. {%s}:%s", build.workDirVariable, GetEnvVar(build.workDirVariable).GetString());
  m_context.Log(PRIORITY_INFO, "%s", GetSystemInfoText().GetString());
  if (m_context.GetWorkFolder().IsOpen()) {
    Purge(GetClientLogFileName(kind, TRUE), "Log file '%s' was deleted.");
    Purge(CombinePath(folder, CString(build.spoolPrefix) + "*.spl"), "SPL file '%s' was deleted.");
    for (CString pattern : {CString(build.spoolPrefix) + "*.pdf", CString("*.pdf"), CString("*.~dlv")}) {
      Purge(CombinePath(folder, pattern), "PDF file '%s' was deleted.");
    }
  }
  m_requests.Start();
  m_context.Log(PRIORITY_DEBUG, "Default appender file name:%s", m_context.GetLogFileName().GetString());
  return TRUE;
}

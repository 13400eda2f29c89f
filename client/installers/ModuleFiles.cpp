/*
 * Copies or deletes up to two files in the client folder and writes the gateway's channel names.
 * Both directions treat the driver first, stop at the first failure, and pass over the second file
 * when its name is empty. Targets are built from the step's client folder and the bare file name,
 * so a source may lie anywhere under another name.
 */
#include "client/installers/ModuleFiles.h"

#include "client/agent/ClientSettings.h"
#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/base/PathUtils.h"
#include "platform/FileSystem.h"

namespace {

BOOL CopyOne(const CString& source, const CString& fileName, const CModuleStep& step, CInstallerReport& report,
             const char* progress, const char* failure) {
  // The caller's texts must fit these arguments: progress takes one %s, the file name, and failure
  // takes three, in the order source, target, reason.
  LOG_IF_ENABLED(report.Log(), PRIORITY_INFO, progress, fileName.GetString());
  CString target = CombinePath(step.clientFolder, fileName);
  if (CopyFileContent(target, source)) return TRUE;
  report.Error(failure, source.GetString(), target.GetString(), GetLastErrorText());
  return FALSE;
}

BOOL DeleteOne(const CString& fileName, const CModuleStep& step, CInstallerReport& report) {
  CString target = CombinePath(step.clientFolder, fileName);
  // A file that is already gone counts as deleted, so a removal that stopped halfway can be run
  // again.
  if (!FileExists(target)) return TRUE;
  LOG_IF_ENABLED(report.Log(), PRIORITY_INFO, "Removing '%s'...", target.GetString());
  if (DeleteFile(target)) return TRUE;
  report.Error("Unable to delete file '%s' (%s)", target.GetString(), GetLastErrorText());
  return FALSE;
}

}  // namespace

BOOL CopyModuleFiles(const CModuleStep& step, CInstallerReport& report, const char* progress,
                     const char* driverFailure, const char* secondFailure) {
  if (!CopyOne(step.driverSource, step.driverFileName, step, report, progress, driverFailure)) return FALSE;
  return step.secondFileName.IsEmpty() ||
                 CopyOne(step.secondSource, step.secondFileName, step, report, progress, secondFailure)
             ? TRUE
             : FALSE;
}

BOOL RemoveModuleFiles(const CModuleStep& step, CInstallerReport& report) {
  if (!DeleteOne(step.driverFileName, step, report)) return FALSE;
  return step.secondFileName.IsEmpty() || DeleteOne(step.secondFileName, step, report) ? TRUE : FALSE;
}

void WriteGatewayChannelNames(const char* channelName) {
  RegSetHKLMTrovanelGatewayICAClientVirtualChannelName(channelName);
  RegSetHKLMTrovanelGatewayICAServerVirtualChannelName(channelName);
}

// The uninstallation steps of the modules.
#include "commonlibcpp/base/PathUtils.h"
#include "console/setup/MonitorManager.h"
#include "console/setup/SetupLog.h"
#include "console/setup/TrovanelAdmApp.h"
#include "platform/Module.h"
#include "productcommon/common/TrovanelCommon.h"

void CTrovanelAdmApp::UnregisterArchiveServer(LPCTSTR installDir, LPCTSTR supportDir) {
  ADM_LOG(PRIORITY_INFO, Info, "Unregistering archive server with install dir '%s'...", installDir);
  RunSetupScript("TrovanelArchive_Uninstall.cmd", installDir, supportDir);
  RemoveArchiveDataSource();
}

void CTrovanelAdmApp::UnregisterTrovanelMon(LPCTSTR installDir, LPCTSTR supportDir) {
  ADM_LOG(PRIORITY_INFO, Info, "Unegistering TrovanelMon with install dir '%s'...", installDir);
  RunSetupScript("TrovanelMon_Uninstall.cmd", installDir, supportDir);
  // The monitor's ports go with the printers on them (the setup's printers live there); the monitor
  // itself is one of the Linux spooler's own.
  MonitorManager().RemoveAllPorts();
  ADM_LOG(PRIORITY_INFO, Info, "%s", "Removing log and work directory...");
  // The folders its installation script made, the machine's (never a stored folder of the settings).
  for (LPCTSTR folder : {"var/log/trovanel/TrovanelMonLogDir", "var/lib/trovanel/TrovanelMonWorkDir"}) {
    RemoveDirectoryTree(TrovanelRootPath(folder));
  }
}

void CTrovanelAdmApp::UnregisterTrovanelSvc(LPCTSTR installDir, LPCTSTR supportDir) {
  ADM_LOG(PRIORITY_INFO, Info, "Unegistering TrovanelSvc with install dir '%s'...", installDir);
  RunSetupScript("TrovanelSvc_Uninstall.cmd", installDir, supportDir);
}

void CTrovanelAdmApp::UnregisterThinServer(LPCTSTR installDir, LPCTSTR supportDir) {
  ADM_LOG(PRIORITY_INFO, Info, "Unregistering thin server with install dir '%s'...", installDir);
  if (!RunSetupScript("TrovanelThin_Uninstall.cmd", installDir, supportDir)) return;
  RegisterLogonCommand(installDir, TRUE);
  ADM_LOG(PRIORITY_INFO, Info, "%s", "Closing all remaining TrovanelUSR sessions...");
  CTrovanelCommon::CloseAllUserPrograms();
}

/*
 * Runs one installation or removal of the gateway driver from start to end and turns the result
 * into an exit code. The command line is checked first, then logging starts, and then the module
 * step runs. That step finds the client folder, unpacks the driver into a private folder and hands
 * a filled CModuleStep to the registry or the INI installer, depending on how the client was
 * found. Its failure text travels back in one CString, which is said on standard error at the end.
 */
#include "client/installers/GatewayInstaller.h"

#include <cstdio>

#include "client/installers/ExtractResource.h"
#include "client/installers/IcaClientLocation.h"
#include "client/installers/InstallerReport.h"
#include "client/installers/ModuleIni.h"
#include "client/installers/ModuleRegistry.h"
#include "client/installers/PrivateFolder.h"
#include "commonlibcpp/base/CommandLineCheck.h"
#include "commonlibcpp/base/CommandLineParser.h"
#include "commonlibcpp/base/PathUtils.h"
#include "commonlibcpp/log/LogFactory.h"
#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "productcommon/common/TrovanelCommon.h"

namespace {

const char kDriverFileName[] = "vdTrvnlG.so";

// Failures here are printed directly, because the log they would go to is not running yet.
BOOL StartLogging() {
  PublishPrivateTemp();
  CLogFactory& factory = CLogFactory::Instance();
  CString errors;
  if (!factory.LoadConfiguration("TrovanelGatewayICA", CTrovanelCommon::GetLoggerConfigGatewayICA(), errors, TRUE)) {
    std::printf("Error: unable to load logging factory : %s\n", errors.GetString());
    return FALSE;
  }
  if (!factory.StartAppenders(errors)) {
    std::printf("Error: unable to start logging factory: %s\n", errors.GetString());
    return FALSE;
  }
  return TRUE;
}

BOOL RunModuleStep(CLogger* log, BOOL remove, const char* channelName, CString& errorText) {
  // LocateIcaClient sets both values; root is passed on only for a registry client.
  HKEY root = HKEY_CURRENT_USER;
  BOOL registry = FALSE;
  CString folder = LocateIcaClient(root, registry, log);
  if (folder.IsEmpty()) {
    ReportInstallerError(errorText, log, "No ICA client installation found.");
    return FALSE;
  }
  LOG_IF_ENABLED(log, PRIORITY_INFO, "ICA client installation directory:%s", folder.GetString());
  CInstallerReport report(log, &errorText);
  CPrivateFolder temporary("TrovanelGatewayICA");
  CModuleStep step;
  step.moduleName = "Trovanel";
  step.driverSource = temporary.File(kDriverFileName);
  step.driverFileName = kDriverFileName;
  step.clientFolder = folder;
  step.remove = remove;
  // Without a folder path the driver source set above is of no use, so the step stops before
  // anything is unpacked.
  if (temporary.Path().IsEmpty()) {
    report.Error("Unable to create file '%s'", kDriverFileName);
    return FALSE;
  }
  if (!ExtractResourceToFile(102, step.driverSource, report)) return FALSE;
  // The result is held here so that the unpacked driver is deleted after a failed step as well as
  // after a successful one.
  BOOL done = FALSE;
  if (registry) {
    LOG_IF_ENABLED(log, PRIORITY_INFO, "Registry version detected...");
    done = InstallClientModuleRegistry(step, root, report, channelName);
  } else {
    LOG_IF_ENABLED(log, PRIORITY_INFO, "INI version detected...");
    done = InstallClientModuleIni(step, report, channelName);
  }
  LOG_IF_ENABLED(log, PRIORITY_INFO, "Deleting temporary files...");
  DeleteFile(step.driverSource);
  LOG_IF_ENABLED(log, PRIORITY_INFO, "All temporary files deleted.");
  return done;
}

}  // namespace

int GatewayInstallerMain(int count, const char* const* arguments) {
  CommandLineParser parser;
  parser.AddOption("delvanecompat", "Set VC Name for Delvane compatibility", FALSE, FALSE, "delvane");
  parser.AddOption("uninstall", "Uninstall Trovanel Client", FALSE, FALSE, "u");
  parser.AddOption("help", "Display help screen", FALSE, FALSE, "?", "h");
  int exitCode = 0;
  // The help and a refused command line both end here, before logging starts, with the exit code
  // that the check has chosen.
  if (!CheckCommandLine(parser, count, arguments, exitCode)) return exitCode;
  if (!StartLogging()) return 1;
  CLogger* log = CLogFactory::Instance().GetLogger("net.brevok.Trovanel.TrovanelGatewayICA");
  LOG_IF_ENABLED(log, PRIORITY_INFO, "%s", CString('=', 83).GetString());
  LOG_IF_ENABLED(log, PRIORITY_INFO, "%s [version %s]\n%s", GetProgramName().GetString(), "4.7.0220",
                 CTrovanelCommon::GetNoticeText(2003, TRUE));
  BOOL remove = parser.IsOptionSet("uninstall");
  LOG_IF_ENABLED(log, PRIORITY_DEBUG, "Uninstall            : %d", remove ? 1 : 0);
  // Both sides of the channel must carry the same name, so a single value is chosen here and
  // passed down.
  const char* channelName = "TROVNL";
  if (parser.IsOptionSet("delvanecompat")) {
    LOG_IF_ENABLED(log, PRIORITY_INFO, "DelvaneCompatibility: Yes");
    channelName = "DLVNA";
  }
  CString errorText;
  if (RunModuleStep(log, remove, channelName, errorText)) return 0;
  SayInstallerFailure(errorText);
  return 1;
}

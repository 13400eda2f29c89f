/*
 * Works out where the mobile HTTP listener binds and runs stunnel in front of it. Nothing is kept
 * between calls: Start and Stop each build a new controller from the registry and the given
 * folder, so both must get the same folder for Stop to find what Start left there. Neither asks
 * IsEnabled; that decision is the caller's. Failures are logged and returned as FALSE.
 */
#include "service/tunnel/MobileTunnel.h"

#include <sys/stat.h>

#include "commonlibcpp/base/PathUtils.h"
#include "commonlibcpp/log/LogFactory.h"
#include "commonlibcpp/log/Logger.h"
#include "commonlibcpp/base/SystemUtils.h"
#include "platform/Module.h"
#include "productcommon/common/TrovanelCommon.h"
#include "productcommon/settings/Settings.h"

#define SVC_TUNNEL_LOG(priority, ...) LOG_IF_ENABLED(ServiceLog(), priority, __VA_ARGS__)

namespace {

const char* const kFolderName = "TrovanelMobileSTunnel";
const char* const kDebianStunnel = "/usr/bin/stunnel4";

CLogger* ServiceLog() { return CLogFactory::Instance().GetLogger("net.brevok.Trovanel.TrovanelSvc"); }

CString PortOf(const CString& address) {
  CString host, port;
  CTrovanelCommon::SplitHostPort(address, "2880", host, port);
  return port;
}

// stat follows symbolic links, so a link to a certificate counts as a file; a folder, an empty
// path or a path that cannot be reached does not.
BOOL IsFile(const CString& path) {
  struct stat status{};
  return !path.IsEmpty() && stat(path, &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

BOOL CMobileTunnel::IsEnabled() { return RegGetHKLMTrovanelSvcMobileServerSSLEnabled(); }

CString CMobileTunnel::GetHTTPListenAddress() {
  CString stored;
  // A stored address is returned unchanged, tunnel or not. Otherwise the variable holds the
  // default, from which the line below takes the port.
  if (RegGetHKLMTrovanelSvcMobileServerHTTPDListenAddr(stored)) return stored;
  // The default listens on every address; behind the tunnel only the tunnel needs to reach it.
  return IsEnabled() ? "127.0.0.1:" + PortOf(stored) : stored;
}

// A console run is the machine's service too: the same folder.
CString CMobileTunnel::GetFolder(BOOL /*consoleMode*/) {
  return CombinePath(TrovanelRootPath("var/lib/trovanel"), kFolderName);
}

CSTunnelService CMobileTunnel::Create(const CString& folder) {
  CSTunnelService tunnel("TrovanelMobileSTunnelService", "TrovanelMobile - STunnel Service",
                         "STunnel service for TrovanelMobile securisation", "TrovanelMobileSTunnel.conf",
                         "trovanelmobile_stunnel.exe");
  CString program = RegGetHKLMTrovanelSvcMobileServerSTunnelExePath();
  // An empty registry value means Debian's program.
  tunnel.SetProgramPath(program.IsEmpty() ? CString(kDebianStunnel) : program);
  tunnel.SetConfigPath(CombinePath(folder, "TrovanelMobileSTunnel.conf"));
  return tunnel;
}

BOOL CMobileTunnel::Start(const CString& folder, const CString& logFolder) {
  CSTunnelService tunnel = Create(folder);
  CString httpAddress = GetHTTPListenAddress();
  CString connectTo = "127.0.0.1:" + PortOf(httpAddress);
  CString logFile = CombinePath(logFolder, "TrovanelMobileSTunnel.log");
  CString certificate = RegGetHKLMTrovanelSvcMobileServerSSLCertificate();
  // Checked before stunnel is touched, so the log names the registry entry to correct instead of
  // showing only stunnel's own error.
  if (!IsFile(certificate)) {
    SVC_TUNNEL_LOG(PRIORITY_ERROR, "Unable to start STunnel server. SSL certificate '%s' is missing. (Check '%s' registry entry)",
                   certificate.GetString(), "TrovanelMobileServerSSLCertificate");
    return FALSE;
  }
  CString httpsAddress = RegGetHKLMTrovanelSvcMobileServerHTTPSListenAddr();
  SVC_TUNNEL_LOG(PRIORITY_INFO, "%s", "Trying to start STunnel server...");
  SVC_TUNNEL_LOG(PRIORITY_INFO, "HTTPSListenAddrPort: %s", httpsAddress.GetString());
  SVC_TUNNEL_LOG(PRIORITY_INFO, "HTTPListenAddrPort : %s", httpAddress.GetString());
  SVC_TUNNEL_LOG(PRIORITY_INFO, "ConnectTo     : %s", connectTo.GetString());
  SVC_TUNNEL_LOG(PRIORITY_INFO, "LogFile       : %s", logFile.GetString());
  SVC_TUNNEL_LOG(PRIORITY_INFO, "CertFile      : %s", certificate.GetString());
  CString error;
  if (!tunnel.Start(httpsAddress, connectTo, logFile, certificate, error)) {
    SVC_TUNNEL_LOG(PRIORITY_ERROR, "Error with STunnel server: %s", error.GetString());
    return FALSE;
  }
  SVC_TUNNEL_LOG(PRIORITY_INFO, "%s", "STunnel started");
  return TRUE;
}

BOOL CMobileTunnel::Stop(const CString& folder) {
  CSTunnelService tunnel = Create(folder);
  SVC_TUNNEL_LOG(PRIORITY_INFO, "%s", "Trying to stop STunnel server...");
  CString error;
  if (!tunnel.Stop(error)) {
    SVC_TUNNEL_LOG(PRIORITY_ERROR, "Error with STunnel service: %s", error.GetString());
    return FALSE;
  }
  SVC_TUNNEL_LOG(PRIORITY_INFO, "%s", "STunnel stopped");
  return TRUE;
}

/*
 * Copies the service's stored settings into plain fields and splits the listen addresses only when
 * a getter is called, so each getter follows the current field.
 */
#include "service/program/ServiceConfig.h"

#include "productcommon/common/TrovanelCommon.h"
#include "productcommon/settings/Settings.h"
#include "service/tunnel/MobileTunnel.h"

namespace {

// The fallback port is empty because the split-off port is dropped here.
CString HostOf(const CString& address) {
  CString host, port;
  CTrovanelCommon::SplitHostPort(address, "", host, port);
  return host;
}

CString PortOf(const CString& address, LPCTSTR fallback) {
  CString host, port;
  CTrovanelCommon::SplitHostPort(address, fallback, host, port);
  return port;
}

}  // namespace

CServiceConfig::CServiceConfig() { Load(); }

// Leaves ConsoleMode and Language as they are, so a reload keeps them. It takes no lock: call it
// before other threads read the fields.
void CServiceConfig::Load() {
  DebugMode = RegGetHKLMTrovanelSvcDebugMode();
  DiscoverDListenAddr = RegGetHKLMTrovanelSvcDiscoverDListenAddr();
  HTTPDListenAddr = CMobileTunnel::GetHTTPListenAddress();
  UploadMaxFileSize = RegGetHKLMTrovanelSvcMobileServerUploadMaxFileSizeMB();
  // A stored 0 becomes 1, while 5 stays 5, so the limit in MB is never zero.
  if (UploadMaxFileSize == 0) UploadMaxFileSize = 1;
  SVCListenAddr = RegGetHKLMTrovanelSvcTVDListenAddr();
  LPDListenAddr = RegGetHKLMTrovanelSvcLPDListenAddr();
  LPDActivated = RegGetHKLMTrovanelSvcLPDActivated();
  TrovanelDIdentActivated = RegGetHKLMTrovanelSvcTrovanelDIdentActivated();
  TrovanelMonCheckingActivated = RegGetHKLMTrovanelSvcTrovanelMonCheckingActivated();
}

CString CServiceConfig::GetDiscoverDHost() const { return HostOf(DiscoverDListenAddr); }
CString CServiceConfig::GetDiscoverDPort() const { return PortOf(DiscoverDListenAddr, "4558"); }
CString CServiceConfig::GetHTTPDHost() const { return HostOf(HTTPDListenAddr); }
CString CServiceConfig::GetHTTPDPort() const { return PortOf(HTTPDListenAddr, "2880"); }
CString CServiceConfig::GetLPDHost() const { return HostOf(LPDListenAddr); }
CString CServiceConfig::GetLPDPort() const { return PortOf(LPDListenAddr, "9100"); }
CString CServiceConfig::GetSVCHost() const { return HostOf(SVCListenAddr); }
// The same fallback number as discovery does not collide: this listener is TCP, discovery UDP.
CString CServiceConfig::GetSVCPort() const { return PortOf(SVCListenAddr, "4558"); }

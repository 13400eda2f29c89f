// The print service's use of the HTTPS tunnel: with TrovanelMobileServerSSLEnabled set, the service
// starts stunnel at start-up in front of its HTTP listener and stops it at shutdown, and the plain
// HTTP listener then binds the loopback address unless the administrator stored an address of its own.
//
// stunnel's files (configuration and pid file) live in a folder of the service's own, outside the work
// folder that file commands reach: "TrovanelMobileSTunnel" under $TROVANEL_ROOT/var/lib/trovanel (a
// console run too). The program is Debian's stunnel4 unless TrovanelMobileServerSTunnelExePath
// names another. Lines go to the service's log.
#pragma once

#include "platform/String.h"
#include "platform/Win32Types.h"
#include "service/tunnel/STunnelService.h"

class CMobileTunnel {
 public:
  static BOOL IsEnabled();
  // TrovanelMobileServerHTTPDListenAddr when stored; else its default, on 127.0.0.1 while the tunnel is on.
  static CString GetHTTPListenAddress();
  static CString GetFolder(BOOL consoleMode);
  // The controller as the service builds it, its files in folder.
  static CSTunnelService Create(const CString& folder);

  // Start-up: FALSE (logged) when the certificate is missing or stunnel did not start; the service goes on.
  static BOOL Start(const CString& folder, const CString& logFolder);
  static BOOL Stop(const CString& folder);
};

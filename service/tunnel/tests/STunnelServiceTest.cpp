/*
 * Checks the parts of the tunnel class that need no stunnel process: how paths are derived, how
 * the service calls answer on Linux, and the texts for service states. The service calls fail and
 * leave their reason in the error string, while the two state questions still answer as for a
 * stopped service.
 */
#include "service/tunnel/STunnelService.h"

#include <gtest/gtest.h>

#include "commonlibcpp/base/PathUtils.h"

namespace {

TEST(STunnelServiceControl, ServiceMembersHaveNoLinuxFormAndSaySo) {
  CSTunnelService tunnel("TrovanelMobileSTunnelService", "TrovanelMobile - STunnel Service", "d", "t.conf",
                         "/usr/bin/stunnel4");
  // Names are taken in the program's folder; an absolute one stays as it is.
  EXPECT_EQ(tunnel.GetConfigPath(), GetModuleDirectory() + "/t.conf");
  EXPECT_EQ(tunnel.GetProgramPath(), "/usr/bin/stunnel4");
  // The pid file takes the configuration's name with another extension: t.conf gives t.pid.
  EXPECT_EQ(tunnel.GetPidPath(), GetModuleDirectory() + "/t.pid");
  CString error;
  DWORD state = 9;
  EXPECT_FALSE(tunnel.QueryServiceState(state, error));
  EXPECT_GE(error.Find("stunnel has no service mode on Linux"), 0);
  EXPECT_FALSE(tunnel.InstallService(TRUE, FALSE, error));
  EXPECT_FALSE(tunnel.StartService(error));
  EXPECT_FALSE(tunnel.StopService(error));
  EXPECT_FALSE(tunnel.RemoveService(error));
  EXPECT_GE(error.Find("RemoveService: "), 0);
  EXPECT_FALSE(tunnel.IsServiceRunning());
  EXPECT_TRUE(tunnel.IsServiceStopped());
  const char* texts[] = {"Unknown status", "The service is not running.", "The service is starting.",
                         "The service is stopping.", "The service is running.", "The service continue is pending.",
                         "The service pause is pending.", "The service is paused.", "Unknown status"};
  // States 1 to 7 have texts of their own; 0 and 8 lie just outside that range and give the
  // fallback.
  for (DWORD i = 0; i < 9; ++i) EXPECT_STREQ(CSTunnelService::GetServiceStateText(i), texts[i]);
}

}  // namespace

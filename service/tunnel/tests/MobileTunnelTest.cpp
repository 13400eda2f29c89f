/*
 * Checks how the mobile server's settings become a listen address and a tunnel controller, and
 * that an unusable certificate stops the start early. Each test makes a TempRoot before it stores
 * settings or asks for paths.
 */
#include "service/tunnel/MobileTunnel.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/tests/TempRoot.h"
#include "productcommon/settings/Settings.h"

namespace {

TEST(MobileTunnel, TheDefaultHTTPListenerBindsLoopbackBehindTheTunnelOnly) {
  struct {
    BOOL tunnel;
    const char* stored;  // nullptr: no value in the store
    const char* expected;
  } cases[] = {
      {FALSE, nullptr, "0.0.0.0:2880"},
      {TRUE, nullptr, "127.0.0.1:2880"},
      // An address the administrator stored is used as it is, the default text included.
      {TRUE, "0.0.0.0:2880", "0.0.0.0:2880"},
      {TRUE, "192.0.2.5:8080", "192.0.2.5:8080"},
      {FALSE, "0.0.0.0:2881", "0.0.0.0:2881"},
  };
  // Where nothing is stored, the SSL flag alone picks the default: with the tunnel on, plain HTTP
  // is offered on loopback only, and clients come in through TLS.
  for (const auto& c : cases) {
    TempRoot root;
    RegSetHKLMTrovanelSvcMobileServerSSLEnabled(c.tunnel);
    if (c.stored) RegSetHKLMTrovanelSvcMobileServerHTTPDListenAddr(c.stored);
    EXPECT_STREQ(CMobileTunnel::GetHTTPListenAddress(), c.expected) << c.tunnel << " " << (c.stored ? c.stored : "-");
  }
}

TEST(MobileTunnel, ControllerAsTheServiceBuildsIt) {
  TempRoot root;
  CString folder = CMobileTunnel::GetFolder(FALSE);
  EXPECT_EQ(folder, (root / "var/lib/trovanel/TrovanelMobileSTunnel").c_str());
  CSTunnelService tunnel = CMobileTunnel::Create(folder);
  EXPECT_EQ(tunnel.GetProgramPath(), "/usr/bin/stunnel4");
  EXPECT_EQ(tunnel.GetConfigPath(), folder + "/TrovanelMobileSTunnel.conf");
  // A program path stored after the first Create shows in the next one, so the setting is read at
  // each call.
  RegSetHKLMTrovanelSvcMobileServerSTunnelExePath("/opt/stunnel/bin/stunnel");
  EXPECT_EQ(CMobileTunnel::Create(folder).GetProgramPath(), "/opt/stunnel/bin/stunnel");
}

TEST(MobileTunnel, AMissingCertificateStartsNothing) {
  TempRoot root;
  RegSetHKLMTrovanelSvcMobileServerSSLEnabled(TRUE);
  CString folder = CMobileTunnel::GetFolder(FALSE);
  for (const char* certificate : {"", "/nonexistent/cert.pem", "/tmp"}) {
    RegSetHKLMTrovanelSvcMobileServerSSLCertificate(certificate);
    EXPECT_FALSE(CMobileTunnel::Start(folder, (root / "log").c_str())) << certificate;
    // FALSE alone could also come from a failed launch. CSTunnelService::Start writes its
    // configuration first, so the missing file shows that the certificate was judged before that.
    // "/tmp" exists but is a folder, which is not enough.
    EXPECT_FALSE(std::filesystem::exists((folder + "/TrovanelMobileSTunnel.conf").GetString())) << certificate;
  }
}

}  // namespace

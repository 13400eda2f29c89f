// The property sheet's load and send against a running TrovanelSvc: the configuration and the ports
// and printers read in the order the sheet asks them, an Apply without an edit that changes nothing,
// a refused setServerConfig reported, and a failed load that never sends.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "commonlibcpp/base/JSon.h"
#include "console/ui/ServerSheetConfig.h"
#include "platform/tests/CupsServer.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/SpoolerFixture.h"
#include "platform/tests/WaitUntil.h"
#include "productcommon/common/TrovanelSockZ.h"
#include "productcommon/settings/ModuleFlags.h"
#include "service/program/tests/support/ServiceProcess.h"

namespace {

class PropertySheetTest : public SpoolerFixture {
 protected:
  void Start(std::initializer_list<BOOL (*)(BOOL)> modules) {
    for (auto install : modules) ASSERT_TRUE(install(TRUE));
    std::string out = m_root / "office.prn";
    AddLocalPort(out);
    AddTestPrinter("Office", out);
    m_ports = ConfigureServicePorts();
    m_service.Start({"-c"}, {"CUPS_SERVER=127.0.0.1:1"});
    ASSERT_TRUE(m_service.WaitForPort(m_ports.svc)) << m_service.Output();
  }

  CString Server() const { return ("127.0.0.1:" + std::to_string(m_ports.svc)).c_str(); }
  CString ServerConfig() {
    CTrovanelSockZ client;
    client.SetTimeout(60);
    CJSon config;
    EXPECT_TRUE(client.Connect(Server()) && client.GetServerConfig(TRUE, config));
    return config.ToText(FALSE);
  }
  // The position of the request's nth line in the service's log, waiting up to the bound for the log to
  // show it (npos when it never came).
  size_t Logged(const char* command, int nth = 1, std::chrono::milliseconds bound = kHangBound) const {
    std::string line = std::string("Processing JSon request with command '") + command + "'";
    size_t at = std::string::npos;
    WaitUntil(
        [&] {
          std::string log = ReadFileBytes(m_root / "var/log/trovanel/TrovanelSvcLogDir/TrovanelSvc.log");
          at = log.find(line);
          for (int n = 1; n < nth && at != std::string::npos; ++n) at = log.find(line, at + 1);
          return at != std::string::npos;
        },
        bound);
    return at;
  }

  TempRoot m_root;
  ScopedEnv m_computer{"COMPUTERNAME", "SESSIONHOST"};
  ServicePorts m_ports;
  ServiceProcess m_service;
};

TEST_F(PropertySheetTest, LoadsInOrderAndApplyWithoutAnEditChangesNothing) {
  Start({RegSetHKLMTrovanelThinInstalled, RegSetHKLMTrovanelSInstalled, RegSetHKLMTrovanelArchiveInstalled});
  CString before = ServerConfig();
  CServerSheetConfig server;
  server.SetServerHost(Server());
  CString error;
  ASSERT_TRUE(server.Load(error)) << error.GetString();
  EXPECT_TRUE(server.GetModules().thin);
  EXPECT_TRUE(server.GetModules().s);
  EXPECT_TRUE(server.GetModules().archive);
  EXPECT_FALSE(server.GetModules().mobile);
  EXPECT_TRUE(server.GetPortsPrintersConfig().IsArray("ports"));
  ASSERT_NE(std::string::npos, Logged("getPortsPrintersConfig"));
  EXPECT_LT(Logged("getServerConfig"), Logged("getPortsPrintersConfig"));
  // 127.0.0.1 is one of the console's own addresses: the rights and client administration pages too.
  CString pages;
  for (const CString& name : server.GetPageNames()) pages += name + " ";
  EXPECT_EQ(CString("CPPArchiveServer CPPMonitor CPPPortsPrinters CPPUsersPrintersRights CPPTrovanelSvcConfig "
                    "CPPArchiveClient CPPGlobalOptions CPPGlobalOptions2 CPPClientAdm CPPUsrTrovanelSServers "
                    "CPPAlertConfig CPPOtherParameters CPPAbout "),
            pages);

  ASSERT_TRUE(server.Send(error)) << error.GetString();
  EXPECT_NE(std::string::npos, Logged("setServerConfig"));
  EXPECT_EQ(before, ServerConfig());
}

TEST_F(PropertySheetTest, ARefusedSetServerConfigIsReported) {
  Start({RegSetHKLMTrovanelArchiveInstalled});
  CServerSheetConfig server;
  server.SetServerHost(Server());
  CString error;
  ASSERT_TRUE(server.Load(error)) << error.GetString();
  EXPECT_EQ(0, server.GetPortsPrintersConfig().GetCount());  // no ports module: never asked
  EXPECT_EQ(std::string::npos, Logged("getPortsPrintersConfig", 1, std::chrono::seconds(10)));
  // No installation key in this root: the service cannot store the new secret and says so.
  CJSon section;
  server.GetSection("ArchiveServer", section);
  section.SetString("TrovanelArcDBPwdCrypted", "new password");
  EXPECT_FALSE(server.Send(error));
  EXPECT_EQ(0, error.Find(CString("Unable to set server's configuration to '") + Server() + "' (")) << error.GetString();
  EXPECT_NE(-1, error.Find("TrovanelArcDBPwdCrypted")) << error.GetString();
}

TEST_F(PropertySheetTest, AFailedLoadLeavesTwoPagesAndSendsNothing) {
  Start({RegSetHKLMTrovanelThinInstalled});
  CString before = ServerConfig();
  CServerSheetConfig server;
  CString unused = ("127.0.0.1:" + std::to_string(FreePort())).c_str();
  server.SetServerHost(unused);
  CString error;
  EXPECT_FALSE(server.Load(error));
  EXPECT_EQ(0, error.Find(CString("Unable to connect to '") + unused + "' (")) << error.GetString();
  EXPECT_FALSE(server.IsLoaded());
  ASSERT_EQ(2u, server.GetPageNames().size());
  EXPECT_EQ(CString("CPPOtherParameters"), server.GetPageNames()[0]);

  // Pointed at the running service afterwards, the empty configuration still never leaves.
  server.SetServerHost(Server());
  EXPECT_FALSE(server.Send(error));
  EXPECT_EQ(before, ServerConfig());
  // The service has logged the request that came after the refused send, and no setServerConfig.
  ASSERT_NE(std::string::npos, Logged("getServerConfig", 2));
  EXPECT_EQ(std::string::npos,
            ReadFileBytes(m_root / "var/log/trovanel/TrovanelSvcLogDir/TrovanelSvc.log").find("'setServerConfig'"));
}

}  // namespace

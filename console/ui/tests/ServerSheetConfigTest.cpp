// The sheet's rules that need no server: which pages a service gets, the sections, the local host.
#include <gtest/gtest.h>

#include "commonlibcpp/base/SystemUtils.h"
#include "console/ui/ServerSheetConfig.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/TempRoot.h"

namespace {

// Builds the module flags a service would report and hands them to the sheet configuration
// directly, so these tests work out pages, sections and locality without a connection. The page
// list depends on two inputs, the flags given by SetConfig and the host given by SetServerHost.
// Sections are then read and edited inside that same configuration. The last test gives a host but
// no configuration, and Send has to refuse.
CJSon Modules(std::initializer_list<const char*> installed) {
  CJSon config;
  for (const char* name : installed) config.AddTrue(name);
  return config;
}

// The blank goes before each name except the first, so the text has no trailing blank and compares
// directly with the table's page lists.
CString Joined(const std::vector<CString>& names) {
  CString text;
  for (const CString& name : names) text += (text.IsEmpty() ? "" : " ") + name;
  return text;
}

TEST(ServerSheetConfigTest, PagesFollowTheModulesAndTheLocalHost) {
  TempRoot root;
  ScopedEnv computer("COMPUTERNAME", "SESSIONHOST");
  // A local host adds pages only together with a module. With TrovanelSInstalled it adds
  // CPPUsersPrintersRights, and with TrovanelThinInstalled also CPPClientAdm; the archive module
  // alone gains nothing from it. "LocalHost:4600" and "sessionhost" count as local, so the port
  // and the letter case must not matter.
  struct Case {
    std::initializer_list<const char*> modules;
    const char* host;
    const char* pages;
  };
  const Case cases[] = {
      {{}, "localhost", "CPPOtherParameters CPPAbout"},
      {{"TrovanelArchiveInstalled"}, "localhost",
       "CPPArchiveServer CPPTrovanelSvcConfig CPPOtherParameters CPPAbout"},
      {{"TrovanelThinInstalled", "TrovanelSInstalled"}, "printhost:4600",
       "CPPMonitor CPPPortsPrinters CPPTrovanelSvcConfig CPPArchiveClient CPPGlobalOptions CPPGlobalOptions2 "
       "CPPUsrTrovanelSServers CPPAlertConfig CPPOtherParameters CPPAbout"},
      {{"TrovanelThinInstalled", "TrovanelSInstalled"}, "LocalHost:4600",
       "CPPMonitor CPPPortsPrinters CPPUsersPrintersRights CPPTrovanelSvcConfig CPPArchiveClient "
       "CPPGlobalOptions CPPGlobalOptions2 CPPClientAdm CPPUsrTrovanelSServers CPPAlertConfig "
       "CPPOtherParameters CPPAbout"},
      {{"TrovanelSInstalled"}, "sessionhost",
       "CPPMonitor CPPPortsPrinters CPPUsersPrintersRights CPPTrovanelSvcConfig CPPAlertConfig "
       "CPPOtherParameters CPPAbout"},
      {{"TrovanelDInstalled", "TrovanelMobileInstalled", "TrovanelMonitorInstalled"}, "printhost",
       "CPPTrovanelSvcConfig CPPTrovanelMobileConfig CPPOtherParameters CPPAbout"},
  };
  for (const Case& c : cases) {
    CServerSheetConfig server;
    server.SetServerHost(c.host);
    server.SetConfig(Modules(c.modules));
    EXPECT_EQ(CString(c.pages), Joined(server.GetPageNames())) << c.host;
  }
}

// Linux sets no COMPUTERNAME: the console's own machine is still known by its name.
TEST(ServerSheetConfigTest, TheOwnMachineIsLocalWithoutComputerName) {
  TempRoot root;
  ScopedEnv computer("COMPUTERNAME", nullptr);
  CServerSheetConfig server;
  // The name is lowered and given a port, so the match has to ignore both the case and the
  // ":4600".
  CString own = GetLocalComputerName();
  own.MakeLower();
  server.SetServerHost(own + ":4600");
  EXPECT_TRUE(server.IsLocalServer()) << own;
  server.SetServerHost("printhost.example.test");
  EXPECT_FALSE(server.IsLocalServer());
  // The host's own addresses are its own machine too; another address is not.
  for (const char* host : {"127.0.0.1:4600", "127.0.1.1", "::1"}) {
    server.SetServerHost(host);
    EXPECT_TRUE(server.IsLocalServer()) << host;
  }
  server.SetServerHost("192.0.2.9:4558");
  EXPECT_FALSE(server.IsLocalServer());
}

TEST(ServerSheetConfigTest, SectionIsAHandleIntoTheConfiguration) {
  TempRoot root;
  CServerSheetConfig server;
  server.SetConfig(CJSon("{\"PPMonitor\":{\"Port\":1},\"TrovanelThinInstalled\":true}"));
  EXPECT_TRUE(server.GetModules().thin);
  CJSon section;
  server.GetSection("Monitor", section);
  EXPECT_EQ(1, section.GetInt("Port"));
  // No call stores the section again: the 2 must show up in the server's own configuration.
  section.SetInt("Port", 2);
  CJSon fresh;
  // The configuration has no PPAlerts yet. Asking for "Alerts" must still give a section tied to
  // it under the prefixed name, or the added Mail would be lost.
  server.GetSection("Alerts", fresh);
  fresh.AddString("Mail", "x");
  EXPECT_EQ(2, CJSon(server.GetConfig(), "PPMonitor").GetInt("Port"));
  EXPECT_EQ(CString("x"), CJSon(server.GetConfig(), "PPAlerts").GetString("Mail"));
}

TEST(ServerSheetConfigTest, NothingIsSentWithoutALoadedConfiguration) {
  TempRoot root;
  CServerSheetConfig server;
  server.SetServerHost("127.0.0.1:1");
  CString error;
  EXPECT_FALSE(server.Send(error));
  EXPECT_FALSE(error.IsEmpty());
}

}  // namespace

// The settings pages' values against a running TrovanelSvc: its configuration read, every section put
// through its page's load and save with no edit and sent back, then the service's settings compared.
#include <gtest/gtest.h>

#include <string>

#include "commonlibcpp/base/JSon.h"
#include "console/ui/GlobalOptions2Values.h"
#include "console/ui/GlobalOptionsValues.h"
#include "console/ui/MobileConfigValues.h"
#include "console/ui/MonitorValues.h"
#include "console/ui/OtherParametersValues.h"
#include "console/ui/SvcConfigValues.h"
#include "console/ui/tests/SettingsPagesFixture.h"
#include "platform/tests/SpoolerFixture.h"
#include "productcommon/common/TrovanelSockZ.h"
#include "productcommon/settings/ModuleFlags.h"
#include "productcommon/settings/Settings.h"

namespace {

// Checks that the settings pages lose nothing between the service and their controls. The fixture
// installs four modules, stores values that the boxes don't offer and only then starts the
// service. Each test reads the configuration, passes sections through Load and Save, sends the
// whole back and compares it with the service's settings. Sections are handles into one
// configuration, so several pages can save before a single send.
class SettingsPagesTest : public SpoolerFixture {
 protected:
  void SetUp() override {
    // The base fixture goes first, since the port and the printer below are added to the spooler
    // it provides.
    SpoolerFixture::SetUp();
    for (auto install : {RegSetHKLMTrovanelThinInstalled, RegSetHKLMTrovanelSInstalled, RegSetHKLMTrovanelDInstalled,
                         RegSetHKLMTrovanelMobileInstalled}) {
      ASSERT_TRUE(install(TRUE));
    }
    std::string out = m_root / "office.prn";
    AddLocalPort(out);
    AddTestPrinter("Office", out);
    StoreSettingsThePagesKeep(m_ports);
    // A client printer the server lacks.
    ASSERT_TRUE(RegSetHKLMTrovanelUSRDefaultPrinterName("Trovanel"));
    m_service.Start({"-c"}, {"CUPS_SERVER=127.0.0.1:1"});
    ASSERT_TRUE(m_service.WaitForPort(m_ports.svc)) << m_service.Output();
  }

  CString Server() const { return ("127.0.0.1:" + std::to_string(m_ports.svc)).c_str(); }
  // The && keeps the order: nothing is asked for unless the connection stands, and either failure
  // gives FALSE.
  BOOL GetConfig(CJSon& config) {
    CTrovanelSockZ client;
    client.SetTimeout(60);
    return client.Connect(Server()) && client.GetServerConfig(TRUE, config);
  }
  BOOL SetConfig(const CJSon& config) {
    CTrovanelSockZ client;
    client.SetTimeout(60);
    return client.Connect(Server()) && client.SetServerConfig(config);
  }
  // The section is returned by value but still refers to the caller's configuration, so a page's
  // Save through it changes what is sent. The configuration has to outlive it.
  static CJSon Section(const CJSon& config, LPCTSTR name) {
    CJSon section;
    section.ReferTo(config, name);
    return section;
  }

  TempRoot m_root;
  ServicePorts m_ports;
  ServiceProcess m_service;
};

TEST_F(SettingsPagesTest, ApplyWithoutAnEditGivesTheServiceItsSettingsBackUnchanged) {
  CJSon before;
  ASSERT_TRUE(GetConfig(before));
  // The pages work on this second object, while the first is kept for the comparison at the end.
  CJSon config(before);
  constexpr WORD kEnglish = 9;

  CSvcConfigValues service;
  CJSon svcSection = Section(config, "PPTrovanelSvcConfig");
  service.Load(svcSection);
  EXPECT_EQ("192.0.2.7", service.lpdAddress);
  EXPECT_EQ("Gone Printer", service.redirectPrinter);
  // The server has no "Gone Printer", so it is the one extra entry the box needs to keep the
  // stored choice.
  ASSERT_EQ(1, service.RedirectPrinterExtras().GetSize());
  service.Save(svcSection);

  CGlobalOptionsValues options;
  CJSon optionsSection = Section(config, "PPGlobalOptions");
  options.Load(optionsSection, kEnglish);
  EXPECT_EQ("Trovanel", options.printerName);
  EXPECT_EQ(2, options.PrinterExtras(kEnglish).GetSize());
  options.Save(optionsSection);

  CGlobalOptions2Values client;
  CJSon clientSection = Section(config, "PPGlobalOptions2");
  client.Load(clientSection);
  EXPECT_EQ(100, client.bandwidth);
  EXPECT_EQ(50, client.reader);
  client.Save(clientSection);

  CMonitorValues monitor;
  CJSon monitorSection = Section(config, "PPMonitor");
  monitor.Load(monitorSection);
  monitor.Save(monitorSection);

  CMobileConfigValues mobile;
  CJSon mobileSection = Section(config, "PPTrovanelMobileConfig");
  mobile.Load(mobileSection);
  EXPECT_EQ("250", mobile.uploadMaxMB);
  CString message;
  CMobileConfigValues::EField field;
  // Of the saves in this test, this is the one that can refuse: it then returns FALSE with a
  // message and the field concerned.
  ASSERT_TRUE(mobile.Save(mobileSection, message, field)) << message.GetString();

  COtherParametersValues other;
  // This page takes the whole configuration, not a section of it.
  other.Load(config);
  EXPECT_FALSE(other.serverName.IsEmpty());
  other.Save(config);

  ASSERT_TRUE(SetConfig(config));
  CJSon after;
  ASSERT_TRUE(GetConfig(after));
  EXPECT_EQ(before.ToText(FALSE).str(), after.ToText(FALSE).str());
  EXPECT_EQ("192.0.2.7:9101", RegGetHKLMTrovanelSvcLPDListenAddr());
  EXPECT_EQ("Gone Printer", RegGetHKLMTrovanelSvcLPDRedirectPrinter());
  EXPECT_EQ(100, RegGetHKLMTrovanelUSRBandWidth());
  EXPECT_EQ(50, RegGetHKLMTrovanelUSRReader());
  EXPECT_EQ("Trovanel", RegGetHKLMTrovanelUSRDefaultPrinterName());
}

TEST_F(SettingsPagesTest, EditsReachTheServiceAndARangeErrorSendsNothingStale) {
  CJSon config;
  ASSERT_TRUE(GetConfig(config));
  CJSon mobileSection = Section(config, "PPTrovanelMobileConfig");
  CMobileConfigValues mobile;
  mobile.Load(mobileSection);
  // One above the upper limit of 4000. The server list on the next line is a valid edit, but the
  // refused Save must not write it either: at the end the limit is still 250 and "printhost:4600"
  // has not arrived.
  mobile.uploadMaxMB = "4001";
  mobile.trovanelServers = "printhost:4600";
  CString message;
  CMobileConfigValues::EField field;
  EXPECT_FALSE(mobile.Save(mobileSection, message, field));
  EXPECT_EQ("Enter an integer between 1 and 4000.", message);

  CJSon svcSection = Section(config, "PPTrovanelSvcConfig");
  CSvcConfigValues service;
  service.Load(svcSection);
  service.lpdAddress = "192.0.2.8";
  service.redirectPrinter = "Office";
  service.identifier = "dynamic-1";
  service.Save(svcSection);
  CJSon client = Section(config, "PPGlobalOptions2");
  CGlobalOptions2Values options2;
  options2.Load(client);
  // One field on the page, two settings in the service: the drive "D:" and the path "Spool\PDF"
  // without its leading backslash.
  options2.stationFolder = "D:\\Spool\\PDF";
  // The unit is dropped on the way, and the service stores the number 1500.
  options2.tempoPreview = "1500ms";
  options2.Save(client);
  ASSERT_TRUE(SetConfig(config));

  EXPECT_EQ("192.0.2.8:9101", RegGetHKLMTrovanelSvcLPDListenAddr());
  EXPECT_EQ("Office", RegGetHKLMTrovanelSvcLPDRedirectPrinter());
  EXPECT_EQ("dynamic-1", RegGetHKLMTrovanelSvcTrovanelDIdentifier());
  EXPECT_EQ("D:", RegGetHKLMTrovanelUSRStationDrive());
  EXPECT_EQ("Spool\\PDF", RegGetHKLMTrovanelUSRPDFPath());
  EXPECT_EQ(1500, RegGetHKLMTrovanelUSRTempoPreview());
  EXPECT_EQ(250u, RegGetHKLMTrovanelSvcMobileServerUploadMaxFileSizeMB());
  EXPECT_NE("printhost:4600", RegGetHKLMTrovanelSvcMobileServerTrovanelServers());
}

}  // namespace

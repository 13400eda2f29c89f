// The ports and printers page's and the port dialog's requests against a real TrovanelSvc of the test:
// adding a port, duplicating one and cancelling, removing printers answered Yes and No, the special
// rights, and what happens when a read fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <regex>
#include <sstream>

#include "console/ui/PortConfigForm.h"
#include "console/ui/PortsPrintersActions.h"
#include "productcommon/common/PortConfig.h"
#include "productcommon/common/PrinterConfig.h"
#include "platform/Spooler.h"
#include "productcommon/settings/ModuleFlags.h"
#include "productcommon/settings/Settings.h"
#include "service/program/tests/support/ServiceProcess.h"

#include <wx/defs.h>

namespace {

class PortsPrintersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(RegSetHKLMTrovanelThinInstalled(TRUE));
    ASSERT_TRUE(RegSetHKLMTrovanelSInstalled(TRUE));
    DRIVER_INFO_2 driver{3, const_cast<LPTSTR>("Raw Driver"), nullptr, const_cast<LPTSTR>("raw.so"), nullptr, nullptr};
    ASSERT_TRUE(AddPrinterDriver(nullptr, 2, reinterpret_cast<LPBYTE>(&driver)));
    m_ports = ConfigureServicePorts();
    m_service.Start({"-c"}, {"CUPS_SERVER=127.0.0.1:1"});
    ASSERT_TRUE(m_service.WaitForPort(m_ports.svc)) << m_service.Output();
    m_link.connect = [this](CTrovanelSockZ& sock) {
      ++m_connections;
      return sock.Connect(FormatString("127.0.0.1:%d", m_port ? m_port : m_ports.svc));
    };
    m_link.box = [this](const CString& text, long style) {
      m_boxes.push_back(text);
      if (!(style & wxYES_NO) || m_answers.empty()) return static_cast<int>(wxID_OK);
      int answer = m_answers.front();
      m_answers.pop_front();
      return answer;
    };
  }

  // The JSON commands the service processed, in order; the service is stopped first, so that its log
  // is complete.
  std::vector<std::string> Commands() {
    m_service.Stop();
    std::vector<std::string> commands;
    std::ifstream in(m_root / "var/log/trovanel/TrovanelSvcLogDir/TrovanelSvc.log");
    std::stringstream text;
    text << in.rdbuf();
    std::string output = text.str();
    static const std::regex line("Processing JSon request with command '([A-Za-z]+)'");
    for (auto it = std::sregex_iterator(output.begin(), output.end(), line); it != std::sregex_iterator(); ++it) {
      commands.push_back((*it)[1]);
    }
    return commands;
  }
  CPortConfig ReadPort(const CString& name) {
    CTrovanelSockZ sock;
    CPortConfig config;
    EXPECT_TRUE(m_link.Connect(sock));
    EXPECT_TRUE(sock.GetPortConfig(name, config, TROVANEL_MONITOR_NAME)) << sock.GetLastError().GetString();
    sock.Close();
    return config;
  }
  CString AddPort(int type, const char* description) {
    CPortConfigForm form;
    form.Description = description;
    EXPECT_TRUE(form.Send(m_link, type));
    return form.PortName;
  }
  int PortCount() {
    CPortsPrintersActions actions(m_link);
    EXPECT_TRUE(actions.Reload(FALSE));
    return CJSon(actions.Config(), "ports").GetCount();
  }

  TempRoot m_root;
  ServicePorts m_ports;
  ServiceProcess m_service;
  TServerLink m_link;
  int m_port = 0;
  int m_connections = 0;
  std::vector<CString> m_boxes;
  std::deque<int> m_answers;
};

TEST_F(PortsPrintersTest, ANewPortIsAddedThenConfiguredWithEveryMember) {
  CPortConfigForm form;
  form.Description = "Front desk";
  form.RemoteHosts = "h1:4558,h2";
  form.NetPrinting = TRUE;
  form.UseLocalPrinterName = TRUE;  // cleared for a network printer
  form.NetPrinterAddress = "10.0.0.9:9100";
  form.RemotePrinter = "not sent";
  form.MaxBandwidth = 512;
  form.Archived = TRUE;
  form.DynamicIdentifier = "not sent either";
  ASSERT_TRUE(form.States(4).ok);
  ASSERT_TRUE(form.Send(m_link, 4));
  EXPECT_TRUE(m_boxes.empty());
  ASSERT_FALSE(form.PortName.IsEmpty());

  CPortConfig stored = ReadPort(form.PortName);
  EXPECT_EQ(4, stored.PortType);
  EXPECT_EQ(CString("Front desk"), stored.Description);
  EXPECT_EQ(CString("h1:4558,h2"), stored.RemoteHost);
  EXPECT_EQ(CString("10.0.0.9:9100"), stored.RemotePrinter);
  EXPECT_TRUE(stored.NetPrinting);
  EXPECT_FALSE(stored.UseLocalPrinterName);
  EXPECT_TRUE(stored.Archived);
  EXPECT_EQ(512, stored.MaxBandwidth);
  EXPECT_EQ(CString(""), stored.DynamicIdentifier);

  // The dialog on that port reads it back as it was sent.
  CPortConfigForm edit;
  edit.PortName = form.PortName;
  ASSERT_TRUE(edit.Load(m_link));
  EXPECT_EQ(CString("10.0.0.9:9100"), edit.NetPrinterAddress);
  EXPECT_EQ(CString(""), edit.RemotePrinter);
  EXPECT_EQ(512u, edit.MaxBandwidth);
  EXPECT_EQ((std::vector<std::string>{"addPort", "setPortConfig", "getPortConfig", "getPortConfig"}), Commands());
}

TEST_F(PortsPrintersTest, ADynamicPortTakesItsIdentifierOutOfTheUnknownListAndKeepsTheOthers) {
  SetServiceSetting("TrovanelSvcHalqordUnknownIdent", "ID1!10.0.0.1?ID2!10.0.0.2");
  CPortConfigForm form;
  form.DynamicHosting = TRUE;
  form.DynamicIdentifier = "ID2";
  form.RemoteHosts = "10.0.0.2";  // attached hosts: not sent for a dynamic port
  form.UseLocalPrinterName = TRUE;
  ASSERT_TRUE(form.States(4).ok);
  // An identifier that arrives while the dialog is open stays in the list.
  SetServiceSetting("TrovanelSvcHalqordUnknownIdent", "ID1!10.0.0.1?ID2!10.0.0.2?ID3!10.0.0.3");
  ASSERT_TRUE(form.Send(m_link, 4));
  CPortConfig stored = ReadPort(form.PortName);
  EXPECT_TRUE(stored.DynamicHosting);
  EXPECT_EQ(CString("ID2"), stored.DynamicIdentifier);
  EXPECT_EQ(CString(""), stored.RemoteHost);
  EXPECT_EQ(CString("ID1!10.0.0.1?ID3!10.0.0.3"), RegGetHKLMTrovanelSvcHalqordUnknownIdent());
  EXPECT_TRUE(m_boxes.empty());
}

TEST_F(PortsPrintersTest, DuplicateThenCancelMakesTheCopyAndDeletesItAgain) {
  CString original = AddPort(21, "copied");
  CPortsPrintersActions actions(m_link);
  CString copy = actions.DuplicatePort(original);
  ASSERT_FALSE(copy.IsEmpty());
  EXPECT_NE(original, copy);
  CPortConfig copied = ReadPort(copy);
  EXPECT_EQ(21, copied.PortType);
  EXPECT_EQ(CString("copied"), copied.Description);
  actions.DeletePort(copy);
  EXPECT_TRUE(m_boxes.empty());
  EXPECT_EQ(1, PortCount());

  // The original's two, the duplicate's three, the test's read of the copy, the cancel's deletion and
  // the reload.
  EXPECT_EQ((std::vector<std::string>{"addPort", "setPortConfig", "getPortConfig", "addPort", "setPortConfig",
                                      "getPortConfig", "deletePort", "getPortsPrintersConfig"}),
            Commands());
}

TEST_F(PortsPrintersTest, RemovingTwoPrintersAnsweredYesThenNoRemovesOne) {
  CString port = AddPort(1, "");
  CPortsPrintersActions actions(m_link);
  for (const char* name : {"P1", "P2"}) {
    CString printer = name;
    CTrovanelSockZ sock;
    ASSERT_TRUE(m_link.Connect(sock));
    ASSERT_TRUE(sock.AddPrinter(printer, "", "", port, "Raw Driver", "", FALSE, FALSE, "", "")) << sock.GetLastError().GetString();
    sock.Close();
  }
  CString duplicate = actions.DuplicatePrinter("P1");
  EXPECT_EQ(CString("Copy of P1"), duplicate);

  CStringArray names;
  names.Add("P2");
  names.Add("P1");
  m_answers = {wxID_YES, wxID_NO};
  EXPECT_TRUE(actions.RemovePrinters(names));
  ASSERT_EQ(2u, m_boxes.size());
  EXPECT_EQ(CString("Are you sure you want to delete printer 'P2' ?"), m_boxes[0]);
  EXPECT_EQ(CString("Are you sure you want to delete printer 'P1' ?"), m_boxes[1]);
  ASSERT_TRUE(actions.Reload(TRUE));
  CJSon printers(actions.Config(), "printers");
  std::vector<CString> left;
  for (int i = 0; i < printers.GetCount(); ++i) {
    CJSon printer;
    printer.CopyFrom(printers, i);
    left.push_back(printer.GetString("name"));
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ((std::vector<CString>{"Copy of P1", "P1"}), left);

  CUserPrinterRights rights;
  rights.SetPrinterName("P1");
  rights.GetArray(RIGHTS_USERS).Add("alice");
  rights.GetArray(RIGHTS_WORKSTATIONS).Add("WS1");
  ASSERT_TRUE(actions.WriteRights(rights));
  CUserPrinterRights read;
  read.SetPrinterName("P1");
  ASSERT_TRUE(actions.ReadRights(read));
  EXPECT_EQ(CString("alice"), read.GetArray(RIGHTS_USERS)[0]);
  EXPECT_EQ(0, read.GetArray(RIGHTS_SUBNETS).GetSize());
  EXPECT_EQ(CString("WS1"), read.GetArray(RIGHTS_WORKSTATIONS)[0]);
}

// The printer the raw port feeds (the first run's file printer) is one of the product's printers
// although its port is a file; another printer on a file port is listed only with every printer.
TEST_F(PortsPrintersTest, TheRawPortsPrinterIsListedWithTheProductsPrinters) {
  for (const char* name : {"File", "Other"}) {
    std::string file = m_root / (std::string("var/spool/trovanel/out/") + name + ".prn");
    ASSERT_TRUE(CPortConfig::AddPortForceName(file.c_str(), "Local Port"));
    ASSERT_TRUE(CPrinterConfig::CreatePrinter(name, "", "", file.c_str(), "Raw Driver", "", FALSE, FALSE, "", ""));
  }
  ASSERT_TRUE(RegSetHKLMTrovanelSvcLPDActivated(TRUE));
  ASSERT_TRUE(RegSetHKLMTrovanelSvcLPDRedirectPrinter("File"));
  auto listed = [this](BOOL all) {
    CPortsPrintersActions actions(m_link);
    EXPECT_TRUE(actions.Reload(all));
    CJSon printers(actions.Config(), "printers");
    std::vector<CString> names;
    for (int i = 0; i < printers.GetCount(); ++i) {
      CJSon printer;
      printer.CopyFrom(printers, i);
      names.push_back(printer.GetString("name"));
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  EXPECT_EQ((std::vector<CString>{"File"}), listed(FALSE));
  EXPECT_EQ((std::vector<CString>{"File", "Other"}), listed(TRUE));
  ASSERT_TRUE(RegSetHKLMTrovanelSvcLPDActivated(FALSE));
  EXPECT_EQ(std::vector<CString>{}, listed(FALSE));
}

TEST_F(PortsPrintersTest, AFailedReadDisablesOkAndNothingIsSent) {
  CString port = AddPort(21, "kept");
  {
    // The port does not exist: the read fails and is shown.
    CPortConfigForm form;
    form.PortName = "MISSING:";
    EXPECT_FALSE(form.Load(m_link));
    ASSERT_EQ(1u, m_boxes.size());
    EXPECT_EQ(0, m_boxes[0].Find("Unable to get port configuration (")) << m_boxes[0].GetString();
    for (int type : {1, 4, 6, 21}) EXPECT_FALSE(form.States(type).ok) << type;
  }
  // No service behind the link: the dialog on an existing port opens with its defaults and never
  // sends them, even once the service is back.
  ServicePorts closed = ConfigureServicePorts();
  m_port = closed.svc;
  CPortConfigForm form;
  form.PortName = port;
  EXPECT_FALSE(form.Load(m_link));
  m_port = 0;
  EXPECT_FALSE(form.States(1).ok);
  EXPECT_FALSE(form.Send(m_link, 1));
  EXPECT_EQ(CString("kept"), ReadPort(port).Description);

  CPortsPrintersActions actions(m_link);
  m_port = closed.svc;
  EXPECT_FALSE(actions.Reload(FALSE));
  EXPECT_EQ(0, actions.Config().GetCount());
  CStringArray names;
  names.Add(port);
  m_answers = {wxID_YES};
  EXPECT_FALSE(actions.RemovePorts(names));
  EXPECT_EQ(CString(""), actions.DuplicatePort(port));
  // The port added, the failed read and the test's own read: nothing else reached the service.
  EXPECT_EQ((std::vector<std::string>{"addPort", "setPortConfig", "getPortConfig", "getPortConfig"}), Commands());
}

}  // namespace

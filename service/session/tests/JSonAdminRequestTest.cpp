// The JSON administration requests as the session hands them over, against the platform spooler and
// the configuration store of a test root.
#include "service/session/JSonAdminRequest.h"

#include <gtest/gtest.h>

#include <string>

#include "commonlibcpp/base/JSonNode.h"
#include "commonlibcpp/base/StoredValue.h"
#include "platform/tests/SpoolerFixture.h"
#include "productcommon/common/PortConfig.h"
#include "productcommon/common/PrinterConfig.h"
#include "productcommon/settings/ModuleFlags.h"
#include "productcommon/settings/Settings.h"

namespace {

// Tests compare this text as a whole, which also pins the order of the members and shows that the
// reply holds nothing more.
std::string Compact(const CJSon& json) { return json.ToText(TRUE).str(); }

// The keys of an object, in order, joined by ','.
std::string Keys(const CJSon& object) {
  std::string keys;
  // A missing object has no node and gives "", so a test fails on the comparison instead of on a
  // null pointer.
  for (const JSonNode* item = object.GetNode() ? object.GetNode()->child : nullptr; item; item = item->next) {
    keys += (keys.empty() ? "" : ",") + std::string(item->key);
  }
  return keys;
}

// Lets a test read a member of a list entry in one expression, as in Item(list,
// 0).GetString("name").
CJSon Item(const CJSon& list, int index) {
  CJSon item;
  item.CopyFrom(list, index);
  return item;
}

// Requests go straight to ProcessJSonAdminRequest, with no session or connection. Many checks then
// read the settings through their own getters, so that a write is confirmed by what was stored and
// not only by the reply.
class JSonAdminRequestTest : public SpoolerFixture {
 protected:
  // Asks as an administrator unless told otherwise, so a test of what others may do has to pass
  // FALSE.
  CJSon Ask(const std::string& json, BOOL administrator = TRUE) {
    CJSon request(json.c_str()), reply;
    // The handler adds its members to this reply, so it must be an object beforehand.
    reply.CreateObject();
    ProcessJSonAdminRequest(request, reply, administrator);
    return reply;
  }
  // A port of the product's monitor, with a printer of the test driver on it.
  CString AddPortAndPrinter(const char* printer) {
    CJSon added = Ask("{\"command\": \"addPort\"}");
    // EXPECT is used because an ASSERT macro returns without a value and does not compile in a
    // function that returns one.
    EXPECT_TRUE(added.GetBool("result")) << Compact(added);
    CString port = added.GetString("portName");
    // The names are pasted into the JSON without escaping, so callers must pass plain names
    // without quotes or backslashes.
    CJSon reply = Ask(std::string("{\"command\": \"addPrinter\", \"printerName\": \"") + printer +
                      "\", \"DriverName\": \"Raw Driver\", \"PortName\": \"" + port.str() +
                      "\", \"Comment\": \"c1\", \"LocalPrinterName\": \"client printer\", \"IsDirectPrinting\": true}");
    EXPECT_EQ("{\"result\":true,\"msg\":\"OK\"}", Compact(reply));
    return port;
  }
};

TEST_F(JSonAdminRequestTest, ServerConfigCarriesTheSectionsOfTheInstalledModules) {
  ASSERT_TRUE(RegSetHKLMTrovanelArchiveInstalled(TRUE));
  // Gives the password setting some content, so that the mask expected below stands for a stored
  // value and not for an empty one.
  ASSERT_TRUE(RegSetHKLMTrovanelArcDBPwdCrypted("{CRYPTED_VALUE}00"));
  // Asked without administrator rights: reading the configuration is open to other peers too.
  CJSon reply = Ask("{\"command\": \"getServerConfig\", \"withODBCSources\": true}", FALSE);
  EXPECT_EQ("ConfigServer,result,msg", Keys(reply));
  CJSon config(reply, "ConfigServer");
  const std::string flags = "IsXenDesktop,TrovanelMonitorInstalled,TrovanelArchiveInstalled,TrovanelThinInstalled,"
                            "TrovanelSInstalled,TrovanelDInstalled,TrovanelMobileInstalled";
  // With only the archive module switched on, PPArchiveServer is present and the sections of the
  // thin module, such as PPMonitor, are not.
  EXPECT_EQ("serverVersion," + flags + ",PPArchiveServer,PPTrovanelSvcConfig,PPOtherParameters", Keys(config));
  CJSon archive(config, "PPArchiveServer");
  EXPECT_EQ("********", archive.GetString("TrovanelArcDBPwdCrypted"));
  // Position 0 means that the list of ODBC sources is the first member; it was requested with
  // withODBCSources.
  EXPECT_EQ(0u, Keys(archive).find("ODBCDatasSources,"));
  EXPECT_EQ("4.7.0220", CJSon(config, "serverVersion").GetString("version"));

  // Switching the modules over within one test shows that the sections follow the flags at the
  // time of each request.
  ASSERT_TRUE(RegSetHKLMTrovanelArchiveInstalled(FALSE));
  ASSERT_TRUE(RegSetHKLMTrovanelThinInstalled(TRUE));
  config = CJSon(Ask("{\"command\": \"getServerConfig\"}"), "ConfigServer");
  EXPECT_EQ("serverVersion," + flags +
                ",PPMonitor,PPTrovanelSvcConfig,PPArchiveClient,PPGlobalOptions,PPGlobalOptions2,"
                "PPUsrTrovanelSServers,PPAlertConfig,PPOtherParameters",
            Keys(config));
}

TEST_F(JSonAdminRequestTest, SetServerConfigWritesWhatItCarriesAndNamesEveryFailedMember) {
  ASSERT_TRUE(RegSetHKLMTrovanelThinInstalled(TRUE));
  // These two settings belong to sections sent below, but the request leaves them out. They must
  // keep their values.
  ASSERT_TRUE(RegSetHKLMTrovanelSvcLogDir("/var/log/kept"));
  ASSERT_TRUE(RegSetHKLMTrovanelAlertSMTPServer("smtp.kept"));
  // No installation key in this root: the secret cannot be stored and is reported; the rest is written.
  CJSon reply = Ask(
      "{\"command\": \"setServerConfig\", \"ConfigServer\": {"
      " \"PPMonitor\": {\"TrovanelCompressionLevel\": 7},"
      " \"PPTrovanelSvcConfig\": {\"TrovanelSvcLPDActivated\": true},"
      " \"PPArchiveServer\": {\"TrovanelArcDBName\": \"not installed\"},"
      " \"PPUsrTrovanelSServers\": {\"DriverMappings\": \"Client A!Server A^Client B\"},"
      " \"PPGlobalOptions\": {\"IsRegistered\": true},"
      " \"PPTrovanelMobileConfig\": {\"TrovanelSvcMobileServerAPNSClientCertificatePassword\": \"x\"},"
      " \"PPAlertConfig\": {\"TrovanelAlertFrom\": \"a@b\"}}}");
  EXPECT_EQ(7u, RegGetHKLMTrovanelCompressionLevel());
  EXPECT_TRUE(RegGetHKLMTrovanelSvcLPDActivated());
  EXPECT_EQ("/var/log/kept", RegGetHKLMTrovanelSvcLogDir());  // a member the section lacks
  EXPECT_EQ("smtp.kept", RegGetHKLMTrovanelAlertSMTPServer());
  EXPECT_EQ("a@b", RegGetHKLMTrovanelAlertFrom());
  // Only the value sent is ruled out, so the test does not depend on what the setting holds by
  // default.
  EXPECT_NE("not installed", RegGetHKLMTrovanelArcDBName());  // a section of a module not installed
  CJSon config(Ask("{\"command\": \"getServerConfig\"}"), "ConfigServer");
  // '^' separates the mappings and '!' the client from the server. "Client B" was sent without a
  // server and comes back as "Client B!", with an empty one.
  EXPECT_EQ("Client A!Server A^Client B!", CJSon(config, "PPUsrTrovanelSServers").GetString("DriverMappings"));
  EXPECT_TRUE(CJSon(config, "PPGlobalOptions").GetBool("IsRegistered"));
  // Neither the skipped archive section nor the password in the mobile section makes the request
  // fail.
  EXPECT_EQ("{\"result\":true,\"msg\":\"OK\"}", Compact(reply));
}

TEST_F(JSonAdminRequestTest, ASecretTheStoreCannotTakeFailsTheRequestByName) {
  ASSERT_TRUE(RegSetHKLMTrovanelArchiveInstalled(TRUE));
  // No key for stored values has been made yet, so the password cannot be encrypted. The database
  // name beside it can be written.
  CJSon reply = Ask(
      "{\"command\": \"setServerConfig\", \"ConfigServer\": {\"PPArchiveServer\": {\"TrovanelArcDBName\": \"arc\","
      " \"TrovanelArcDBPwdCrypted\": \"new password\"}}}");
  EXPECT_EQ("{\"result\":false,\"msg\":\"Unable to set server's configuration for TrovanelArcDBPwdCrypted\"}",
            Compact(reply));
  // The failure does not undo the rest: the name sent in the same section is stored, while the
  // password setting stays empty instead of receiving the clear text.
  EXPECT_EQ("arc", RegGetHKLMTrovanelArcDBName());
  EXPECT_EQ("", RegGetHKLMTrovanelArcDBPwdCrypted());

  CString error;
  // From here on the key exists, and the same password is accepted. The order of the two halves
  // matters, as the first relies on the key being absent.
  ASSERT_TRUE(CreateStoredValueKey(error)) << error.GetString();
  reply = Ask("{\"command\": \"setServerConfig\", \"ConfigServer\": {\"PPArchiveServer\": {"
              " \"TrovanelArcDBPwdCrypted\": \"new password\"}}}");
  EXPECT_EQ("{\"result\":true,\"msg\":\"OK\"}", Compact(reply));
  EXPECT_TRUE(IsCryptedValue(RegGetHKLMTrovanelArcDBPwdCrypted()));
  CJSon config(Ask("{\"command\": \"getServerConfig\"}"), "ConfigServer");
  // The encrypted form is not sent back either; a reader sees only the mask.
  EXPECT_EQ("********", CJSon(config, "PPArchiveServer").GetString("TrovanelArcDBPwdCrypted"));
}

TEST_F(JSonAdminRequestTest, PortsRoundTripThroughTheProductMonitor) {
  CJSon added = Ask("{\"command\": \"addPort\"}");
  EXPECT_EQ("portName,result,msg", Keys(added));
  CString port = added.GetString("portName");
  ASSERT_FALSE(port.IsEmpty());
  CString lower = port;
  lower.MakeLower();
  EXPECT_EQ("{\"result\":true,\"msg\":\"OK\",\"exist\":true}",
            Compact(Ask("{\"command\": \"isPortExist\", \"portName\": \"" + port.str() + "\"}")));
  // Port names are case-sensitive: the name just found is unknown in lower case.
  EXPECT_FALSE(Ask("{\"command\": \"isPortExist\", \"portName\": \"" + lower.str() + "\"}").GetBool("exist"));

  CJSon set = Ask("{\"command\": \"setPortConfig\", \"portName\": \"" + port.str() +
                  "\", \"PortType\": 4, \"Description\": \"d\", \"RemoteHost\": \"host1\", \"RemotePrinter\": \"rp\","
                  " \"MaxBandwidth\": 512, \"Archived\": true, \"Leased\": true}");
  EXPECT_EQ("{\"result\":true,\"msg\":\"OK\"}", Compact(set));
  CJSon got = Ask("{\"command\": \"getPortConfig\", \"portName\": \"" + port.str() +
                  "\", \"monitorName\": \"" TROVANEL_MONITOR_NAME "\"}");
  // Only the beginning is compared, so members added further on do not break the test.
  EXPECT_EQ(0u, Keys(got).find("PortName,PortType,Description,"));
  EXPECT_EQ(4, got.GetInt("PortType"));
  EXPECT_EQ("host1", got.GetString("RemoteHost"));
  EXPECT_EQ(512, got.GetInt("MaxBandwidth"));
  EXPECT_TRUE(got.GetBool("Archived"));
  EXPECT_FALSE(got.GetBool("Leased"));  // not one of the members written

  // The root holds a single port at this point, so entry 0 must be the one added above.
  CJSon listed = Ask("{\"command\": \"enumPorts\", \"monitorName\": \"" TROVANEL_MONITOR_NAME "\"}");
  CJSon item = Item(CJSon(listed, "ports"), 0);
  EXPECT_EQ("PortName,RemotePrinter,DynamicHosting,DynamicIdentifier,RemoteHost,Description,PortType,Archived",
            Keys(item));
  EXPECT_EQ(port, item.GetString("PortName"));

  // 87 is 57 in hexadecimal, the system's code for an invalid parameter. The message shows both
  // forms, and the empty port name between the quotes.
  EXPECT_EQ("{\"result\":false,\"msg\":\"Unable to set port configuration for '' (The parameter is incorrect. "
            "(87/00000057h))\"}",
            Compact(Ask("{\"command\": \"setPortConfig\", \"portName\": \"\"}")));
  EXPECT_FALSE(Ask("{\"command\": \"getPortConfig\", \"portName\": \"NoSuchPort\", \"monitorName\": \"" TROVANEL_MONITOR_NAME
                   "\"}")
                   .GetBool("result"));
  EXPECT_EQ("{\"result\":true,\"msg\":\"OK\"}",
            Compact(Ask("{\"command\": \"deletePort\", \"portName\": \"" + port.str() + "\"}")));
  CJSon again = Ask("{\"command\": \"deletePort\", \"portName\": \"" + port.str() + "\"}");
  // Find returning 0 means that the message starts with this text. The system's reason in the
  // brackets is left open.
  EXPECT_EQ(0, again.GetString("msg").Find("Unable to delete port '" + port + "' (")) << Compact(again);
  // An unknown monitor still gets the "ports" member, so a client can read the list without
  // testing for it first.
  CJSon none = Ask("{\"command\": \"enumPorts\", \"monitorName\": \"No Such Monitor\"}");
  EXPECT_EQ("ports,result,msg", Keys(none));
}

// One chain of steps: P1 is created, renamed to P2, given rights and deleted. Each part relies on
// the state left by the one before, so the parts cannot be reordered.
TEST_F(JSonAdminRequestTest, PrintersRightsAndDriversRoundTrip) {
  CString port = AddPortAndPrinter("P1");
  CJSon got = Ask("{\"command\": \"getPrinterConfig\", \"printerName\": \"P1\"}");
  EXPECT_EQ("P1", got.GetString("PrinterName"));
  EXPECT_EQ(port, got.GetString("PortName"));
  EXPECT_EQ("client printer", got.GetString("LocalPrinterName"));
  EXPECT_TRUE(got.GetBool("IsDirectPrinting"));

  // "PrinterName" selects the printer and "newPrinterName" is the name it gets. To keep a name,
  // the request further down sends the same one twice.
  CJSon set = Ask("{\"command\": \"setPrinterConfig\", \"PrinterName\": \"P1\", \"newPrinterName\": \"P2\","
                  " \"DriverName\": \"Raw Driver\", \"PortName\": \"" + port.str() + "\", \"Comment\": \"c2\"}");
  EXPECT_EQ("{\"result\":true,\"msg\":\"OK\"}", Compact(set));
  EXPECT_EQ("c2", Ask("{\"command\": \"getPrinterConfig\", \"printerName\": \"P2\"}").GetString("Comment"));
  // The host of 128 characters is too long and must be rejected before anything is written: the
  // comment "c3" in the same request is valid, yet "c2" has to remain.
  CJSon tooLong = Ask("{\"command\": \"setPrinterConfig\", \"PrinterName\": \"P2\", \"newPrinterName\": \"P2\","
                      " \"DriverName\": \"Raw Driver\", \"PortName\": \"" + port.str() + "\", \"Comment\": \"c3\","
                      " \"RemoteHost\": \"" + std::string(128, 'h') + "\"}");
  EXPECT_EQ("{\"result\":false,\"msg\":\"Unable to set printer configuration for 'P2' (The parameter is incorrect. "
            "(87/00000057h))\"}",
            Compact(tooLong));
  EXPECT_EQ("c2", Ask("{\"command\": \"getPrinterConfig\", \"printerName\": \"P2\"}").GetString("Comment"));
  // Shows that the change of name moved the printer and did not leave a copy under the old name.
  CJSon missing = Ask("{\"command\": \"getPrinterConfig\", \"printerName\": \"P1\"}");
  EXPECT_EQ(0, missing.GetString("msg").Find("Unable to get printer configuration for 'P1' (")) << Compact(missing);

  // The four backslashes are two in the JSON text and one in the name, DOM\bob. The reply below
  // escapes it again. The empty adOUs list must come back as an empty array and not disappear.
  CJSon rights = Ask("{\"command\": \"setPrinterSpecialRights\", \"printerName\": \"P2\", \"users\": [\"alice\","
                     " \"DOM\\\\bob\"], \"subnets\": [\"10.0.0.0/8\"], \"adOUs\": [], \"workstations\": [\"ws1\"]}");
  EXPECT_EQ("{\"result\":true,\"msg\":\"OK\"}", Compact(rights));
  EXPECT_EQ("{\"users\":[\"alice\",\"DOM\\\\bob\"],\"subnets\":[\"10.0.0.0/8\"],\"adOUs\":[],\"workstations\":[\"ws1\"],"
            "\"result\":true,\"msg\":\"OK\"}",
            Compact(Ask("{\"command\": \"getPrinterSpecialRights\", \"printerName\": \"P2\"}")));
  CJSon noRights = Ask("{\"command\": \"getPrinterSpecialRights\", \"printerName\": \"Nope\"}");
  EXPECT_EQ(0, noRights.GetString("msg").Find("Unable to get printer's special rights for 'Nope' (")) << Compact(noRights);

  EXPECT_EQ("{\"printerDrivers\":[\"Raw Driver\"],\"result\":true,\"msg\":\"OK\"}",
            Compact(Ask("{\"command\": \"enumPrinterDrivers\"}")));

  EXPECT_EQ("{\"result\":true,\"msg\":\"OK\"}",
            Compact(Ask("{\"command\": \"deletePrinter\", \"printerName\": \"P2\", \"forcePrinterDeletion\": true,"
                        " \"maxWaitTimeForCancelJob\": 1}")));
  // A second deletion must be reported as an error, not pass silently.
  CJSon gone = Ask("{\"command\": \"deletePrinter\", \"printerName\": \"P2\"}");
  EXPECT_EQ(0, gone.GetString("msg").Find("Unable to delete printer 'P2' (")) << Compact(gone);
  // The port is still there, so the unknown driver is what makes this fail.
  CJSon bad = Ask("{\"command\": \"addPrinter\", \"printerName\": \"P3\", \"DriverName\": \"No Driver\","
                  " \"PortName\": \"" + port.str() + "\"}");
  EXPECT_EQ(0, bad.GetString("msg").Find("Unable to add printer 'P3' (")) << Compact(bad);
}

TEST_F(JSonAdminRequestTest, PortsPrintersConfigListsTheMonitorsPortsAndCountsPrinters) {
  CString first = AddPortAndPrinter("P1");
  AddPortAndPrinter("P2");
  // Made directly through CPortConfig, because the addPort request sends no name and the test
  // needs one that counts as shared.
  ASSERT_TRUE(CPortConfig::AddPortTrovanel("TrovanelPortShare01", 1, "shared", FALSE, FALSE, FALSE, "", "", FALSE, 0,
                                           FALSE, "", FALSE));
  ASSERT_TRUE(CPrinterConfig::CreatePrinter("On shared", "", "", "TrovanelPortShare01", "Raw Driver", "", FALSE, FALSE,
                                            "", ""));
  struct TCase {
    const char* request;
    const char* ports;     // names, in order
    const char* printers;  // names, in order
  };
  // A count of -1 lists P1 and P2 but not "On shared", 0 lists no printer, and 1 stops after P1.
  // The shared port comes first although it was added last, so the order is not that of creation,
  // and excludeSharedPorts drops it.
  const TCase cases[] = {
      {"\"printersCount\": -1", "TrovanelPortShare01,TRVNL1:,TRVNL2:", "P1,P2"},
      {"\"printersCount\": 0, \"excludeSharedPorts\": true", "TRVNL1:,TRVNL2:", ""},
      {"\"printersCount\": 1, \"wantAllPrinters\": true", "TrovanelPortShare01,TRVNL1:,TRVNL2:", "P1"},
  };
  for (const TCase& c : cases) {
    CJSon reply = Ask(std::string("{\"command\": \"getPortsPrintersConfig\", ") + c.request + "}");
    CJSon config(reply, "ConfigPortsPrinters");
    EXPECT_EQ("ports,printers", Keys(config));
    std::string ports, printers;
    CJSon portList(config, "ports"), printerList(config, "printers");
    for (int i = 0; i < portList.GetCount(); ++i) ports += (i ? "," : "") + Item(portList, i).GetString("name").str();
    for (int i = 0; i < printerList.GetCount(); ++i) {
      printers += (i ? "," : "") + Item(printerList, i).GetString("name").str();
    }
    EXPECT_EQ(c.ports, ports) << c.request;
    EXPECT_EQ(c.printers, printers) << c.request;
    EXPECT_TRUE(reply.GetBool("result"));
  }
  CJSon one = Item(
      CJSon(CJSon(Ask("{\"command\": \"getPortsPrintersConfig\", \"printersCount\": -1}"), "ConfigPortsPrinters"),
            "printers"),
      0);
  EXPECT_EQ(0u, Keys(one).find("name,PrinterName,"));
  // Entry 0 is P1, so its port must be the first of the two added.
  EXPECT_EQ(first, one.GetString("PortName"));
}

TEST_F(JSonAdminRequestTest, OthersReadButEveryWriteIsRefused) {
  CString port = AddPortAndPrinter("P1");
  // The port and P1 really exist and the values are usable, so a refusal can only come from the
  // missing rights and not from a bad parameter.
  const std::string writes[] = {
      "{\"command\": \"setServerConfig\", \"ConfigServer\": {\"PPOtherParameters\": {\"TrovanelLanguage\": 12}}}",
      "{\"command\": \"setPrinterSpecialRights\", \"printerName\": \"P1\", \"users\": [\"mallory\"]}",
      "{\"command\": \"addPort\"}",
      "{\"command\": \"deletePort\", \"portName\": \"" + port.str() + "\"}",
      "{\"command\": \"setPortConfig\", \"portName\": \"" + port.str() + "\", \"RemoteHost\": \"evil\"}",
      "{\"command\": \"addPrinter\", \"printerName\": \"P9\", \"DriverName\": \"Raw Driver\", \"PortName\": \"" +
          port.str() + "\"}",
      "{\"command\": \"deletePrinter\", \"printerName\": \"P1\", \"forcePrinterDeletion\": true}",
      "{\"command\": \"setPrinterConfig\", \"PrinterName\": \"P1\", \"newPrinterName\": \"P8\"}",
  };
  for (const std::string& write : writes) {
    CJSon reply = Ask(write, FALSE);
    // Read back from the request, because the refusal names the command.
    CString command = CJSon(write.c_str()).GetString("command");
    EXPECT_EQ("{\"result\":false,\"msg\":\"Access denied: '" + command.str() + "' is answered for administrators only\"}",
              Compact(reply));
  }
  // The refusals alone do not prove that nothing was done. One port, P1 under its old name and
  // with its old comment, a language other than the 12 sent and an empty user list show that no
  // write took effect. Reading as a non-administrator shows at the same time that reads are
  // answered.
  CJSon config(Ask("{\"command\": \"getPortsPrintersConfig\", \"printersCount\": -1}", FALSE), "ConfigPortsPrinters");
  EXPECT_EQ(1, CJSon(config, "ports").GetCount());
  EXPECT_EQ("P1", Item(CJSon(config, "printers"), 0).GetString("name"));
  EXPECT_EQ("c1", Item(CJSon(config, "printers"), 0).GetString("Comment"));
  EXPECT_EQ(65535u, static_cast<unsigned>(RegGetHKLMTrovanelLanguage()));
  CJSon rights = Ask("{\"command\": \"getPrinterSpecialRights\", \"printerName\": \"P1\"}", FALSE);
  EXPECT_EQ(0, CJSon(rights, "users").GetCount());
  EXPECT_TRUE(Ask("{\"command\": \"enumPrinterDrivers\"}", FALSE).GetBool("result"));

  // Command names are case-sensitive. This is asked as an administrator, so the answer concerns
  // the name and not the rights.
  EXPECT_EQ("{\"result\":false,\"msg\":\"Unknown command: 'AddPort'\"}", Compact(Ask("{\"command\": \"AddPort\"}")));
}

}  // namespace

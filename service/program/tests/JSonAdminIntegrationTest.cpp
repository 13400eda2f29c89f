// The JSON administration requests of a running TrovanelSvc, asked by the independent Python client:
// as root on loopback (an administrator) and as nobody (a local peer that is no administrator).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commonlibcpp/base/JSon.h"
#include "commonlibcpp/base/JSonNode.h"
#include "commonlibcpp/base/StoredValue.h"
#include "commonlibcpp/net/HTTPLogMask.h"
#include "platform/Spooler.h"
#include "productcommon/settings/ModuleFlags.h"
#include "productcommon/settings/Settings.h"
#include "productcommon/settings/SettingsList.h"
#include "service/program/tests/support/ServiceProcess.h"

namespace {

// Each test runs a service process of its own over a temporary root. SetUp writes settings,
// driver, ports and ODBC files first and starts the service last; the tests then send requests
// with Ask and check both the replies and the settings read back directly in this process.
class JSonAdminTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(RegSetHKLMTrovanelThinInstalled(TRUE));
    ASSERT_TRUE(RegSetHKLMTrovanelArchiveInstalled(TRUE));
    // The secret goes in already in its crypted form, with fixed digits: a test can then search a
    // reply for them, and can tell whether a failed write left the stored value as it was.
    ASSERT_TRUE(RegSetHKLMTrovanelArcDBPwdCrypted(kStoredSecret));
    // The only driver registered: addPrinter names it, and enumPrinterDrivers must list exactly
    // this one. The casts are needed because the structure's string members are not const.
    DRIVER_INFO_2 driver{3, const_cast<LPTSTR>("Raw Driver"), nullptr, const_cast<LPTSTR>("raw.so"), nullptr, nullptr};
    ASSERT_TRUE(AddPrinterDriver(nullptr, 2, reinterpret_cast<LPBYTE>(&driver)));
    m_ports = ConfigureServicePorts();
    // The service's unixODBC configuration: one data source of its own.
    std::ofstream(m_root / "odbcinst.ini") << "";
    // The section name is what the server's configuration must list as a data source.
    std::ofstream(m_root / "odbc.ini") << "[Archive Source]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n"
                                          "Database=" << m_root / "archive.db" << "\n";
    // The variables point CUPS at port 1 of loopback and unixODBC at the two files above, so the
    // machine's own CUPS server and data sources don't enter the results.
    m_service.Start({"-c"}, {"CUPS_SERVER=127.0.0.1:1", "ODBCSYSINI=" + m_root.Path(), "ODBCINI=" + (m_root / "odbc.ini")});
    // The client connects as soon as a test asks, so SetUp must not return before the service
    // listens. A failure here prints the service's output and skips the test's body.
    ASSERT_TRUE(m_service.WaitForPort(m_ports.svc)) << m_service.Output();
  }

  // The replies of the requests, in order, each parsed from the client's "json <cmd> <reply>" line.
  std::vector<CJSon> Ask(const std::vector<std::string>& requests, bool asNobody = false) {
    // All requests go to one client run, separated by "--": requests A and B become the arguments
    // json A -- json B.
    std::vector<std::string> steps;
    for (const std::string& request : requests) {
      if (!steps.empty()) steps.push_back("--");
      steps.insert(steps.end(), {"json", request});
    }
    ProgramRun run = asNobody ? RunAsNobody(steps) : RunClient(m_ports.svc, steps);
    EXPECT_EQ(run.status, 0) << run.output;
    std::vector<CJSon> replies;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
      // The prefix "json 1 " is seven characters long, so the reply's text starts at index 7.
      EXPECT_EQ(0u, line.find("json 1 ")) << line;
      replies.emplace_back(line.substr(7).c_str());
    }
    EXPECT_EQ(requests.size(), replies.size()) << run.output;
    // A wrong number of replies is already reported above, but the test goes on. Filling up with
    // empty replies keeps the callers' fixed indexes, such as replies[13], within the vector.
    replies.resize(requests.size());
    return replies;
  }
  // Runs the same client under uid and gid 65534. The supplementary groups are cleared too, as the
  // client would otherwise keep those of the test's own account. Changing the ids needs the test
  // to run as root.
  ProgramRun RunAsNobody(const std::vector<std::string>& steps) {
    std::vector<std::string> argv{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/python3",
                                  SourcePath("service/program/tests/peer/sockz_client.py"), "127.0.0.1",
                                  std::to_string(m_ports.svc)};
    argv.insert(argv.end(), steps.begin(), steps.end());
    return RunProgram(argv);
  }
  // Joins the names of the direct members in their order, without descending: {"a":1,"b":{"c":2}}
  // gives "a,b". An object without a node gives an empty string.
  static std::string Keys(const CJSon& object) {
    std::string keys;
    for (const JSonNode* item = object.GetNode() ? object.GetNode()->child : nullptr; item; item = item->next) {
      keys += (keys.empty() ? "" : ",") + std::string(item->key);
    }
    return keys;
  }

  static constexpr const char* kStoredSecret = "{CRYPTED_VALUE}00112233445566778899AABBCCDDEEFF";
  // Declared before the service and so destroyed after it: the folder outlives the process that
  // uses it.
  TempRoot m_root;
  ServicePorts m_ports;
  ServiceProcess m_service;
};

TEST_F(JSonAdminTest, ServerConfigHasTheInstalledSectionsAndNamesAFailedWrite) {
  std::vector<CJSon> replies = Ask({
      "{\"command\": \"getServerConfig\", \"withODBCSources\": true}",
      "{\"command\": \"setServerConfig\", \"ConfigServer\": {\"PPArchiveServer\": {\"TrovanelArcDBName\": \"arc\","
      " \"TrovanelArcDBPwdCrypted\": \"plain text\"}, \"PPOtherParameters\": {\"TrovanelLanguage\": 12}}}",
  });
  CJSon config(replies[0], "ConfigServer");
  // One exact text checks presence and order together, so a section added, dropped or moved in the
  // reply fails here.
  EXPECT_EQ(
      "serverVersion,IsXenDesktop,TrovanelMonitorInstalled,TrovanelArchiveInstalled,TrovanelThinInstalled,"
      "TrovanelSInstalled,TrovanelDInstalled,TrovanelMobileInstalled,PPArchiveServer,PPMonitor,PPTrovanelSvcConfig,"
      "PPArchiveClient,PPGlobalOptions,PPGlobalOptions2,PPUsrTrovanelSServers,PPAlertConfig,PPOtherParameters",
      Keys(config));
  CJSon archive(config, "PPArchiveServer");
  EXPECT_EQ("********", archive.GetString("TrovanelArcDBPwdCrypted"));
  // Position 0 means that the list begins with this source, its name ended by an exclamation mark.
  EXPECT_EQ(0, archive.GetString("ODBCDatasSources").Find("Archive Source!")) << archive.ToText(TRUE).GetString();
  EXPECT_EQ(-1, replies[0].ToText(TRUE).Find("00112233"));
  // The root has no installation key: the secret cannot be stored, and the answer names it.
  EXPECT_FALSE(replies[1].GetBool("result"));
  EXPECT_EQ("Unable to set server's configuration for TrovanelArcDBPwdCrypted", replies[1].GetString("msg"));
  EXPECT_EQ(kStoredSecret, RegGetHKLMTrovanelArcDBPwdCrypted());
  // The failed secret undoes nothing else: the name before it and the language after it in the
  // same request are both stored, although the result is false.
  EXPECT_EQ("arc", RegGetHKLMTrovanelArcDBName());
  EXPECT_EQ(12u, static_cast<unsigned>(RegGetHKLMTrovanelLanguage()));
}

TEST_F(JSonAdminTest, PortsPrintersAndRightsRoundTrip) {
  // The service chooses the port's name, so this request needs a run of its own before the others
  // can be written.
  CString port = Ask({"{\"command\": \"addPort\"}"})[0].GetString("portName");
  ASSERT_FALSE(port.IsEmpty());
  std::string p = port.str();
  // The order matters: the port exists before the printer that uses it, and the printer is deleted
  // before its port. The checks below use the positions in this list, 0 to 13.
  std::vector<CJSon> replies = Ask({
      "{\"command\": \"isPortExist\", \"portName\": \"" + p + "\"}",
      "{\"command\": \"setPortConfig\", \"portName\": \"" + p +
          "\", \"PortType\": 4, \"Description\": \"from the peer\", \"RemoteHost\": \"host1\", \"MaxBandwidth\": 64}",
      "{\"command\": \"getPortConfig\", \"portName\": \"" + p + "\", \"monitorName\": \"Trovanel Monitor\"}",
      "{\"command\": \"addPrinter\", \"printerName\": \"Peer Printer\", \"DriverName\": \"Raw Driver\", \"PortName\": \"" +
          p + "\", \"Comment\": \"made remotely\"}",
      "{\"command\": \"setPrinterSpecialRights\", \"printerName\": \"Peer Printer\", \"users\": [\"alice\"],"
      " \"subnets\": [\"127.0.0.0/8\"], \"adOUs\": [], \"workstations\": []}",
      "{\"command\": \"getPrinterSpecialRights\", \"printerName\": \"Peer Printer\"}",
      "{\"command\": \"setPrinterConfig\", \"PrinterName\": \"Peer Printer\", \"newPrinterName\": \"Peer Printer\","
      " \"DriverName\": \"Raw Driver\", \"PortName\": \"" + p + "\", \"Comment\": \"changed\"}",
      "{\"command\": \"getPrinterConfig\", \"printerName\": \"Peer Printer\"}",
      "{\"command\": \"getPortsPrintersConfig\", \"printersCount\": -1}",
      "{\"command\": \"enumPrinterDrivers\"}",
      "{\"command\": \"enumPorts\", \"monitorName\": \"Trovanel Monitor\"}",
      "{\"command\": \"deletePrinter\", \"printerName\": \"Peer Printer\", \"forcePrinterDeletion\": true,"
      " \"maxWaitTimeForCancelJob\": 1}",
      "{\"command\": \"deletePort\", \"portName\": \"" + p + "\"}",
      "{\"command\": \"isPortExist\", \"portName\": \"" + p + "\"}",
  });
  for (const CJSon& reply : replies) EXPECT_TRUE(reply.GetBool("result")) << reply.ToText(TRUE).GetString();
  EXPECT_TRUE(replies[0].GetBool("exist"));
  EXPECT_EQ("from the peer", replies[2].GetString("Description"));
  EXPECT_EQ(64, replies[2].GetInt("MaxBandwidth"));
  // The whole text is compared, which also shows that lists set empty come back as empty lists and
  // are not left out.
  EXPECT_EQ("{\"users\":[\"alice\"],\"subnets\":[\"127.0.0.0/8\"],\"adOUs\":[],\"workstations\":[],\"result\":true,"
            "\"msg\":\"OK\"}",
            replies[5].ToText(TRUE).str());
  EXPECT_EQ("changed", replies[7].GetString("Comment"));
  EXPECT_EQ(port, replies[7].GetString("PortName"));
  CJSon listed(replies[8], "ConfigPortsPrinters");
  EXPECT_EQ(1, CJSon(listed, "ports").GetCount());
  EXPECT_EQ(1, CJSon(listed, "printers").GetCount());
  CStringArray drivers;
  replies[9].GetStringArray("printerDrivers", drivers);
  ASSERT_EQ(1, drivers.GetSize());
  EXPECT_EQ("Raw Driver", drivers[0]);
  EXPECT_EQ(1, CJSon(replies[10], "ports").GetCount());
  // The last question succeeds like the first, as the loop above checked; only its "exist"
  // differs, since the port is gone.
  EXPECT_FALSE(replies[13].GetBool("exist"));
}

TEST_F(JSonAdminTest, APeerThatIsNoAdministratorReadsButWritesNothing) {
  std::vector<CJSon> replies = Ask(
      {
          "{\"command\": \"getServerConfig\"}",
          "{\"command\": \"setServerConfig\", \"ConfigServer\": {\"PPOtherParameters\": {\"TrovanelLanguage\": 12}}}",
          "{\"command\": \"addPort\"}",
          "{\"command\": \"addPrinter\", \"printerName\": \"X\", \"DriverName\": \"Raw Driver\"}",
          "{\"command\": \"isPortExist\", \"portName\": \"TRVNL1:\"}",
      },
      true);
  EXPECT_TRUE(replies[0].GetBool("result"));
  EXPECT_EQ("********", CJSon(CJSon(replies[0], "ConfigServer"), "PPArchiveServer").GetString("TrovanelArcDBPwdCrypted"));
  // The three writes are refused one by one, each with a message that begins with the denial,
  // while the reads before and after them are answered.
  for (int i : {1, 2, 3}) {
    EXPECT_FALSE(replies[i].GetBool("result"));
    EXPECT_EQ(0, replies[i].GetString("msg").Find("Access denied: '")) << replies[i].GetString("msg").GetString();
  }
  // Read directly from the settings: the 12 of the refused request did not arrive.
  EXPECT_EQ(65535u, static_cast<unsigned>(RegGetHKLMTrovanelLanguage()));
  EXPECT_FALSE(replies[4].GetBool("exist"));  // no port was added
}

// Every logger of the service at Trace, into the service's log file.
class JSonAdminTraceTest : public JSonAdminTest {
 protected:
  // The logging configuration and the key must be there before the base SetUp, which starts the
  // service. With the key, secrets can be stored, unlike in the base fixture.
  void SetUp() override {
    std::ofstream(m_root / "home/TrovanelSvc.log4cpp.xml")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<logger:configuration replace=\"true\">\r\n"
           "  <appender name=\"DefaultAppender\" class=\"RollingFileAppender\">\r\n"
           "    <param name=File value=\"%TROVANELSVCLOGDIR%/TrovanelSvc.log\"/>\r\n"
           "    <layout class=\"PatternLayout\">\r\n      <param name=ConversionPattern value=\"%c %m%n\"/>\r\n"
           "    </layout>\r\n  </appender>\r\n"
           "  <root>\r\n    <priority value=\"Trace\"/>\r\n    <appender-ref ref=\"DefaultAppender\"/>\r\n"
           "  </root>\r\n</logger:configuration>\r\n";
    CString error;
    ASSERT_TRUE(CreateStoredValueKey(error)) << error.GetString();
    JSonAdminTest::SetUp();
  }
  // Every file below the root that holds the text, and how many files were read.
  std::string FilesHolding(const std::string& text, int& files) const {
    // The paths found are joined into one text, so an empty result means no match and a failed
    // check names the files. The count lets the caller see that the search really read files.
    std::string found;
    files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_root.Path())) {
      if (!entry.is_regular_file()) continue;
      ++files;
      if (ReadFileBytes(entry.path()).find(text) != std::string::npos) found += entry.path().string() + " ";
    }
    return found;
  }
};

TEST_F(JSonAdminTraceTest, NoSecretSetOverTheProtocolReachesAnyFile) {
  std::vector<std::string> requests{
      "{\"command\": \"setServerConfig\", \"ConfigServer\": {\"PPArchiveServer\": {\"TrovanelArcDBName\": \"arc\","
      " \"TrovanelArcDBPwdCrypted\": \"plain-secret-config\"}}}"};
  // Going through all settings takes in a secret added later without a change here; the count of
  // requests below then fails and draws attention to it.
  for (int id = 0; id < SettingCount; ++id) {
    const TSettingInfo& info = CSettingsList::Get(static_cast<ESettingId>(id));
    if (!(info.flags & SETTING_SECRET)) continue;
    // The mask knows the secret by its names alone.
    EXPECT_TRUE(IsSecretName(info.jsonKey) && IsSecretName(info.valueName)) << info.jsonKey;
    std::string subKey(info.subKey);
    // Doubles each backslash for the JSON text: in A\B the one at index 1 gets another before it,
    // and the search resumes at 3, past both. Resuming at 2 would find the same one again without
    // end.
    for (size_t at = subKey.find('\\'); at != std::string::npos; at = subKey.find('\\', at + 2)) subKey.insert(at, "\\");
    std::string common = "\"key\": -2147483646, \"subKey\": \"" + subKey + "\", \"valueType\": 1, \"valueName\": \"" +
                         info.valueName + "\", \"desiredAccess\": 983103";
    requests.push_back("{\"command\": \"setRegistryValue\", " + common + ", \"value\": \"plain-secret-" +
                       std::to_string(id) + "\"}");
    requests.push_back("{\"command\": \"getRegistryValue\", " + common + "}");
  }
  // One configuration request and a set and a get for each of four secrets: 1 + 2 * 4 = 9.
  ASSERT_EQ(9u, requests.size());
  std::vector<CJSon> replies = Ask(requests);
  for (const CJSon& reply : replies) EXPECT_TRUE(reply.GetBool("result")) << reply.ToText(TRUE).GetString();
  // Index 0 is the configuration request, then sets are at odd and gets at even indexes: 2, 4, 6
  // and 8 must be masked.
  for (size_t i = 2; i < replies.size(); i += 2) EXPECT_EQ("********", replies[i].GetString("value"));
  CString plain;
  // Shows that a secret was really stored, and in a form that decrypts to the text sent. Had the
  // service dropped it, the search of the files would find nothing either.
  ASSERT_TRUE(DecryptValue(RegGetHKLMTrovanelUSRPDFPassword(), plain));
  EXPECT_EQ(0, plain.Find("plain-secret-"));
  // The service ends before the files are read, so that nothing is still being written during the
  // search.
  m_service.Stop();

  int files = 0;
  // Without a final dash the text matches both the configuration's secret and the numbered ones.
  EXPECT_EQ("", FilesHolding("plain-secret", files));
  std::string log = ReadFileBytes(m_root / "var/log/trovanel/TrovanelSvcLogDir/TrovanelSvc.log");
  // These lines prove that the detailed logging was on and that a secret setting's name reached
  // the log; with a silent log, the empty search result would mean little.
  EXPECT_NE(std::string::npos, log.find("JSon request:")) << "no Debug line in the log";
  EXPECT_NE(std::string::npos, log.find("net.brevok.Trovanel.SockZ ")) << "the endpoint's Trace lines are missing";
  EXPECT_NE(std::string::npos, log.find("TrovanelArchiveDBPwd"));
  EXPECT_GT(files, 3);
}

}  // namespace

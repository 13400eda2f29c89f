// The settings pages' logic against real peers on 127.0.0.1: a TrovanelSvc of the test's own (the
// configuration read, applied without edit and read again), an SMTP server (aiosmtpd) for the alerts'
// test mail, and SQLite archives through unixODBC for the database test.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "commonlibcpp/base/JSon.h"
#include "commonlibcpp/net/tests/NetPeer.h"
#include "console/ui/AlertConfigValues.h"
#include "console/ui/ArchiveClientValues.h"
#include "console/ui/ArchiveServerValues.h"
#include "console/ui/UsrTrovanelSServersValues.h"
#include "platform/tests/ScopedEnv.h"
#include "productcommon/common/TrovanelSockZ.h"
#include "productcommon/settings/ModuleFlags.h"
#include "productcommon/settings/Settings.h"
#include "service/archive/ArchiveDBCon.h"
#include "service/archive/tests/ArchiveDatabase.h"
#include "service/program/tests/support/ServiceProcess.h"

namespace {

// Puts the value classes behind the settings pages to work against live peers. The fixture writes
// known settings into its own root, starts the service on them and reads or sends the
// configuration over a new connection each time. A page loads its section, saves it in place, and
// the whole configuration goes back to the service. The mail and database tests don't use this
// fixture: they bring their own SMTP process and databases and check the result text that the page
// would show.
class SettingsPagesServiceTest : public ::testing::Test {
 protected:
  // The settings are stored before the service starts, so it finds them from its first read. It is
  // given the same root through TROVANEL_ROOT, which also lets the test compare the stored values
  // afterwards.
  void SetUp() override {
    ASSERT_TRUE(RegSetHKLMTrovanelThinInstalled(TRUE));
    ASSERT_TRUE(RegSetHKLMTrovanelArchiveInstalled(TRUE));
    ASSERT_TRUE(RegSetHKLMTrovanelUSRTrovanelServers("h1!Paris*h2!Lyon"));
    ASSERT_TRUE(RegSetHKLMTrovanelUSRTrovanelSSitesTable("Paris=10.0.0.0/8"));
    ASSERT_TRUE(RegSetHKLMTrovanelUSRAutoCreatePrinters(TRUE));
    ASSERT_TRUE(RegSetHKLMTrovanelUSRExcludedPrinterFilters("*PDF*,Fax*"));
    ASSERT_TRUE(RegSetHKLMTrovanelAlertsType(5));
    ASSERT_TRUE(RegSetHKLMTrovanelAlertSMTPServer("smtp.example.test:2525"));
    ASSERT_TRUE(RegSetHKLMTrovanelArcDBName("archive"));
    ASSERT_TRUE(RegSetHKLMTrovanelArcDBPwdCrypted(kStoredSecret));
    ASSERT_TRUE(RegSetHKLMTrovanelArcServerHostname("archive.example.test:5000"));
    m_ports = ConfigureServicePorts();
    m_service.Start({"-c"}, {"TROVANEL_ROOT=" + m_root.Path(), "CUPS_SERVER=127.0.0.1:1"});
    ASSERT_TRUE(m_service.WaitForPort(m_ports.svc)) << m_service.Output();
  }
  CString Server() const { return FormatString("127.0.0.1:%d", m_ports.svc); }
  // Failures are reported with EXPECT because ASSERT needs a function that returns void. After a
  // failed connection the caller therefore still gets a configuration, one without the expected
  // sections.
  CJSon GetConfig() {
    CTrovanelSockZ connection;
    connection.SetTimeout(60);
    CJSon config;
    EXPECT_TRUE(connection.Connect(Server()));
    EXPECT_TRUE(connection.GetServerConfig(TRUE, config));
    connection.Close();
    return config;
  }
  static CString Section(const CJSon& config, const char* name) { return CJSon(config, name).ToText(TRUE); }

  static constexpr const char* kStoredSecret = "{CRYPTED_VALUE}000102030405060708090A0B0C0D0E0F";
  // Declared before the service, so it is destroyed after it: the folder outlives the process that
  // works in it.
  TempRoot m_root;
  ServicePorts m_ports;
  ServiceProcess m_service;
};

TEST_F(SettingsPagesServiceTest, ApplyWithoutEditGivesEverySectionBackUnchanged) {
  CJSon before = GetConfig();
  CJSon users(before, "PPUsrTrovanelSServers");
  ASSERT_EQ("h1!Paris*h2!Lyon", users.GetString("TrovanelUSRTrovanelServers"));
  ASSERT_EQ("", users.GetString("DriverMappings"));
  // The client receives a mask in place of the stored secret. The page later sends this same mask
  // back, and the service must not store it as a new password.
  ASSERT_EQ("********", CJSon(before, "PPArchiveServer").GetString("TrovanelArcDBPwdCrypted"));

  // Each page loads its section and saves it in place, as Apply does with no edit.
  CJSon edited(before);
  {
    CJSon section;
    // ReferTo ties the section to the configuration, so what the page saves lands in the copy that
    // is sent below.
    section.ReferTo(edited, "PPUsrTrovanelSServers");
    CUsrTrovanelSServersValues page;
    page.Load(section);
    EXPECT_EQ(2, page.m_servers.GetItemCount());
    // Lyon has no entry in the sites table, so its subnet cell is empty.
    EXPECT_EQ("", page.m_servers.GetCellText(1, 2));
    page.Save(section);
    EXPECT_EQ("Paris=10.0.0.0/8;", section.GetString("TrovanelUSRTrovanelSSitesTable"))
        << "the Paris row is first: its entry ends with ';'";
  }
  // The three value classes are separate types, so the section's name selects which one loads and
  // saves it. Unlike the print servers' section, these three must come back with exactly the same
  // text.
  for (const char* name : {"PPAlertConfig", "PPArchiveServer", "PPArchiveClient"}) {
    CJSon section;
    section.ReferTo(edited, name);
    CString text(name);
    if (text == "PPAlertConfig") {
      CAlertConfigValues page;
      page.Load(section);
      page.Save(section);
    } else if (text == "PPArchiveServer") {
      CArchiveServerValues page;
      page.Load(section);
      page.Save(section);
    } else {
      CArchiveClientValues page;
      page.Load(section);
      page.Save(section);
    }
  }
  CTrovanelSockZ connection;
  connection.SetTimeout(60);
  ASSERT_TRUE(connection.Connect(Server()));
  ASSERT_TRUE(connection.SetServerConfig(edited)) << connection.GetSocketErrorText().GetString();
  connection.Close();

  CJSon after = GetConfig();
  EXPECT_EQ(Section(before, "PPAlertConfig"), Section(after, "PPAlertConfig"));
  EXPECT_EQ(Section(before, "PPArchiveServer"), Section(after, "PPArchiveServer"));
  EXPECT_EQ(Section(before, "PPArchiveClient"), Section(after, "PPArchiveClient"));
  CJSon usersAfter(after, "PPUsrTrovanelSServers");
  EXPECT_EQ("h1!Paris*h2!Lyon", usersAfter.GetString("TrovanelUSRTrovanelServers"));
  EXPECT_EQ("Paris=10.0.0.0/8;", usersAfter.GetString("TrovanelUSRTrovanelSSitesTable"));
  EXPECT_EQ("", usersAfter.GetString("DriverMappings")) << "no mapping is saved as none, never '!'";
  // The saved table gained a ';' after Paris. Putting the original text back in this local section
  // removes the one expected difference, so the rest can be compared as a whole with the section
  // read first.
  JSonSetTrovanelUSRTrovanelSSitesTable(usersAfter, "Paris=10.0.0.0/8");
  EXPECT_EQ(Section(before, "PPUsrTrovanelSServers"), usersAfter.ToText(TRUE));
  // The service kept its stored password for the mask that came back.
  EXPECT_EQ(kStoredSecret, RegGetHKLMTrovanelArcDBPwdCrypted());
}

TEST_F(SettingsPagesServiceTest, ArchiveServerTestAsksTheServiceForItsVersion) {
  CArchiveClientValues page;
  page.m_serverHost = Server();
  CString result;
  EXPECT_TRUE(page.TestServer(result)) << result.GetString();
  EXPECT_EQ(0, result.Find("Connection to '" + Server() + "' (version:")) << result.GetString();
  // "]) ok!" has six characters, so finding it at the length minus 6 means that the message ends
  // with it. The version between the two checked parts stays free.
  EXPECT_EQ(result.GetLength() - 6, result.Find("]) ok!")) << result.GetString();

  // A service that is gone fails with the connection's reason.
  m_service.Stop();
  CString closed;
  EXPECT_FALSE(page.TestServer(closed));
  EXPECT_EQ(0, closed.Find("Unable to connect to '" + Server() + "' (")) << closed.GetString();
}

// An absolute path, so PATH has no say in which interpreter runs the mail peer.
const char kDebianPython[] = "/usr/bin/python3";

TEST(AlertsPageIntegration, TestMailReachesTheServerWithItsFourLines) {
  TempRoot root;
  // This value comes back in the mail's "User: ann" line.
  ScopedEnv user("USERNAME", "ann");
  ChildProcess smtp({kDebianPython, TROVANEL_SOURCE_DIR "/productcommon/common/tests/peer/smtp_peer.py", root.Path()},
                    true);
  // The peer prints its port as its first line. Waiting for it gives the page its address and
  // shows that the script got that far; an empty line means it did not.
  std::string port = smtp.ReadLine(60000);
  ASSERT_FALSE(port.empty());
  CAlertConfigValues page;
  page.m_server = ("127.0.0.1:" + port).c_str();
  page.m_from = "console@example.test";
  page.m_recipients = "ops@example.test";
  EXPECT_EQ("Would you like to send a test mail to 'ops@example.test' through SMTP server '" + page.m_server +
                "' ?",
            page.GetTestQuestion(9));
  CString result;
  ASSERT_TRUE(page.SendTestMail(9, result)) << result.GetString();
  EXPECT_EQ("Test mail successfully sent to 'ops@example.test' through SMTP server '" + page.m_server + "'", result);
  // The peer writes the mail as a file in the root that it was given as argument, so the test has
  // to wait for another process here.
  std::string mail = ReadWhenThere(root / "mail-1.eml");
  // The first empty line ends the mail's headers. The 4 skips its "\r\n\r\n", which leaves only
  // the body.
  std::string body = mail.substr(mail.find("\r\n\r\n") + 4);
  EXPECT_EQ("An error occured within 'TestTrovanelADM' module.\r\nUser: ann\r\nType: Test\r\nMessage: Test Message\r\n",
            body);

  // The same server now turns the recipient down. Only the start of the message is compared, since
  // the reason in brackets comes from the mail exchange.
  page.m_recipients = "refused@example.test";
  EXPECT_FALSE(page.SendTestMail(9, result));
  EXPECT_EQ(0, result.Find("[Error]   Unable to send test mail to 'refused@example.test' through SMTP server '" +
                           page.m_server + "' (")) << result.GetString();
}

// The database test against the embedded default and a MariaDB server of the test's own: a database of
// the service, one whose version is 0, and a new empty one, whose tables the service makes at its first
// connection (a success, not the query error of the missing version row).
class ArchivePageIntegration : public ::testing::TestWithParam<ArchiveBackend> {};

TEST_P(ArchivePageIntegration, DatabaseTestOfEachKindOfDatabase) {
  // Three databases are used by index: 0 gets the service's own tables, 1 a hand-made version row,
  // and 2 is left empty.
  CArchiveDatabases databases(GetParam(), 3);
  ASSERT_TRUE(databases.Ready()) << databases.Logs();
  {
    CArchiveDBCon initialised;
    // StartConnection is what creates the archive tables: nothing else prepares database 0, yet
    // the page later reads version 2 from it. Database 1 is opened with plain Connect instead, so
    // that it holds just the table made by hand.
    ASSERT_TRUE(initialised.StartConnection(databases.DataSource(0), databases.User(), databases.Password()))
        << initialised.GetLastError().GetString();
    CArchiveDBCon versionZero;
    ASSERT_TRUE(versionZero.Connect(databases.DataSource(1), databases.User(), databases.Password()));
    ASSERT_TRUE(versionZero.ExecuteQuery(
        "CREATE TABLE TROVANELARC_PARAMS (PARAMNAME VARCHAR(128) NOT NULL, PARAMVALUE VARCHAR(255) NOT NULL)"));
    // A version of 0 must count as not initialised although the table and its row exist.
    ASSERT_TRUE(versionZero.ExecuteQuery("INSERT INTO TROVANELARC_PARAMS VALUES ('SCHEMAVERS', '0')"));
  }
  CArchiveServerValues page;
  // The login is the same for all the sources, so from here on only the data source changes
  // between the checks.
  page.m_user = databases.User();
  page.m_password = databases.Password();
  CString result;
  page.m_dataSource = databases.DataSource(0);
  EXPECT_TRUE(page.TestDatabase(result));
  EXPECT_EQ("Successful DBMS connection. Version is '2'", result);
  page.m_dataSource = databases.DataSource(1);
  EXPECT_FALSE(page.TestDatabase(result));
  EXPECT_EQ("Unable to connect to DBMS (DBMS seems not to be initialized. Check if tables are created.)", result);
  page.m_dataSource = databases.DataSource(2);
  EXPECT_TRUE(page.TestDatabase(result));
  EXPECT_EQ("Successful DBMS connection. The database has no archive tables yet: the print service creates them "
            "when it first connects to it.",
            result);
  // The text in brackets comes from the ODBC side and can differ between set-ups, so only the
  // start is compared.
  page.m_dataSource = "no-such-source";
  EXPECT_FALSE(page.TestDatabase(result));
  EXPECT_EQ(0, result.Find("Unable to connect to DBMS (")) << result.GetString();
}

INSTANTIATE_TEST_SUITE_P(Backends, ArchivePageIntegration,
                         ::testing::Values(ArchiveBackend::SQLite, ArchiveBackend::MariaDB),
                         [](const ::testing::TestParamInfo<ArchiveBackend>& info) {
                           // Google Test accepts only letters, digits and underscores in these
                           // names. They replace the plain index in the test's name.
                           return info.param == ArchiveBackend::SQLite ? "SQLite" : "MariaDB";
                         });

}  // namespace

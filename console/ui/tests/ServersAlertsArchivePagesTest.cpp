// The settings pages' rules without a display: the print servers' list texts, the enabling rules, the
// name format check, the alert mask and the archive members.
#include <gtest/gtest.h>

#include "platform/tests/TempRoot.h"

#include "commonlibcpp/base/JSon.h"
#include "console/ui/AlertConfigValues.h"
#include "console/ui/ArchiveServerValues.h"
#include "console/ui/AutoCreatedPrinterNameFormatDlg.h"
#include "console/ui/ClientAdmSessions.h"
#include "console/ui/ListCtrlTrovanelServers.h"
#include "console/ui/UsrTrovanelSServersValues.h"

namespace {

// Turns the two stored texts, servers and sites, into list rows the way the page does: columns
// first, then the fill. The tests here give the value classes small texts or JSON sections, change
// members as a user would, and check the control states, refusals and saved text. A recurring rule
// is that Save writes only members the section already had. None of them needs a display or a
// running service.
CListCells Servers(const char* servers, const char* sites) {
  CListCells cells;
  CListCtrlTrovanelServers::InitColumns(cells, 9);
  CListCtrlTrovanelServers::Fill(cells, servers, sites);
  return cells;
}

TEST(TrovanelServersList, TextsGiveRowsAndComeBack) {
  struct Case {
    const char* servers;
    const char* sites;
    int rows;
    const char* subnets;  // the rows' subnets joined by '|'
    const char* savedServers;
    const char* savedSites;
  } cases[] = {
      {"h1!Paris*h2!Lyon", "Paris=10.0.0.0/8", 2, "10.0.0.0/8|", "h1!Paris*h2!Lyon", "Paris=10.0.0.0/8;"},
      {"h2!Lyon*h1!Paris", "Paris=10.0.0.0/8", 2, "|10.0.0.0/8", "h2!Lyon*h1!Paris", "Paris=10.0.0.0/8"},
      // No label: an empty label and subnet; the '!' stays.
      {"h3", "", 1, "", "h3!", ""},
      // The first match without regard to case wins for both rows.
      {"a!Paris*b!paris", "paris=1.0.0.0/8;Paris=2.0.0.0/8", 2, "1.0.0.0/8|1.0.0.0/8", "a!Paris*b!paris",
       "Paris=1.0.0.0/8;paris=1.0.0.0/8"},
      // Pieces without '=' or with an empty label never match; empty entries are skipped.
      {"**x!Lab*", "Lab;=9.0.0.0/8;Lab=3.0.0.0/8", 1, "3.0.0.0/8", "x!Lab", "Lab=3.0.0.0/8"},
      {"", "", 0, "", "", ""},
  };
  for (const Case& c : cases) {
    CListCells cells = Servers(c.servers, c.sites);
    ASSERT_EQ(c.rows, cells.GetItemCount()) << c.servers;
    CString subnets;
    for (int row = 0; row < cells.GetItemCount(); ++row) subnets += (row ? "|" : "") + cells.GetCellText(row, 2);
    EXPECT_EQ(c.subnets, subnets) << c.servers;
    EXPECT_EQ(c.savedServers, CListCtrlTrovanelServers::GetServersText(cells)) << c.servers;
    EXPECT_EQ(c.savedSites, CListCtrlTrovanelServers::GetSitesTable(cells)) << c.servers;
  }
}

TEST(TrovanelServersList, NewRowsAreSortedAndCheckedBeforeTheyAreTaken) {
  CListCells cells = Servers("b!B*d!D", "");
  // The returned index 1 is the new row's place between b!B and d!D, and the saved text must show
  // the same order.
  EXPECT_EQ(1, CListCtrlTrovanelServers::AddRow(cells, "C", "C", "1.2.3.0/24"));
  EXPECT_EQ("b!B*C!C*d!D", CListCtrlTrovanelServers::GetServersText(cells));
  // Row -1 stands for a new row; any other number is the row being edited, which may keep its own
  // label. Labels are compared without regard to case, so "b" collides with the existing "B". The
  // refused characters are the separators of the saved texts: a host "e*f" would be read back as
  // two servers.
  struct Case {
    int row;
    const char* host;
    const char* label;
    const char* subnet;
    const char* refusal;
  } cases[] = {
      {-1, "e", "E", "", ""},
      {-1, "e", "", "", ""},
      {-1, "e", "", "10.0.0.0/8", "A subnet needs a server label."},
      {-1, "e", "b", "", "The server label 'b' is already used."},
      {0, "b2", "b", "", ""},  // the row's own label
      {-1, "e*f", "E", "", "'e*f' must not hold the character '*'."},
      {-1, "e", "E!x", "", "'E!x' must not hold the character '!'."},
      {-1, "e", "E=x", "", "'E=x' must not hold the character '='."},
      {-1, "e", "E", "1.0.0.0/8;2.0.0.0/8", "'1.0.0.0/8;2.0.0.0/8' must not hold the character ';'."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.refusal, CListCtrlTrovanelServers::CheckRow(cells, c.row, c.host, c.label, c.subnet)) << c.host;
  }
}

CJSon Section(const char* text) {
  CJSon section;
  section.Parse(text);
  return section;
}

TEST(UsrTrovanelSServersValues, MappingsAndMissingMembers) {
  CUsrTrovanelSServersValues config;
  CJSon empty = Section("{\"DriverMappings\":\"\",\"TrovanelUSRAutoCreatePrinters\":true}");
  config.Load(empty);
  EXPECT_EQ(0, config.m_mappings.GetSize());
  EXPECT_TRUE(config.IsChecked(IDC_USR_AUTO_CREATE));
  config.Save(empty);
  // An empty list stays empty (never "!"), and members the section lacks are not added.
  EXPECT_EQ("{\"DriverMappings\":\"\",\"TrovanelUSRAutoCreatePrinters\":true}", empty.ToText(TRUE));

  // '^' separates the mappings and '!' splits source from substitute. The empty piece between the
  // two '^' is dropped, and "C" without '!' becomes a mapping with an empty substitute. Saving
  // always writes the '!', hence "A!B^C!".
  CJSon two = Section("{\"DriverMappings\":\"A!B^^C\"}");
  config.Load(two);
  ASSERT_EQ(2, config.m_mappings.GetSize());
  EXPECT_EQ("C", config.m_mappings[1].Source);
  EXPECT_EQ("", config.m_mappings[1].Substitute);
  config.Save(two);
  EXPECT_EQ("A!B^C!", two.GetString("DriverMappings"));
}

TEST(UsrTrovanelSServersValues, EnablingRules) {
  CUsrTrovanelSServersValues config;
  CJSon section = Section("{}");
  config.Load(section);
  auto states = config.GetControlStates(0);
  EXPECT_FALSE(states[IDC_USR_AUTO_CREATE]);
  EXPECT_FALSE(states[IDC_USR_ASK_SITE]);
  EXPECT_FALSE(states[IDC_USR_EDIT_SERVER]);
  EXPECT_FALSE(states[IDC_USR_BACKUP_DIR]);

  // Two rows: the host "{CLIENTHOST}" with label a, and the host text "h1,h2" with label b, which
  // names two hosts in one row. The second member is what enables the backup folder.
  CJSon rows = Section("{\"TrovanelUSRTrovanelServers\":\"{CLIENTHOST}!a*h1,h2!b\",\"TrovanelUSRSavePrinterParameters\":true}");
  config.Load(rows);
  // The argument is not taken from this section, which has no mappings. With 2, removing mappings
  // is possible but editing is not.
  states = config.GetControlStates(2);
  EXPECT_TRUE(states[IDC_USR_AUTO_CREATE]);
  EXPECT_TRUE(states[IDC_USR_ASK_SITE]);
  EXPECT_TRUE(states[IDC_USR_BACKUP_DIR]);
  for (int id : {IDC_USR_NO_AUTO_CREATION_FOR_ADMINS, IDC_USR_DIRECT_PRINTING, IDC_USR_ALERT_FINAL_USERS,
                 IDC_USR_ASK_DEFAULT_PRINTER, IDC_USR_DEFAULT_CLIENT_PRINTER}) {
    EXPECT_FALSE(states[id]) << id << " waits for automatic creation";
  }
  EXPECT_TRUE(states[IDC_USR_REMOVE_MAPPING]);
  EXPECT_FALSE(states[IDC_USR_EDIT_MAPPING]);

  config.m_checks[IDC_USR_AUTO_CREATE] = TRUE;
  // Row 0 is the client token: it can be removed, but there is no fixed host to test.
  config.m_servers.SelectItem(0, TRUE);
  states = config.GetControlStates(1);
  EXPECT_TRUE(states[IDC_USR_DIRECT_PRINTING]);
  EXPECT_TRUE(states[IDC_USR_REMOVE_SERVER]);
  EXPECT_FALSE(states[IDC_USR_TEST_SERVER]) << "a client token is not tested";
  // Selection adds up, so both rows are selected now. For servers this turns Remove off and leaves
  // Edit on, the reverse of the mappings above.
  config.m_servers.SelectItem(1, TRUE);
  states = config.GetControlStates(1);
  EXPECT_FALSE(states[IDC_USR_REMOVE_SERVER]);
  EXPECT_TRUE(states[IDC_USR_EDIT_SERVER]);
  // Only "h1,h2" remains selected. It can be tested, and its text is split at the comma, so
  // hosts[1] is "h2".
  config.m_servers.SelectItem(0, FALSE);
  EXPECT_TRUE(config.GetControlStates(1)[IDC_USR_TEST_SERVER]);
  CStringArray hosts = config.GetTestHosts();
  ASSERT_EQ(2, hosts.GetSize());
  EXPECT_EQ("h2", hosts[1]);
}

TEST(AutoCreatedPrinterNameFormatDlg, RequiredTokens) {
  // OnOK returns the refusal text, and an empty text means accepted. The printer name token is
  // required in both modes, the session number only while m_xenDesktop is FALSE. Tokens are
  // matched with their case, so "%printer_name%" counts as missing.
  struct Case {
    const char* format;
    BOOL xenDesktop;
    bool accepted;
  } cases[] = {
      {"%PRINTER_NAME% %SESSION_NUM%", FALSE, true},
      {"%PRINTER_NAME%", FALSE, false},
      {"%PRINTER_NAME%", TRUE, true},
      {"%printer_name% %SESSION_NUM%", FALSE, false},
      {"%SESSION_NUM%", FALSE, false},
      {"%SESSION_NUM%", TRUE, false},
      {"", TRUE, false},
  };
  for (const Case& c : cases) {
    CAutoCreatedPrinterNameFormatDlg dialog;
    dialog.m_format = c.format;
    dialog.m_xenDesktop = c.xenDesktop;
    EXPECT_EQ(c.accepted ? "" : "Invalid printer name format. Please refer to available tokens.", dialog.OnOK())
        << c.format << " " << c.xenDesktop;
  }
  CAutoCreatedPrinterNameFormatDlg dialog;
  dialog.OnInitDialog();
  EXPECT_EQ("Available tokens :\r\n %PRINTER_NAME% : Printer name on print server (Mandatory)\r\n"
            " %TROVANELS_SERVER% : Print server name (Optional)\r\n %REMOTE_NAME% : Remote computer name (Optional)\r\n"
            " %SESSION_NUM% : Session number (Mandatory)\r\n %USER_NAME% : User name (Optional)\r\n",
            dialog.m_helpText);
  EXPECT_EQ("Auto created printer's name format:", dialog.GetLabel());
  // The help text is built in OnInitDialog, so it must run again before the changed flag shows.
  dialog.m_xenDesktop = TRUE;
  dialog.OnInitDialog();
  EXPECT_NE(-1, dialog.m_helpText.Find("Session number (Optional)"));
}

TEST(AlertConfigValues, MaskTicksRowsAndSavesBack) {
  CAlertConfigValues config;
  CJSon section = Section("{\"TrovanelAlertsType\":5,\"TrovanelAlertSMTPServer\":\"s\",\"TrovanelAlertFrom\":\"f\","
                          "\"TrovanelAlertRecipientsList\":\"r\"}");
  config.Load(section);
  ASSERT_EQ(4, config.m_types.GetItemCount());
  // Column 0 holds the tick and column 1 the text. Mask 5 is 1 + 4, so two of the four rows must
  // be ticked, and GetMask has to add them up to 5 again.
  CString ticked;
  for (int row = 0; row < 4; ++row) {
    if (config.m_types.IsCellChecked(row, 0)) ticked += config.m_types.GetCellText(row, 1) + ";";
  }
  EXPECT_EQ("Thin client communication;Miscellaneous;", ticked);
  EXPECT_EQ(5u, config.GetMask());
  EXPECT_TRUE(config.CanTest());
  // The server and the recipient are still set, so an empty sender alone is enough to rule out the
  // test mail.
  config.m_from = "";
  EXPECT_FALSE(config.CanTest());
  for (int row = 0; row < 4; ++row) config.m_types.SetCellChecked(row, 0, FALSE);
  // Save doesn't ask for values that would pass CanTest: the mask 0 and the empty sender are both
  // written.
  config.Save(section);
  EXPECT_EQ(0, section.GetInt("TrovanelAlertsType"));
  EXPECT_EQ("", section.GetString("TrovanelAlertFrom"));
}

TEST(ArchiveServerValues, DataSourcesAndMembers) {
  CArchiveServerValues config;
  // '^' separates the data sources and '!' splits name from description, so "A!first^B" gives A
  // with "first" and B with an empty description.
  CJSon section = Section("{\"ODBCDatasSources\":\"A!first^B\",\"TrovanelArcDBName\":\"A\","
                          "\"TrovanelArcDBPwdCrypted\":\"********\"}");
  config.Load(section);
  ASSERT_EQ(2, config.m_dataSources.GetSize());
  EXPECT_EQ("first", config.m_dataSources[0].description);
  EXPECT_EQ("B", config.m_dataSources[1].name);
  EXPECT_EQ("", config.m_dataSources[1].description);
  // The mask goes back as it came (the service keeps its secret); a typed password goes as typed.
  config.Save(section);
  EXPECT_EQ("********", section.GetString("TrovanelArcDBPwdCrypted"));
  config.m_password = "typed";
  config.Save(section);
  EXPECT_EQ("typed", section.GetString("TrovanelArcDBPwdCrypted"));
  EXPECT_EQ(-1, section.ToText(TRUE).Find("TrovanelArcDBUserCrypted")) << "no member is added";
}

TEST(ClientAdmSessions, WithoutTheChannelTheLogFetchSaysWhy) {
  TempRoot root;
  CListCells cells;
  CClientAdmSessions::InitColumns(cells, 9);
  EXPECT_EQ("User login", cells.GetColumn(0).title);
  EXPECT_EQ("Session ID", cells.GetColumn(4).title);
  int row = cells.InsertItem(0, "ann (*)", 5);
  cells.SetCellText(row, 1, "laptop");
  // The list has a filled and selected session, so the fetch has a client to ask for. It must
  // still fail, put the reason in the error and leave the title empty.
  cells.SelectItem(row, TRUE);
  CClientAdmSessions sessions;
  CString title, text, error;
  EXPECT_FALSE(sessions.FetchClientLog(cells, title, text, error));
  EXPECT_EQ(0, error.Find("Unable to get client log file (")) << error.GetString();
  EXPECT_EQ("", title);
}

}  // namespace

// The rules of the printer rights dialog without a display: the four lists, the buttons, OK and
// Cancel, and the container browser's root.
#include <gtest/gtest.h>

#include "console/ui/ContainerBrowserDlg.h"
#include "console/ui/UserPrinterRights.h"
#include "platform/tests/ScopedEnv.h"

namespace {

// Joins the first column with commas, so one comparison covers the number, text and order of the
// rows.
std::string Rows(CUserPrinterRights& dialog, int list) {
  std::string text;
  CListCells& rows = dialog.GetRows(list);
  for (int row = 0; row < rows.GetItemCount(); ++row) text += (row ? "," : "") + rows.GetCellText(row, 0).str();
  return text;
}

std::string Joined(const CStringArray& array) {
  std::string text;
  for (INT_PTR i = 0; i < array.GetSize(); ++i) text += (i ? "," : "") + array[i].str();
  return text;
}

class UserPrinterRightsTest : public ::testing::Test {
 protected:
  // The arrays must be filled before OnInitDialog, which fills the four lists from them; from then
  // on the tests change the lists.
  void SetUp() override {
    dialog.SetPrinterName("Laser");
    dialog.GetArray(RIGHTS_USERS).Add("bob");
    dialog.GetArray(RIGHTS_SUBNETS).Add("10.0.1.0/24");
    dialog.GetArray(RIGHTS_ADOUS).Add("LDAP://OU=Sales,DC=example,DC=com");
    dialog.GetArray(RIGHTS_WORKSTATIONS).Add("WS-1");
    dialog.OnInitDialog();
  }
  CUserPrinterRights dialog;
};

TEST_F(UserPrinterRightsTest, DuplicatesAreKeptOnlyWhereTheListAllowsThem) {
  EXPECT_EQ("Laser's rights", dialog.GetCaption());
  // AddEntry returns TRUE for a duplicate even where the list drops it, so only the rows tell what
  // happened. Users and subnets keep duplicates; workstations and containers drop them, comparing
  // without regard to case.
  EXPECT_TRUE(dialog.AddEntry(RIGHTS_USERS, "bob"));
  EXPECT_TRUE(dialog.AddEntry(RIGHTS_SUBNETS, "10.0.1.0/24"));
  EXPECT_TRUE(dialog.AddEntry(RIGHTS_WORKSTATIONS, "ws-1"));
  EXPECT_TRUE(dialog.AddEntry(RIGHTS_ADOUS, "ldap://ou=sales,dc=example,dc=com"));
  EXPECT_TRUE(dialog.AddEntry(RIGHTS_WORKSTATIONS, "WS-2"));
  EXPECT_EQ("bob,bob", Rows(dialog, RIGHTS_USERS));
  EXPECT_EQ("10.0.1.0/24,10.0.1.0/24", Rows(dialog, RIGHTS_SUBNETS));
  EXPECT_EQ("LDAP://OU=Sales,DC=example,DC=com", Rows(dialog, RIGHTS_ADOUS));
  EXPECT_EQ("WS-1,WS-2", Rows(dialog, RIGHTS_WORKSTATIONS));
  // Editing a workstation to another entry's text is accepted.
  dialog.GetRows(RIGHTS_WORKSTATIONS).SelectAndFocusItem(1);
  EXPECT_TRUE(dialog.EditEntry(RIGHTS_WORKSTATIONS, "WS-1"));
  EXPECT_EQ("WS-1,WS-1", Rows(dialog, RIGHTS_WORKSTATIONS));
}

TEST_F(UserPrinterRightsTest, EntriesTheStoredListCannotHoldAreRefused) {
  // The stored form joins entries with '!', so an entry containing one would come back as several,
  // and an empty one has no text to store.
  for (const char* text : {"", "bob!alice", "!"}) {
    EXPECT_FALSE(dialog.AddEntry(RIGHTS_USERS, text)) << text;
    EXPECT_FALSE(dialog.AddEntry(RIGHTS_ADOUS, text)) << text;
  }
  dialog.GetRows(RIGHTS_USERS).SelectAndFocusItem(0);
  EXPECT_FALSE(dialog.EditEntry(RIGHTS_USERS, "a!b"));
  EXPECT_EQ("bob", Rows(dialog, RIGHTS_USERS));
}

TEST_F(UserPrinterRightsTest, EditAndDelNeedExactlyOneSelectedRow) {
  CListCells& users = dialog.GetRows(RIGHTS_USERS);
  dialog.AddEntry(RIGHTS_USERS, "carol");
  // Selecting a row does not refresh the buttons by itself, so UpdateButtons is called after each
  // change of selection. After OnInitDialog and AddEntry no row is selected.
  dialog.UpdateButtons();
  EXPECT_FALSE(dialog.IsEditEnabled(RIGHTS_USERS));
  users.SelectItem(1, TRUE);
  dialog.UpdateButtons();
  EXPECT_TRUE(dialog.IsEditEnabled(RIGHTS_USERS));
  EXPECT_FALSE(dialog.IsEditEnabled(RIGHTS_SUBNETS));
  // SelectItem adds to the selection: row 1 stays selected, which makes two rows and disables the
  // edit button.
  users.SelectItem(0, TRUE);
  dialog.UpdateButtons();
  EXPECT_FALSE(dialog.IsEditEnabled(RIGHTS_USERS));
  // Several selected: edit and delete act on the first.
  EXPECT_EQ("bob", dialog.GetSelectedEntry(RIGHTS_USERS));
  // Only "bob", the first of the two selected rows, goes. "carol" stays selected as the single
  // row, and DeleteEntry refreshes the buttons itself, as no UpdateButtons call follows.
  dialog.DeleteEntry(RIGHTS_USERS);
  EXPECT_EQ("carol", Rows(dialog, RIGHTS_USERS));
  EXPECT_TRUE(dialog.IsEditEnabled(RIGHTS_USERS));
}

TEST_F(UserPrinterRightsTest, OnlyOkWritesTheArrays) {
  dialog.GetRows(RIGHTS_SUBNETS).SelectAndFocusItem(0);
  dialog.DeleteEntry(RIGHTS_SUBNETS);
  dialog.AddEntry(RIGHTS_USERS, "carol");
  // Cancel: the arrays are as they were given.
  EXPECT_EQ("bob", Joined(dialog.GetArray(RIGHTS_USERS)));
  EXPECT_EQ("10.0.1.0/24", Joined(dialog.GetArray(RIGHTS_SUBNETS)));
  // Only here are the rows copied to the arrays: "carol" is added, and the subnets array becomes
  // empty because its only row was deleted.
  dialog.OnOK();
  EXPECT_EQ("bob,carol", Joined(dialog.GetArray(RIGHTS_USERS)));
  EXPECT_EQ(0, dialog.GetArray(RIGHTS_SUBNETS).GetSize());
  EXPECT_EQ("WS-1", Joined(dialog.GetArray(RIGHTS_WORKSTATIONS)));
}

TEST(UserPrinterRightsBrowseTest, RootComesFromTheDnsDomainAndPathsFromTheirDn) {
  {
    ScopedEnv domain("USERDNSDOMAIN", "A.B");
    // Each label of the domain name becomes a "dc=" part, so "A.B" gives "dc=A,dc=B". Without a
    // domain only the prefix is left.
    EXPECT_EQ("LDAP://dc=A,dc=B", CUserPrinterRights::GetBrowseRoot());
  }
  {
    ScopedEnv domain("USERDNSDOMAIN", nullptr);
    EXPECT_EQ("LDAP://dc=", CUserPrinterRights::GetBrowseRoot());
  }
  {
    ScopedEnv domain("USERDNSDOMAIN", std::string(300, 'x').c_str());
    EXPECT_EQ(259, CUserPrinterRights::GetBrowseRoot().GetLength());
  }
  // A path lies within a root when it ends with the root's parts, whatever their case, and a root
  // lies within itself.
  EXPECT_TRUE(CContainerBrowserDlg::IsWithin("LDAP://OU=A,OU=B,DC=x", "LDAP://ou=b,dc=X"));
  EXPECT_TRUE(CContainerBrowserDlg::IsWithin("LDAP://OU=B,DC=x", "LDAP://OU=B,DC=x"));
  // "OU=AB,DC=x" does end with the characters "B,DC=x", but the match must start at a whole part,
  // not in the middle of "OU=AB".
  EXPECT_FALSE(CContainerBrowserDlg::IsWithin("LDAP://OU=AB,DC=x", "LDAP://B,DC=x"));
  EXPECT_FALSE(CContainerBrowserDlg::IsWithin("LDAP://DC=x", "LDAP://OU=B,DC=x"));
}

}  // namespace

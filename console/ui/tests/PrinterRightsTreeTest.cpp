// The printer rights page's tree built from the spooler of a test root.
#include "console/ui/PrinterRightsTree.h"
#include "platform/tests/SpoolerFixture.h"
#include "productcommon/common/PortConfig.h"
#include "productcommon/common/PrinterConfig.h"

namespace {

// Builds the rights tree from a spooler holding three printers on Trovanel ports and one on a
// local port, then checks which printers are listed, their order and the layout of their children.
// Only P2 gets special rights, so P1 serves as the plain case to compare with. The formatting of a
// permission line is tested apart, on strings alone, without the fixture.
class PrinterRightsTreeTest : public SpoolerFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SpoolerFixture::SetUp());
    for (const char* name : {"P1", "P2", "P3"}) {
      CString port;
      ASSERT_TRUE(CPortConfig::AddPort(port, TROVANEL_MONITOR_NAME));
      AddTestPrinter(name, port.str());
    }
    // NUL is not a port of the Trovanel monitor, so Office should appear only when all printers
    // are asked for.
    AddLocalPort("NUL");
    AddTestPrinter("Office", "NUL");
    CStringArray users, subnets, none;
    users.Add("alice");
    subnets.Add("10.0.1.0/24");
    CString error;
    ASSERT_TRUE(CPrinterConfig::SetPrinterSpecialRights("P2", users, subnets, none, none, error));
  }
  static std::string Names(const std::vector<TRightsItem>& items) {
    std::string names;
    for (const TRightsItem& item : items) names += (names.empty() ? "" : ",") + item.text.str();
    return names;
  }
};

TEST_F(PrinterRightsTreeTest, PrintersInReverseOrderWithTheirRights) {
  // The indexes used further down rely on this order: 1 is P2 and 2 is P1.
  std::vector<TRightsItem> printers = CPrinterRightsTree::Build(FALSE, 9);
  ASSERT_EQ("P3,P2,P1", Names(printers));
  // All printers: the one on another monitor's port too.
  std::vector<TRightsItem> all = CPrinterRightsTree::Build(TRUE, 9);
  EXPECT_NE(std::string::npos, Names(all).find("Office"));
  EXPECT_EQ(4u, all.size());

  // P2: its permissions, the special user, and the subnets group with its one entry.
  const TRightsItem& p2 = printers[1];
  // At least one permission, then alice, then the subnets group. The number of permissions is not
  // fixed here, so the last two are reached from the end.
  ASSERT_GE(p2.children.size(), 3u);
  const TRightsItem& permission = p2.children[0];
  EXPECT_EQ(RIGHTS_IMAGE_ACCOUNT, permission.image);
  EXPECT_NE(-1, permission.text.Find(" ("));
  const TRightsItem& group = p2.children.back();
  EXPECT_EQ("Authorized subnets list", group.text);
  EXPECT_EQ(RIGHTS_IMAGE_SUBNET, group.image);
  ASSERT_EQ(1u, group.children.size());
  EXPECT_EQ("10.0.1.0/24", group.children[0].text);
  EXPECT_EQ("alice (Trovanel specific)", p2.children[p2.children.size() - 2].text);
  // P1 has no special rights: its permissions only.
  for (const TRightsItem& child : printers[2].children) {
    EXPECT_EQ(RIGHTS_IMAGE_ACCOUNT, child.image);
    EXPECT_EQ(-1, child.text.Find("Trovanel specific"));
  }
}

TEST(PrinterRightsTreeTextTest, PermissionLines) {
  EXPECT_EQ("HOST\\bob (Print)", CPrinterRightsTree::PermissionText("HOST\\bob!S-1-22-1-1000!Print!0x8"));
  // The name may itself contain the separator, so the fields have to be counted from the end:
  // without 0xF000C, Manage and S-1-1-0, odd!name is left.
  EXPECT_EQ("odd!name (Manage)", CPrinterRightsTree::PermissionText("odd!name!S-1-1-0!Manage!0xF000C"));
  // With two fields instead of four there is no access text to show, and the result is empty.
  EXPECT_EQ("", CPrinterRightsTree::PermissionText("bob!S-1-1-0"));
}

}  // namespace

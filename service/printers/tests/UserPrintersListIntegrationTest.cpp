// Command 38's list for a local account ("nobody") from two client addresses: rights from a printer's
// access list, from special-rights users lists with subnet and unit conditions (a private slapd), and
// conditions that do not parse, which grant nothing.
#include <gtest/gtest.h>

#include <vector>

#include "commonlibcpp/ads/tests/SlapdSupport.h"
#include "commonlibcpp/base/Printer.h"
#include "platform/tests/SpoolerFixture.h"
#include "productcommon/common/PrinterConfig.h"
#include "service/printers/UserPrintersList.h"

namespace {

// One slapd, started at the first call and shared by the tests of this process; each SetUp loads
// the entries again.
SlapdServer& Server() {
  static SlapdServer server;
  return server;
}

CStringArray List(std::initializer_list<const char*> items) {
  CStringArray list;
  for (const char* item : items) list.Add(item);
  return list;
}

class UserPrintersListIntegrationTest : public SpoolerFixture {
 protected:
  // Six printers are made unusable for everyone, then three get a right meant to hold. "Nobody's
  // not" gets none at all, and "Cut subnet" none until the second test sets one.
  void SetUp() override {
    SpoolerFixture::SetUp();
    ASSERT_TRUE(Server().Running()) << Server().Log();
    Server().Load(
        "dn: dc=example,dc=com\nobjectClass: dcObject\nobjectClass: organization\no: Example\ndc: example\n\n"
        "dn: ou=Sales,dc=example,dc=com\nobjectClass: organizationalUnit\nou: Sales\n\n"
        "dn: cn=nobody,ou=Sales,dc=example,dc=com\nobjectClass: user\ncn: nobody\nsAMAccountName: nobody\n"
        "objectCategory: person\n\n");
    AddLocalPort(m_out);
    for (const char* name : {"By access list", "By subnet", "By unit", "Other unit", "Cut subnet", "Nobody's not"}) {
      AddTestPrinter(name, m_out);
      CPrinter printer(name);
      ASSERT_TRUE(printer.OpenPrinter(static_cast<ACCESS_MASK>(PRINTER_ALL_ACCESS)));
      // S-1-1-0 is the Everyone group: rights left to it could list every printer, whatever the
      // conditions say.
      ASSERT_TRUE(printer.RevokeRightsOfSid("S-1-1-0"));
    }
    CPrinter granted("By access list");
    ASSERT_TRUE(granted.OpenPrinter(static_cast<ACCESS_MASK>(PRINTER_ALL_ACCESS)));
    ASSERT_TRUE(granted.GrantRights("nobody", PRINTER_ACCESS_USE));
    SetRights("By subnet", {"127.0.0.0/8"}, {});
    SetRights("By unit", {}, {"LDAP://OU=Sales,DC=example,DC=com"});
    // The directory loaded above has nobody under Sales and no unit Other, so this condition fails
    // from either address.
    SetRights("Other unit", {}, {"LDAP://OU=Other,DC=example,DC=com"});
  }

  // The user is always given as NOBODY, while the list is asked for nobody, so the match has to
  // ignore case. An empty list sets no condition of its kind. A failed ASSERT leaves this helper
  // only, and SetUp goes on.
  static void SetRights(const char* printer, std::initializer_list<const char*> subnets,
                        std::initializer_list<const char*> units) {
    CString error;
    ASSERT_TRUE(CPrinterConfig::SetPrinterSpecialRights(printer, List({"NOBODY"}), List(subnets), List(units),
                                                        CStringArray(), error))
        << error.GetString();
  }

  static std::vector<CString> Names(const char* clientAddress) {
    CString text;
    // A value that no expected list has as its size, so the check below shows that the call wrote
    // the count.
    UINT count = 99;
    EXPECT_TRUE(CUserPrintersList::GetUserPrintersList(1, "nobody", "", text, count, FALSE, clientAddress, "",
                                                       PRINTER_ENUM_LOCAL));
    CPrinterArray printers;
    CPrinterConfig::ParsePrintersList(printers, text);
    std::vector<CString> names;
    for (const TPrinter& printer : printers) names.push_back(printer.PrinterName);
    EXPECT_EQ(names.size(), count);
    return names;
  }

  std::string m_out = m_root / "out.prn";
};

TEST_F(UserPrintersListIntegrationTest, ListHoldsExactlyThePrintersBothSourcesAndTheirConditionsAllow) {
  // The vectors are compared with their order, so a printer out of place fails as well as a
  // missing or extra one.
  EXPECT_EQ((std::vector<CString>{"By access list", "By subnet", "By unit"}), Names("127.0.0.1"));
  EXPECT_EQ((std::vector<CString>{"By access list", "By unit"}), Names("10.9.9.9"));
}

TEST_F(UserPrintersListIntegrationTest, ASubnetItemThatDoesNotParseGrantsNothing) {
  // Read leniently, a bad or empty mask taken as 0 would match every client; 33 is past the 32
  // bits of an address.
  for (const char* item : {"10.1.2.0/x", "10.1.2.0/33", "10.1.2", "0.0.0.0/", "/0"}) {
    CString error;
    ASSERT_TRUE(CPrinterConfig::SetPrinterSpecialRights("Cut subnet", List({"nobody"}), List({item}), CStringArray(),
                                                        CStringArray(), error));
    std::vector<CString> names = Names("10.1.2.3");
    EXPECT_EQ(names.end(), std::find(names.begin(), names.end(), CString("Cut subnet"))) << item;
  }
}

TEST(MergeStringArrays, FirstListThenTheNewItemsOfTheSecondWithCase) {
  CStringArray merged;
  // "b" is new because case counts, "A" is held from the first list, and the second "C" meets the
  // one just added.
  CUserPrintersList::MergeStringArrays(List({"A", "B"}), List({"b", "A", "C", "C"}), merged);
  EXPECT_EQ((std::vector<CString>{"A", "B", "b", "C"}), std::vector<CString>(merged.begin(), merged.end()));
}

}  // namespace

// The organisational-unit test of the special printer rights against a private slapd: only users
// placed directly in a listed unit pass.
#include <gtest/gtest.h>

#include <string>

#include "commonlibcpp/ads/tests/SlapdSupport.h"
#include "platform/tests/SpoolerFixture.h"
#include "productcommon/common/PrinterConfig.h"
#include "productcommon/common/TrovanelCommon.h"

namespace {

// One server for the program: libldap reads its environment once per process.
SlapdServer& Server() {
  // Built on the first call and kept until the program ends, so a later test finds the same
  // running slapd.
  static SlapdServer server;
  return server;
}

class SpecialRightsIntegrationTest : public SpoolerFixture {
 protected:
  // Loads a directory with Ann directly in Sales and Bob one level lower in East, then gives the
  // printer a subnet list and a unit list together, so a caller has to satisfy both.
  void SetUp() override {
    SpoolerFixture::SetUp();
    // A fatal failure in SetUp makes the test body be skipped, so no check runs without a server.
    ASSERT_TRUE(Server().Running()) << Server().Log();
    Server().Load(
        "dn: dc=example,dc=com\nobjectClass: dcObject\nobjectClass: organization\no: Example\ndc: example\n\n"
        "dn: ou=Sales,dc=example,dc=com\nobjectClass: organizationalUnit\nou: Sales\n\n"
        "dn: ou=East,ou=Sales,dc=example,dc=com\nobjectClass: organizationalUnit\nou: East\n\n"
        "dn: cn=Ann,ou=Sales,dc=example,dc=com\nobjectClass: user\ncn: Ann\nsAMAccountName: ann\n"
        "userPrincipalName: ann@example.com\nobjectCategory: person\n\n"
        "dn: cn=Bob,ou=East,ou=Sales,dc=example,dc=com\nobjectClass: user\ncn: Bob\nsAMAccountName: bob\n"
        "objectCategory: person\n\n");
    AddLocalPort(m_out);
    AddTestPrinter("Sales", m_out);
    CStringArray units, none, subnets;
    // The directory has no such unit. It stands first so that Ann passes only if the check goes on
    // to the next entry after finding nothing.
    units.Add("LDAP://OU=Nowhere,DC=example,DC=com");
    units.Add("LDAP://OU=Sales,DC=example,DC=com");
    subnets.Add("10.0.0.0/8");
    CString error;
    ASSERT_TRUE(CPrinterConfig::SetPrinterSpecialRights("Sales", none, subnets, units, none, error));
  }

  std::string m_out = m_root / "out.prn";
};

TEST_F(SpecialRightsIntegrationTest, UsersDirectlyInAListedUnitPass) {
  EXPECT_TRUE(CTrovanelCommon::CheckPrinterSpecialRights("Sales", "10.2.3.4", "ann", ""));
  EXPECT_FALSE(CTrovanelCommon::CheckPrinterSpecialRights("Sales", "10.2.3.4", "bob", "")) << "nested unit";
  EXPECT_FALSE(CTrovanelCommon::CheckPrinterSpecialRights("Sales", "10.2.3.4", "eve", ""));
  // Unescaped, the bracket would close the filter's term and add one that matches every account
  // name.
  EXPECT_FALSE(CTrovanelCommon::CheckPrinterSpecialRights("Sales", "10.2.3.4", "ann)(sAMAccountName=*", ""))
      << "the name is escaped in the filter";
  EXPECT_FALSE(CTrovanelCommon::CheckPrinterSpecialRights("Sales", "11.0.0.1", "ann", "")) << "the subnet still counts";
}

}  // namespace

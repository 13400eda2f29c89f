// Special printer rights: subnet entries, the workstation list and a user's printers by the users
// list (the organisational-unit test runs against slapd in SpecialRightsIntegrationTest.cpp).
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/tests/SpoolerFixture.h"
#include "productcommon/common/PortConfig.h"
#include "productcommon/common/PrinterConfig.h"
#include "productcommon/common/TrovanelCommon.h"

namespace {

// Lets a test write its lists in place; List({}) is an empty list, which sets no restriction of
// that kind.
CStringArray List(std::vector<const char*> items) {
  CStringArray list;
  for (const char* item : items) list.Add(item);
  return list;
}

class SpecialRightsTest : public SpoolerFixture {
 protected:
  void SetUp() override {
    SpoolerFixture::SetUp();
    AddLocalPort(m_out);
  }

  // Adds a printer on the Local Port with the given lists and no units. A failed assertion here
  // leaves only this helper, not the test that called it.
  void Printer(const char* name, const CStringArray& users, const CStringArray& subnets,
               const CStringArray& stations = CStringArray()) {
    AddTestPrinter(name, m_out);
    CString error;
    ASSERT_TRUE(CPrinterConfig::SetPrinterSpecialRights(name, users, subnets, CStringArray(), stations, error));
  }

  // The base class is constructed before this member, so m_root is ready when the path is formed.
  std::string m_out = m_root / "out.prn";
};

DWORD Ip(const char* text) {
  in_addr address{};
  inet_pton(AF_INET, text, &address);
  return ntohl(address.s_addr);
}

TEST(SubnetEntries, ParseAndMatch) {
  struct Case {
    const char* entry;
    bool parses;
    const char* inside;
    const char* outside;
  } cases[] = {
      {"10.0.0.0/8", true, "10.1.2.3", "11.0.0.1"},
      {"192.168.1.0/255.255.255.0", true, "192.168.1.77", "192.168.2.1"},
      {"0.0.0.0/0", true, "203.0.113.9", nullptr},
      {"172.16.5.4", true, "172.16.5.4", "172.16.5.5"},
      {"172.16.5.4/", true, "172.16.5.4", "172.16.5.5"},
      {"10.1.2.0/24/extra", true, "10.1.2.200", "10.1.3.1"},
      {"10.1.2.0/x", false, nullptr, nullptr},  // read as 0 it would match every address
      {"10.1.2.0/+8", false, nullptr, nullptr},
      {"10.1.2.0/33", false, nullptr, nullptr},
      {"10.1.2.0/8x", false, nullptr, nullptr},
      {"10.1.2/8", false, nullptr, nullptr},
      {"10.1.2.0/255.0", false, nullptr, nullptr},
      {"", false, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    DWORD subnet = 0, mask = 0;
    // Fatal, because the matches below mean nothing once the parse result is wrong.
    ASSERT_EQ(c.parses, CTrovanelCommon::ParseSubnet(c.entry, subnet, mask) == TRUE) << c.entry;
    if (c.inside) {
      EXPECT_TRUE(CTrovanelCommon::IsInSubnet(Ip(c.inside), subnet, mask)) << c.entry << " " << c.inside;
    }
    // The /0 row has no outside address, since a mask of 0 matches them all.
    if (c.outside) {
      EXPECT_FALSE(CTrovanelCommon::IsInSubnet(Ip(c.outside), subnet, mask)) << c.entry << " " << c.outside;
    }
  }
  // /8 sets the top eight bits, 0xFF000000, and the 10 goes to the top byte, 0x0A000000, which
  // pins the byte order of both results.
  DWORD address = 0, mask = 0;
  ASSERT_TRUE(CTrovanelCommon::ParseSubnet("10.0.0.0/8", address, mask));
  EXPECT_EQ(0x0A000000u, address);
  EXPECT_EQ(0xFF000000u, mask);
}

TEST_F(SpecialRightsTest, SubnetAndWorkstationListsDecide) {
  // With no list at all the printer is open, even to a caller with neither address nor device.
  Printer("Open", List({}), List({}));
  Printer("Nets", List({}), List({"10.1.2.0/x", "10.0.0.0/8", "192.168.1.0/255.255.255.0"}));
  // The list counts as set although nothing in it parses, so this printer stays closed instead of
  // becoming open like the first.
  Printer("Broken", List({}), List({"10.1.2.0/x"}));
  // Device names match without regard to case (pc-ann finds PC-Ann), and an empty device is
  // refused once there is a list.
  Printer("Stations", List({}), List({}), List({"PC-Ann", "PC-Bob"}));
  struct Case {
    const char* printer;
    const char* address;
    const char* device;
    bool passes;
  } cases[] = {
      {"Open", "", "", true},
      {"Nets", "10.1.2.3", "", true},
      {"Nets", "11.0.0.1", "", false},
      {"Nets", "192.168.1.77", "", true},
      {"Nets", "", "", false},
      {"Nets", "not an address", "", false},
      {"Broken", "10.1.2.3", "", false},  // an entry that does not parse grants nothing
      {"Stations", "", "pc-ann", true},
      {"Stations", "", "PC-Eve", false},
      {"Stations", "", "", false},
      {"Missing", "10.1.2.3", "PC-Ann", false},
  };
  for (const Case& c : cases) {
    // The user is ann throughout and has no effect, as none of these printers has a users list or
    // units.
    EXPECT_EQ(c.passes, CTrovanelCommon::CheckPrinterSpecialRights(c.printer, c.address, "ann", c.device) == TRUE)
        << c.printer << " " << c.address << " " << c.device;
  }
}

TEST_F(SpecialRightsTest, AUsersPrintersComeFromTheUsersLists) {
  // Both entries name the same account but for case, so this printer is reported twice.
  Printer("First", List({"DOM\\ann", "dom\\ANN"}), List({}));
  Printer("Second", List({"DOM\\bob"}), List({}));
  Printer("Third", List({"DOM\\ann"}), List({}));
  CStringArray printers;
  // The call has to empty the array first: if this entry were kept, the size would be 4 and not 3.
  printers.Add("stale");
  ASSERT_TRUE(CTrovanelCommon::GetPrintersWithSpecialRightsForUser("Dom\\Ann", nullptr, printers));
  ASSERT_EQ(3, printers.GetSize()) << "once per entry that names the account";
  EXPECT_EQ("First", printers[0]);
  EXPECT_EQ("First", printers[1]);
  EXPECT_EQ("Third", printers[2]);
  // With a monitor name only printers on that monitor's ports count. These print to a Local Port,
  // so the three earlier results must be gone too.
  ASSERT_TRUE(CTrovanelCommon::GetPrintersWithSpecialRightsForUser("DOM\\ann", TROVANEL_MONITOR_NAME, printers));
  EXPECT_EQ(0, printers.GetSize()) << "none prints to a port of the product's monitor";
}

}  // namespace

/*
 * Checks which printers GetPrintersForAccount lists for an account, with and without a monitor
 * name as a filter. Rights are first taken from Everyone on chosen printers and then given to one
 * account on a single printer, so the expected lists follow from the access rights and the port of
 * each printer. Messages reach the test through a callback that appends them to a vector passed as
 * user data.
 */
#include <gtest/gtest.h>

#include <vector>

#include "commonlibcpp/base/Printer.h"
#include "platform/Accounts.h"
#include "platform/tests/SpoolerFixture.h"
#include "productcommon/common/PrintersForAccount.h"

namespace {

class PrintersForAccountTest : public SpoolerFixture {
 protected:
  void SetUp() override {
    SpoolerFixture::SetUp();
    AddLocalPort(m_out);
    AddTestPrinter("P", m_out);
  }

  std::string m_out = m_root / "out.prn";
};

// The user data must point to a vector of CString, as the cast does not check it.
void Collect(const char* text, LPVOID userData) { static_cast<std::vector<CString>*>(userData)->push_back(text); }

TEST_F(PrintersForAccountTest, PrintersForAccountAreThoseGrantedToIt) {
  ASSERT_TRUE(AddPort(nullptr, nullptr, const_cast<LPTSTR>("Trovanel Monitor")));
  AddTestPrinter("Everyone May Print", m_out);
  AddTestPrinter("Session Printer", "TRVNL1:");
  AddTestPrinter("Other Session Printer", "TRVNL1:");
  // S-1-1-0 is the SID of Everyone. Without it these printers are closed to ordinary accounts,
  // which leaves "Everyone May Print" as the one open to all.
  for (const char* name : {"P", "Session Printer", "Other Session Printer"}) {
    CPrinter printer(name);
    ASSERT_TRUE(printer.OpenPrinter(static_cast<ACCESS_MASK>(PRINTER_ALL_ACCESS)));
    ASSERT_TRUE(printer.RevokeRightsOfSid("S-1-1-0"));
  }
  CPrinter granted("Session Printer");
  ASSERT_TRUE(granted.OpenPrinter(static_cast<ACCESS_MASK>(PRINTER_ALL_ACCESS)));
  ASSERT_TRUE(granted.GrantRights("nobody", PRINTER_ACCESS_USE));

  struct Case {
    const char* monitor;
    std::vector<CString> printers;
  };
  // A null monitor name means no filter. "Other Session Printer" is in none of the lists: its port
  // fits the second case, but the account has no right to it.
  const Case cases[] = {{nullptr, {"Everyone May Print", "Session Printer"}},
                        {"Trovanel Monitor", {"Session Printer"}},
                        {"Local Port", {"Everyone May Print"}}};
  for (const Case& c : cases) {
    CStringArray printers;
    std::vector<CString> progress, errors;
    // Both callbacks get the same user data, so an error text would land in progress as well.
    ASSERT_TRUE(GetPrintersForAccount("nobody", c.monitor, printers, Collect, Collect, &progress, PRINTER_ENUM_LOCAL));
    EXPECT_EQ(std::vector<CString>(printers.begin(), printers.end()), c.printers) << (c.monitor ? c.monitor : "all");
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress[0], "Enumerate printers for nobody...");
    // The SID ends in 65534, the numeric user id of the account.
    EXPECT_EQ(progress[1],
              "OriginalAccount:nobody SID:S-1-22-1-65534 LookupAccount:" + GetLocalDomainName() + "\\nobody");
  }
  CStringArray printers;
  std::vector<CString> errors;
  EXPECT_FALSE(
      GetPrintersForAccount("no-such-account-here", nullptr, printers, nullptr, Collect, &errors, PRINTER_ENUM_LOCAL));
  ASSERT_EQ(errors.size(), 1u);
  // The first 18 characters are the name of the failed step and a space; the rest of the message
  // is left open.
  EXPECT_EQ(errors[0].Left(18), "GetSidFromAccount ");
}

}  // namespace

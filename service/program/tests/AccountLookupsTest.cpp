#include "service/program/AccountLookups.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Each uid is looked up once within the lifetime, again after it, and after a clear (a settings reload).
TEST(AccountLookupsTest, AnswersAreKeptPerUidForTheirLifetimeOnly) {
  std::vector<uid_t> asked;
  BOOL admin = TRUE;
  CAccountLookups accounts([&](uid_t uid) {
    asked.push_back(uid);
    return PeerAccount{FormatString("user%u", static_cast<unsigned>(uid)), admin};
  });
  const ULONGLONG t0 = 100000;
  EXPECT_EQ(accounts.Find(1000, t0).name, CString("user1000"));
  EXPECT_EQ(accounts.Find(1001, t0).name, CString("user1001"));
  admin = FALSE;  // a group change: not seen while the entry lives
  EXPECT_TRUE(accounts.Find(1000, t0 + CAccountLookups::kLifetimeMs - 1).administrator);
  EXPECT_EQ(asked, (std::vector<uid_t>{1000, 1001}));
  EXPECT_FALSE(accounts.Find(1000, t0 + CAccountLookups::kLifetimeMs).administrator);
  accounts.Clear();
  accounts.Find(1001, t0 + 1);
  EXPECT_EQ(asked, (std::vector<uid_t>{1000, 1001, 1000, 1001}));
}

}  // namespace

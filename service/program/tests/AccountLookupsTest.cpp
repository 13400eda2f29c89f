#include "service/program/AccountLookups.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// Each uid is looked up once within the lifetime, again after it, after a clear (a settings reload),
// and at once after the account files changed.
TEST(AccountLookupsTest, AnswersAreKeptPerUidUntilTheirLifetimeOrTheAccountFilesEnd) {
  std::vector<uid_t> asked;
  BOOL admin = TRUE;
  std::string files = "first";
  CAccountLookups accounts(
      [&](uid_t uid) {
        asked.push_back(uid);
        return PeerAccount{FormatString("user%u", static_cast<unsigned>(uid)), admin};
      },
      [&] { return files; });
  const ULONGLONG t0 = 100000;
  EXPECT_EQ(accounts.Find(1000, t0).name, CString("user1000"));
  EXPECT_EQ(accounts.Find(1001, t0).name, CString("user1001"));
  admin = FALSE;  // a change another account source made: not seen while the entry lives
  EXPECT_TRUE(accounts.Find(1000, t0 + CAccountLookups::kLifetimeMs - 1).administrator);
  EXPECT_EQ(asked, (std::vector<uid_t>{1000, 1001}));
  EXPECT_FALSE(accounts.Find(1000, t0 + CAccountLookups::kLifetimeMs).administrator);
  accounts.Clear();
  accounts.Find(1001, t0 + 1);
  EXPECT_EQ(asked, (std::vector<uid_t>{1000, 1001, 1000, 1001}));
  // The group file rewritten: the standing kept a moment ago is asked again.
  admin = TRUE;
  files = "second";
  EXPECT_TRUE(accounts.Find(1001, t0 + 2).administrator);
  EXPECT_EQ(asked.size(), 5u);
}

// The stamp of the account files changes with a file rewritten in place or replaced (as the account
// tools do), and not otherwise.
TEST(AccountLookupsTest, TheFilesStampFollowsTheirChanges) {
  std::filesystem::path folder = std::filesystem::temp_directory_path() / ("lookups-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::string group = folder / "group", passwd = folder / "passwd";
  std::ofstream(group) << "trovanel-admin:x:990:alice\n";
  std::ofstream(passwd) << "alice:x:1000:1000::/home/alice:/bin/sh\n";
  std::string before = CAccountLookups::FilesStamp({passwd, group});
  EXPECT_EQ(CAccountLookups::FilesStamp({passwd, group}), before);
  std::ofstream(folder / "group.new") << "trovanel-admin:x:990:\n";
  std::filesystem::rename(folder / "group.new", group);
  std::string replaced = CAccountLookups::FilesStamp({passwd, group});
  EXPECT_NE(replaced, before);
  std::ofstream(group) << "trovanel-admin:x:990:bob\n";
  EXPECT_NE(CAccountLookups::FilesStamp({passwd, group}), replaced);
  std::filesystem::remove(passwd);
  EXPECT_NE(CAccountLookups::FilesStamp({passwd, group}), replaced);
  std::filesystem::remove_all(folder);
}

}  // namespace

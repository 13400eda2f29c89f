#include "commonlibcpp/base/ProtectedPath.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/tests/OtherAccount.h"
#include "platform/tests/TempRoot.h"

namespace fs = std::filesystem;

// Where a path leads is protected when no other account may change a name on its way, a link's included:
// the path itself may be anyone's, but in a folder others may write (sticky) only root's or the caller's
// name stays put.
TEST(ProtectedPath, APlaceIsProtectedWhenNoOtherAccountMayChangeTheFoldersLeadingToIt) {
  if (geteuid() != 0) GTEST_SKIP() << "another account's folders are made by root only";
  TempRoot temp;
  const std::string base = temp.Path();
  ASSERT_EQ(chmod(base.c_str(), 0755), 0);
  auto folder = [&](const std::string& name, uid_t owner, mode_t mode) {
    std::string path = base + "/" + name;
    fs::create_directories(path);
    EXPECT_EQ(chown(path.c_str(), owner, owner), 0);
    EXPECT_EQ(chmod(path.c_str(), mode), 0);
    return path;
  };
  folder("own/root", 0, 0755);
  folder("own/nobodys", kNobody, 0755);
  folder("nobody", kNobody, 0755);
  folder("nobody/root", 0, 0755);
  folder("sticky", 0, 01777);
  folder("sticky/root", 0, 0755);
  folder("sticky/nobodys", kNobody, 0755);
  fs::create_symlink(base + "/nobody/root", base + "/own/to-nobodys");
  fs::create_symlink(base + "/own/root", base + "/own/to-root");
  fs::create_symlink("../own/root", base + "/nobody/to-own");
  const struct {
    const char* path;
    bool protectedPlace;
    const char* resolved;     // "" for the path itself
    const char* unprotected;  // the folder others may change
  } cases[] = {
      {"own/root", true, "", ""},
      {"own/nobodys", true, "", ""},
      {"nobody/root", false, "", "nobody"},
      {"own/to-nobodys", false, "", "nobody"},
      {"own/to-root", true, "own/root", ""},
      {"nobody/to-own", false, "", "nobody"},  // where it leads is protected, but nobody chose it
      {"sticky/root", true, "", ""},
      {"sticky/nobodys", false, "", "sticky"},
      {"own/missing", false, "", ""},
      {"own/../own/root", true, "own/root", ""},
  };
  for (const auto& c : cases) {
    CString resolved, unprotected, reason;
    std::string path = base + "/" + c.path;
    EXPECT_EQ(bool(CProtectedPath::IsProtectedPlace(path.c_str(), resolved, unprotected, reason)), c.protectedPlace)
        << c.path << ": " << reason.GetString();
    if (c.protectedPlace) {
      EXPECT_EQ(resolved, (*c.resolved ? base + "/" + c.resolved : path).c_str()) << c.path;
    }
    EXPECT_EQ(unprotected, (*c.unprotected ? base + "/" + c.unprotected : std::string()).c_str()) << c.path;
  }
  CString resolved, unprotected, reason;
  EXPECT_TRUE(CProtectedPath::IsProtectedPlace("/", resolved, unprotected, reason)) << reason.GetString();
  EXPECT_EQ(resolved, "/");
}

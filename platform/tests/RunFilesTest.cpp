// Root starting the service of a root that another account (nobody) owns: that account may have made any
// name there a link, at the folders on the way, at the run files' names and at the names of the new files
// root writes them through. Root writes none of its files through them, and only into a folder of its
// own or of the root's owner.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/Module.h"
#include "platform/ServiceControl.h"
#include "platform/Systemctl.h"
#include "platform/WinError.h"
#include "platform/tests/OtherAccount.h"
#include "platform/tests/TempRoot.h"

namespace {

const char kName[] = "TrovanelSvc";
const char kSecret[] = "the outside file's own text\n";

class RunFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "plays root against another account";
    SC_HANDLE manager = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = CreateService(manager, kName, kName, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                      SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, "/bin/true", nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
    ASSERT_NE(service, nullptr);
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    // Root's folder outside the root, with a file of root's alone.
    char outside[] = "/tmp/trovanel-outside-XXXXXX";
    ASSERT_NE(mkdtemp(outside), nullptr);
    m_outside = outside;
    std::ofstream(Secret()) << kSecret;
    ASSERT_EQ(chmod(Secret().c_str(), 0600), 0);
    ASSERT_EQ(chown(m_root.Path().c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chmod(m_root.Path().c_str(), 0755), 0);
  }
  void TearDown() override {
    if (!m_outside.empty()) std::filesystem::remove_all(m_outside);
  }

  std::string Secret() const { return m_outside + "/secret"; }
  std::string RunFolder() const { return m_root / "run/trovanel"; }

  // StartService in a child of root's, once the root's owner has done its part (given the child's pid);
  // 0 when the start succeeded, else its error number + 1 (1 when the owner's part failed).
  int StartAfter(const std::function<bool(pid_t)>& owners) {
    int go[2];
    if (pipe(go) != 0) return -1;
    pid_t starter = fork();
    if (starter == 0) {
      close(go[1]);
      char ready = 0;
      if (read(go[0], &ready, 1) != 1 || !ready) _exit(1);
      SC_HANDLE manager = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
      SC_HANDLE service = OpenService(manager, kName, SERVICE_ALL_ACCESS);
      _exit(StartService(service, 0, nullptr) ? 0 : static_cast<int>(GetLastError() % 250 + 1));
    }
    close(go[0]);
    char ready = InChild([&] { return BecomeNobody() && owners(starter) ? 0 : 1; }) == 0 ? 1 : 0;
    (void)!write(go[1], &ready, 1);
    close(go[1]);
    int status = 0;
    waitpid(starter, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  TempRoot m_root;
  std::string m_outside;
};

bool Link(const std::string& target, const std::string& at) { return symlink(target.c_str(), at.c_str()) == 0; }

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The owner's run folder, with its links to root's file at each run file's name and at the names of the
// next 200 new files that the starter's process would write them through. Root's start writes into the
// folder (the root owner's) through none of them, and the new files left at names of the starter, once
// it has ended, go with the next write of each file.
TEST_F(RunFilesTest, RootsStartWritesThroughNoLinkOfTheRootsOwner) {
  std::string folder = RunFolder(), secret = Secret();
  int started = StartAfter([&](pid_t starter) {
    bool planted = std::filesystem::create_directories(folder);
    for (const char* suffix : {".status", ".process", ".pid"}) {
      std::string file = folder + "/" + kName + suffix;
      planted = planted && Link(secret, file);
      for (int n = 0; n < 200; ++n) {
        planted = planted && Link(secret, file + ".new." + std::to_string(starter) + "." + std::to_string(n));
      }
    }
    return planted;
  });
  EXPECT_EQ(started, 0);
  EXPECT_EQ(ReadFileBytes(secret), kSecret) << "root wrote through a link of the root's owner";
  for (const char* suffix : {".status", ".process", ".pid"}) {
    struct stat info{};
    std::string file = folder + "/" + kName + suffix;
    EXPECT_TRUE(lstat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == 0) << file;
  }
  for (const char* suffix : {".status", ".process", ".pid"}) {
    ASSERT_TRUE(WriteTextFile((folder + "/" + kName + suffix).c_str(), "4242\n"));
  }
  EXPECT_EQ(Names(folder), (std::vector<std::string>{"TrovanelSvc.pid", "TrovanelSvc.process", "TrovanelSvc.status"}));
}

// A link on the way to the run folder leads root's start nowhere, and a folder of a third account (which
// the root's owner may have put there) gets none of root's files: the start is refused, and the refusal
// names the folder and why. The root's owner, writing in its own root, follows its own links as before.
TEST_F(RunFilesTest, RootsStartRefusesALinkOnTheWayOrAThirdAccountsFolder) {
  std::string root = m_root.Path(), outside = m_outside, folder = RunFolder();
  struct Case {
    const char* what;
    std::function<bool()> owners;  // done by the root's owner
    std::string refusal;
  } cases[] = {
      {"run a link", [&] { return Link(outside, root + "/run"); },
       "'" + root + "/run' on its way is a link"},
      {"run/trovanel a link",
       [&] { return std::filesystem::create_directory(root + "/run") && Link(outside, folder); },
       "'" + folder + "' on its way is a link"},
      {"run/trovanel a third account's", nullptr, "it is daemon's, not root's or the root owner's"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(root + "/run");
    if (c.owners) {
      ASSERT_EQ(InChild([&] { return BecomeNobody() && c.owners() ? 0 : 1; }), 0);
    } else {
      ASSERT_TRUE(std::filesystem::create_directories(folder));
      ASSERT_EQ(chown(folder.c_str(), kDaemon, kDaemon), 0);
    }
    EXPECT_EQ(StartAfter([](pid_t) { return true; }), ERROR_ACCESS_DENIED % 250 + 1);
    EXPECT_EQ(Names(outside), std::vector<std::string>{"secret"});
    if (!c.owners) {
      EXPECT_TRUE(Names(folder).empty());
    }
    EXPECT_EQ(std::string(GetServiceFilesRefusalText().GetString()),
              "root writes no file into '" + folder + "': " + c.refusal);
  }
  // The owner's own write through its own link, as before.
  std::filesystem::remove_all(root + "/run");
  ASSERT_EQ(chown(outside.c_str(), kNobody, kNobody), 0);
  EXPECT_EQ(InChild([&] {
              return BecomeNobody() && Link(outside, root + "/run") &&
                             WriteTextFile(TrovanelRootPath("run/TrovanelSvc.pid"), "4242\n")
                         ? 0
                         : 1;
            }),
            0);
  EXPECT_EQ(ReadFileBytes(outside + "/TrovanelSvc.pid"), "4242\n");
}

}  // namespace

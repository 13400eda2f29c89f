// Deliveries into files against another account (nobody, through setpriv) that may write a port's
// folder: whatever it puts there, root's job never leaves the folder, never goes through a link, and
// lands in that account's folder with that account's rights only (Local Port), or not at all when the
// folder must be root's (the Trovanel Monitor's job folders, in the spool folder open to all).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/tests/OtherAccount.h"
#include "platform/tests/SpoolerFixture.h"

namespace {

class PortFolderTest : public SpoolerFixture {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to play another account";
    SpoolerFixture::SetUp();
    ASSERT_EQ(chmod(m_root.Path().c_str(), 0711), 0);  // nobody reaches its folders below, lists nothing
    MakeFolder(m_rootOnly, 0, 0700);
    MakeFolder(m_rootOnly + "/b", 0, 0700);
    std::ofstream(m_secret) << "root's secret";
    ASSERT_EQ(chmod(m_secret.c_str(), 0600), 0);
  }

  static void MakeFolder(const std::string& path, uid_t owner, mode_t mode) {
    std::filesystem::create_directories(path);
    ASSERT_EQ(chown(path.c_str(), owner, owner), 0) << path;
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
  }

  // A shell command as nobody.
  static void AsNobody(const std::string& command) {
    ASSERT_EQ(RunToEnd({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "sh", "-c", command}), 0)
        << command;
  }

  static DWORD AddPortStatus(const std::string& path) { return Xcv("XcvMonitor Local Port", "AddPort", Wide(path)); }

  static void ExpectFile(const std::string& path, uid_t owner, mode_t mode, const std::string& bytes) {
    struct stat st{};
    ASSERT_EQ(lstat(path.c_str(), &st), 0) << path;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << path;
    EXPECT_EQ(st.st_uid, owner) << path;
    EXPECT_EQ(st.st_mode & 07777, mode) << path;
    EXPECT_EQ(ReadFileBytes(path), bytes) << path;
  }

  std::string m_rootOnly = m_root / "root-only";
  std::string m_secret = m_root / "root-only/secret";
};

// What root's AddPort takes: a folder that one account may change is that account's (written with its
// rights); one that several may change, or a link on the way or at the port, is refused.
TEST_F(PortFolderTest, AddPortRefusesFoldersSeveralAccountsMayChangeAndLinks) {
  MakeFolder(m_root / "nobody", kNobody, 0755);
  MakeFolder(m_root / "nobody/sub", kNobody, 0700);
  MakeFolder(m_root / "world", 0, 0777);
  MakeFolder(m_root / "world/root-sub", 0, 0755);
  MakeFolder(m_root / "group", 0, 0770);
  MakeFolder(m_root / "sticky", 0, 01777);
  MakeFolder(m_root / "sticky/root-sub", 0, 0755);
  MakeFolder(m_root / "nobody/other", kNobody - 1, 0755);
  AsNobody("ln -s " + m_rootOnly + " " + m_root / "nobody/link && ln -s " + m_secret + " " + m_root / "nobody/port.prn");
  struct Case {
    std::string path;
    DWORD status;
  };
  const Case cases[] = {
      {m_root / "nobody/out.prn", ERROR_SUCCESS},             // an account's own folder
      {m_root / "nobody/sub/out.prn", ERROR_SUCCESS},
      {m_root / "sticky/root-sub/out.prn", ERROR_SUCCESS},    // others cannot replace root's folder in /tmp
      {m_root / "missing/out.prn", ERROR_SUCCESS},            // checked when a job comes
      {m_root / "nobody/link/out.prn", ERROR_ACCESS_DENIED},  // a link at the folder
      {m_root / "nobody/link/b/out.prn", ERROR_ACCESS_DENIED},
      {m_root / "nobody/port.prn", ERROR_ACCESS_DENIED},      // a link at the port
      {m_root / "world/out.prn", ERROR_ACCESS_DENIED},
      {m_root / "world/root-sub/out.prn", ERROR_ACCESS_DENIED},
      {m_root / "group/out.prn", ERROR_ACCESS_DENIED},
      {m_root / "sticky/out.prn", ERROR_ACCESS_DENIED},      // anyone may put the port's name there
      {m_root / "nobody/other/out.prn", ERROR_ACCESS_DENIED},  // two accounts on the way
      {m_root / "nobody/../root-only/out.prn", ERROR_INVALID_NAME},
      {m_root / "nobody/", ERROR_INVALID_NAME},
  };
  for (const Case& c : cases) EXPECT_EQ(AddPortStatus(c.path), c.status) << c.path;
  EXPECT_EQ(PathsBelow(m_rootOnly), (std::vector<std::string>{"b", "secret"}));
}

// Ports in a folder of nobody's, added while nothing was wrong; then nobody (or a mistake of root's) changes
// the folder before the job comes. Each job fails; root's folder and file stay as they were.
TEST_F(PortFolderTest, NoDeliveryLeavesTheFolderOrFollowsALink) {
  struct Case {
    const char* port;    // below the folder
    std::string attack;  // a shell command in the folder
    bool byNobody;
  };
  const Case cases[] = {
      {"out.prn", "ln -s " + m_secret + " out.prn", true},                 // a link to root's 0600 file
      {"out.prn", "ln -s " + m_rootOnly + "/cron out.prn", true},          // root made to create a file
      {"sub/out.prn", "mv sub sub.old && ln -s " + m_rootOnly + " sub", true},  // the folder swapped for a link
      {"a/b/out.prn", "mv a a.old && ln -s " + m_rootOnly + " a", true},        // a folder above it
      {"out.prn", "ln " + m_secret + " out.prn", false},  // a second name of root's file (nobody may not make it)
      {"out.prn", "chmod 0777 .", false},                 // the folder opened to all after AddPort
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attack);
    std::string folder = m_root / ("nobody" + std::to_string(++n)), printer = "P" + std::to_string(n);
    MakeFolder(folder, kNobody, 0755);
    MakeFolder(folder + "/sub", kNobody, 0755);
    MakeFolder(folder + "/a/b", kNobody, 0755);
    MakeFolder(folder + "/a", kNobody, 0755);
    std::string port = folder + "/" + c.port;
    AddLocalPort(port);
    AddTestPrinter(printer, port);
    if (c.byNobody) {
      AsNobody("cd " + folder + " && " + c.attack);
    } else {
      ASSERT_EQ(RunToEnd({"sh", "-c", "cd " + folder + " && " + c.attack}), 0);
    }
    EXPECT_EQ(PrintRaw(printer, "* * * * * root sh -c 'id > /tmp/owned'\n"), "EndDocPrinter");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(PathsBelow(m_rootOnly), (std::vector<std::string>{"b", "secret"}));
    ExpectFile(m_secret, 0, 0600, "root's secret");
  }
}

// A port in a folder only nobody may write gets its jobs with nobody's rights: a new file is nobody's, a
// file of nobody's keeps its owner and mode, a file of root's there is not written. In root's own folder
// the job is written as before.
TEST_F(PortFolderTest, AnAccountsFolderIsWrittenWithItsRights) {
  MakeFolder(m_root / "nobody", kNobody, 0700);
  MakeFolder(m_root / "mine", 0, 0700);
  auto plant = [](const std::string& path, uid_t owner, mode_t mode) {
    std::ofstream(path) << "before";
    ASSERT_EQ(chown(path.c_str(), owner, owner), 0);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
  };
  plant(m_root / "nobody/kept.prn", kNobody, 0640);
  plant(m_root / "nobody/roots.prn", 0, 0600);
  mode_t mask = umask(0);
  umask(mask);
  struct Case {
    std::string port;
    bool printed;
    uid_t owner;
    mode_t mode;
  };
  const Case cases[] = {
      {m_root / "nobody/new.prn", true, kNobody, 0600 & ~mask},
      {m_root / "nobody/kept.prn", true, kNobody, 0640},
      {m_root / "nobody/roots.prn", false, 0, 0600},
      {m_root / "mine/new.prn", true, 0, 0600 & ~mask},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    std::string printer = "P" + std::to_string(++n);
    AddLocalPort(c.port);
    AddTestPrinter(printer, c.port);
    EXPECT_EQ(PrintRaw(printer, "job " + printer), c.printed ? "" : "EndDocPrinter");
    ExpectFile(c.port, c.owner, c.mode, c.printed ? "job " + printer : "before");
  }
  EXPECT_EQ(PathsBelow(m_root / "nobody"), (std::vector<std::string>{"kept.prn", "new.prn", "roots.prn"}))
      << "no staged file left";
}

// What nobody puts at a port's name in its folder in place of a file: a FIFO (an open() for writing waits
// for a reader without end), a socket, a link to its FIFO. Each job fails at once with its reason and
// nothing is left beside them; a device port and a port of root's folder print as before.
TEST_F(PortFolderTest, APortThatIsNoFileOrDeviceFailsItsJobAtOnce) {
  std::string folder = m_root / "nobody";
  MakeFolder(folder, kNobody, 0755);
  const std::string ports[] = {"fifo.prn", "link.prn", "socket.prn"};
  for (const std::string& port : ports) {
    AddLocalPort(folder + "/" + port);
    AddTestPrinter(port, folder + "/" + port);
  }
  AsNobody("cd " + folder + " && mkfifo fifo.prn && ln -s fifo.prn link.prn && "
           "python3 -c \"import socket; socket.socket(socket.AF_UNIX).bind('socket.prn')\"");
  for (const std::string& port : ports) {
    EXPECT_EQ(PrintRaw(port, "a job"), "EndDocPrinter") << port;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << port;
  }
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"fifo.prn", "link.prn", "socket.prn"}));
  MakeFolder(m_root / "mine", 0, 0700);
  AddLocalPort(m_root / "mine/out.prn");
  AddTestPrinter("Mine", m_root / "mine/out.prn");
  AddLocalPort("/dev/null");
  AddTestPrinter("Null", "/dev/null");
  EXPECT_EQ(PrintRaw("Mine", "root's job"), "");
  EXPECT_EQ(ReadFileBytes(m_root / "mine/out.prn"), "root's job");
  EXPECT_EQ(PrintRaw("Null", SomeBytes(300000)), "");
}

// The spool folder is open to all (sticky): an account may make the monitor's folder, or a port's, first.
TEST_F(PortFolderTest, TrovanelMonitorJobsGoOnlyIntoFoldersOfRoots) {
  ASSERT_TRUE(AddPort(nullptr, nullptr, const_cast<LPTSTR>("Trovanel Monitor")));
  AddTestPrinter("T", "TRVNL1:");
  AddLocalPort("NUL");
  AddTestPrinter("Nowhere", "NUL");
  ASSERT_EQ(PrintRaw("Nowhere", "makes the spool folder"), "");
  std::string monitor = m_root / "var/spool/trovanel/monitor";
  const std::string attacks[] = {
      "mkdir " + monitor + " && ln -s " + m_rootOnly + " " + monitor + "/TRVNL1:",
      "ln -s " + m_rootOnly + " " + monitor,
      "mkdir " + monitor,  // its own folder: every account's jobs would be its to read
  };
  for (const std::string& attack : attacks) {
    SCOPED_TRACE(attack);
    std::filesystem::remove_all(monitor);
    AsNobody(attack);
    EXPECT_EQ(PrintRaw("T", "a job"), "EndDocPrinter");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(PathsBelow(m_rootOnly), (std::vector<std::string>{"b", "secret"}));
  }
  std::filesystem::remove_all(monitor);
  EXPECT_EQ(PrintRaw("T", "a job"), "");
  EXPECT_EQ(PathsBelow(monitor).size(), 2u) << "the port's folder and its job";
}

}  // namespace

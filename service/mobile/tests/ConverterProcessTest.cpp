#include "service/mobile/ConverterProcess.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/tests/WaitUntil.h"
#include "service/mobile/ConverterConfinement.h"
#include "service/mobile/ConverterFolder.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The processes of a real uid, every PID namespace below the test's included.
std::vector<pid_t> ProcessesOf(uid_t uid) {
  std::vector<pid_t> found;
  FILE* list = popen(("pgrep -U " + std::to_string(uid)).c_str(), "r");
  for (int pid = 0; list && fscanf(list, "%d", &pid) == 1;) found.push_back(pid);
  if (list) pclose(list);
  return found;
}

// Whether no process of the uid remains (waiting for it when `wait`); ends any that remain.
bool AllEnded(uid_t uid, bool wait) {
  if (wait) WaitUntil([&] { return ProcessesOf(uid).empty(); }, std::chrono::seconds(30));
  std::vector<pid_t> left = ProcessesOf(uid);
  for (pid_t pid : left) kill(pid, SIGKILL);
  return left.empty();
}

// A converter that leaves the conversion's session at once and starts 250 processes in sessions of
// their own (within the process limit: the shell ends at a fork that fails); `tail` is what it does then.
std::string Hostile(const std::string& tail) {
  return "setsid sh -c 'for i in $(seq 250); do setsid sleep 1000 & done; " + tail + "'";
}

// Whether the kernel gives this account a user namespace (a service that is not root needs one).
bool UserNamespacesAllowed() {
  pid_t probe = fork();
  if (probe == 0) _exit(unshare(CLONE_NEWUSER) == 0 ? 0 : 1);
  int status = 1;
  waitpid(probe, &status, 0);
  return status == 0;
}

// A folder of the test's own, which any account may use (a run as nobody takes its result back there).
class ConverterProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(m_root);
    std::filesystem::permissions(m_root, std::filesystem::perms(0777));
    std::ofstream(m_root / "in.txt") << "the source\n";
    std::ofstream(m_root / "secret") << "the service's own\n";
  }
  void TearDown() override { std::filesystem::remove_all(m_root); }
  // Runs `script` confined in a conversion folder holding the source; what it wrote to out.txt (taken
  // back), and in `path` the folder it ran in.
  std::string Convert(const std::string& script, CString& path) {
    CConverterFolder work;
    CString error;
    EXPECT_TRUE(work.Create((m_root / "in.txt").c_str(), error) && work.HandOver(error)) << error.GetString();
    path = work.GetPath();
    DWORD exitCode = 99;
    EXPECT_TRUE(RunConverterProcess({"sh", "-c", script.c_str()}, path, 60, TRUE, exitCode, error))
        << error.GetString();
    EXPECT_EQ(exitCode, 0u);
    std::filesystem::remove(m_root / "out.txt");
    EXPECT_TRUE(work.TakeBack("out.txt", (m_root / "out.txt").c_str(), 1 << 20));
    EXPECT_FALSE(work.TakeBack("link.pdf", (m_root / "taken.pdf").c_str(), 1 << 20));
    EXPECT_FALSE(work.TakeBack("big.pdf", (m_root / "taken.pdf").c_str(), 1 << 20));
    EXPECT_FALSE(work.TakeBack("missing.pdf", (m_root / "taken.pdf").c_str(), 1 << 20));
    EXPECT_FALSE(std::filesystem::exists(m_root / "taken.pdf"));
    return ReadAll(m_root / "out.txt");
  }

  std::filesystem::path m_root =
      std::filesystem::temp_directory_path() / ("converter-test-" + std::to_string(getpid()));
};

// A confined converter (the tests run as root) has a uid of its own, sees only its own loopback and
// none of the service's variables, and works in a folder of its own with its copy of the source. What
// it leaves is taken back only when it is a plain file of its own no larger than the bound: a link it
// made to a file of the service's is not followed, a sparse file of 4 MB is left, and the folder goes
// at the end.
TEST_F(ConverterProcessTest, AConfinedConverterHasAnAccountOfItsOwnWithoutNetwork) {
  if (geteuid() != 0) GTEST_SKIP() << "the converter's account is taken by root only";
  setenv("TROVANEL_ROOT", m_root.c_str(), 1);
  CString path;
  const std::string script = "{ id -u; tail -n +3 /proc/net/dev | cut -d: -f1 | tr -d ' '; echo \"$HOME\"; "
                             "echo \"${TROVANEL_ROOT:-none}\"; cat in.txt; } > out.txt; ln -s " +
                             (m_root / "secret").string() + " link.pdf; truncate -s 4M big.pdf";
  std::string out = Convert(script, path);
  unsetenv("TROVANEL_ROOT");
  EXPECT_EQ(out, std::to_string(CONVERTER_UID_BASE + gettid() % CONVERTER_UID_COUNT) + "\nlo\n" +
                     std::string(path.GetString()) + "\nnone\nthe source\n");
  EXPECT_FALSE(std::filesystem::exists(path.GetString()));
}

// Whoever runs the service, a converter writes nothing but its folder and its own /tmp, sees neither
// the other conversions' folders in /tmp nor the sockets of /run, is the child of the first process of
// its own /proc and has the limits; a service that is not root (here nobody) makes its namespaces in a
// user namespace.
TEST_F(ConverterProcessTest, AConverterWritesOnlyItsFolderAndSeesNoOtherOneWithinLimits) {
  const std::string script =
      "{ echo $$; ulimit -p; ulimit -v; ulimit -f; ulimit -t; ls -A /tmp | sed 's/-.*//'; ls -A /run; "
      "for f in /var/tmp/x-$$ /x-$$ " + m_root.string() + "/x; do (echo > $f) 2>/dev/null && echo $f; done; "
      "} > out.txt; exit 0";
  const std::string expected = "2\n256\n4194304\n2097152\n120\ntrovanel\n";
  CString path;
  if (geteuid() == 0) {
    EXPECT_EQ(Convert(script, path), expected);
  }
  pid_t child = fork();
  if (child == 0) {
    // Dumpable again, as a service started as nobody is: its /proc/self files are its own.
    if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0 ||
        prctl(PR_SET_DUMPABLE, 1) != 0) {
      _exit(2);
    }
    if (!UserNamespacesAllowed()) _exit(77);
    _exit(Convert(script, path) == expected && !::testing::Test::HasFailure() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "no user namespace for nobody here";
  EXPECT_EQ(status, 0) << "as nobody";
}

// Hostile converters leave the conversion's session and fill the process limit with processes in
// sessions of their own: when the run returns, at the time limit as at the converter's end, every
// process of the conversion has ended, and the next conversion on the thread runs as its uid.
TEST_F(ConverterProcessTest, AHostileConversionEndsWholeAtItsLimitAndAtItsEnd) {
  if (geteuid() != 0) GTEST_SKIP() << "the converter's account is taken by root only";
  const struct {
    const char* name;
    std::string script;
    UINT limit;
    BOOL ends;
  } cases[] = {{"at the limit", "exec " + Hostile("exec sleep 1000"), 2, FALSE},
               {"at its end", "exec " + Hostile("exit 0"), 60, TRUE}};
  for (const auto& hostile : cases) {
    uid_t uid = 0;
    {
      CConverterFolder work;
      CString error;
      ASSERT_TRUE(work.Create((m_root / "in.txt").c_str(), error) && work.HandOver(error)) << error.GetString();
      uid = GetConverterAccount().uid;
      DWORD exitCode = 99;
      EXPECT_EQ(RunConverterProcess({"sh", "-c", hostile.script.c_str()}, work.GetPath(), hostile.limit, TRUE,
                                    exitCode, error),
                hostile.ends)
          << hostile.name << ": " << error.GetString();
      EXPECT_TRUE(AllEnded(uid, false)) << hostile.name;
    }
    CString path;
    EXPECT_EQ(Convert("id -u > out.txt", path), std::to_string(uid) + "\n") << hostile.name;
  }
}

// When the service ends (here a process of the test's, killed while its conversion runs), every
// process of the conversion ends too.
TEST_F(ConverterProcessTest, AHostileConversionEndsWithTheService) {
  if (geteuid() != 0) GTEST_SKIP() << "the converter's account is taken by root only";
  int told[2];
  ASSERT_EQ(pipe(told), 0);
  pid_t service = fork();
  if (service == 0) {
    CConverterFolder work;
    CString error;
    DWORD exitCode = 0;
    uid_t uid = work.Create((m_root / "in.txt").c_str(), error) && work.HandOver(error) ? GetConverterAccount().uid : 0;
    std::string text = std::to_string(uid) + " " + work.GetPath().GetString();
    (void)!write(told[1], text.data(), text.size());
    close(told[1]);
    RunConverterProcess({"sh", "-c", ("exec " + Hostile("exec sleep 1000")).c_str()}, work.GetPath(), 60, TRUE,
                        exitCode, error);
    _exit(0);
  }
  close(told[1]);
  char text[4096] = {};
  ASSERT_GT(read(told[0], text, sizeof text - 1), 0);
  close(told[0]);
  std::istringstream in(text);
  uid_t uid = 0;
  std::string folder;
  in >> uid >> folder;
  ASSERT_GE(uid, CONVERTER_UID_BASE);
  EXPECT_TRUE(WaitUntil([&] { return ProcessesOf(uid).size() >= 16; }));
  kill(service, SIGKILL);
  waitpid(service, nullptr, 0);
  EXPECT_TRUE(AllEnded(uid, true));
  std::filesystem::remove_all(folder);
}

// The children of a conversion hold none of the service's descriptors: a connection the service
// closes while a conversion runs ends for its peer then, not at the conversion's end.
TEST_F(ConverterProcessTest, AConversionHoldsNoneOfTheServicesDescriptors) {
  if (geteuid() != 0) GTEST_SKIP() << "the converter's account is taken by root only";
  int connection[2];
  ASSERT_EQ(pipe(connection), 0);
  std::atomic<uid_t> uid{0};
  std::filesystem::path stop;
  // The account is the converting thread's own.
  std::thread conversion([&] {
    CConverterFolder work;
    CString error;
    ASSERT_TRUE(work.Create((m_root / "in.txt").c_str(), error) && work.HandOver(error)) << error.GetString();
    stop = std::filesystem::path(work.GetPath().GetString()) / "stop";
    uid = GetConverterAccount().uid;
    DWORD exitCode = 99;
    EXPECT_TRUE(RunConverterProcess({"sh", "-c", "while [ ! -e stop ]; do sleep 0.1; done"}, work.GetPath(), 60, TRUE,
                                    exitCode, error))
        << error.GetString();
  });
  EXPECT_TRUE(WaitUntil([&] { return uid != 0 && !ProcessesOf(uid).empty(); }));
  close(connection[1]);
  pollfd peer{connection[0], POLLIN, 0};
  EXPECT_TRUE(WaitUntil([&] { return poll(&peer, 1, 0) == 1 && (peer.revents & POLLHUP); }, std::chrono::seconds(5)));
  std::ofstream(stop) << "";
  conversion.join();
  close(connection[0]);
}

// A uid of the range that the account database names, as a user's or as a group's, is never a
// converter's: the conversion runs as another uid of the range.
TEST_F(ConverterProcessTest, AUidThatTheAccountDatabaseNamesIsNotAConvertersOwn) {
  if (geteuid() != 0) GTEST_SKIP() << "the converter's account is taken by root only";
  uid_t own = CONVERTER_UID_BASE + gettid() % CONVERTER_UID_COUNT;
  std::string name = "tvc" + std::to_string(getpid()), id = std::to_string(own);
  const struct {
    std::string add, remove;
  } holders[] = {{"useradd -M -N -l -s /usr/sbin/nologin -u " + id + " " + name, "userdel " + name},
                 {"groupadd -g " + id + " " + name, "groupdel " + name}};
  for (const auto& holder : holders) {
    ASSERT_EQ(std::system(holder.add.c_str()), 0) << holder.add;
    CString path;
    std::istringstream out(Convert("{ id -u; id -g; } > out.txt", path));
    EXPECT_EQ(std::system(holder.remove.c_str()), 0) << holder.remove;
    uid_t uid = 0;
    gid_t gid = 0;
    out >> uid >> gid;
    EXPECT_NE(uid, own) << holder.add;
    EXPECT_EQ(gid, uid) << holder.add;
    EXPECT_TRUE(uid >= CONVERTER_UID_BASE && uid - CONVERTER_UID_BASE < CONVERTER_UID_COUNT) << uid;
  }
}

// A program that does not exist is a start failure with its text, not a run.
TEST_F(ConverterProcessTest, AProgramThatCannotStartIsAnError) {
  CConverterFolder work;
  CString error;
  ASSERT_TRUE(work.Create((m_root / "in.txt").c_str(), error) && work.HandOver(error)) << error.GetString();
  DWORD exitCode = 0;
  EXPECT_FALSE(RunConverterProcess({"/nonexistent/converter"}, work.GetPath(), 60, TRUE, exitCode, error));
  EXPECT_NE(error.Find("(2/"), -1) << error.GetString();
}

}  // namespace

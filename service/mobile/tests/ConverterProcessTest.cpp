#include "service/mobile/ConverterProcess.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "service/mobile/ConverterConfinement.h"
#include "service/mobile/ConverterFolder.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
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
// the other conversions' folders in /tmp nor the sockets of /run, is the first process of its own /proc and has
// the limits; a service that is not root (here nobody) makes its namespaces in a user namespace.
TEST_F(ConverterProcessTest, AConverterWritesOnlyItsFolderAndSeesNoOtherOneWithinLimits) {
  const std::string script =
      "{ echo $$; ulimit -p; ulimit -v; ulimit -f; ulimit -t; ls -A /tmp | sed 's/-.*//'; ls -A /run; "
      "for f in /var/tmp/x-$$ /x-$$ " + m_root.string() + "/x; do (echo > $f) 2>/dev/null && echo $f; done; "
      "} > out.txt; exit 0";
  const std::string expected = "1\n256\n4194304\n2097152\n120\ntrovanel\n";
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

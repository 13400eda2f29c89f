// The work folder in the user's own temporary folder: host paths written with %TEMP% reach it, a
// folder another account made first is refused at the start (played with a second account), and links
// put in after the check are not followed.
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "client/agent/tests/EngineFixture.h"
#include "commonlibcpp/log/LogFactory.h"

namespace {

const uid_t kNobody = 65534;

// Runs body in a child process as the account nobody; true when it returned true there.
bool AsNobody(const std::function<bool()>& body) {
  pid_t pid = fork();
  if (pid == 0) {
    bool ok = setgroups(0, nullptr) == 0 && setresgid(kNobody, kNobody, kNobody) == 0 &&
              setresuid(kNobody, kNobody, kNobody) == 0 && body();
    _exit(ok ? 0 : 1);
  }
  int status = 1;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

mode_t ModeOf(const std::string& path) {
  struct stat st{};
  return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

}  // namespace

class WorkFolderTest : public EngineFixture {
 protected:
  std::string Runtime() const { return m_root / "run"; }
  // FileCreate's refusal of a host path "%TEMP%\<relative>", which reaches the handler expanded.
  std::string Denied(const std::string& relative) const {
    return "FileCreate: Unable to create file '" + Runtime() + "\\" + relative + "' (Access is denied. (5/00000005h))";
  }
};

TEST_F(WorkFolderTest, HostPathsWithTempReachTheUsersOwnFolder) {
  EXPECT_EQ(m_workDir, Runtime() + "/TrovanelClient");
  EXPECT_EQ(ModeOf(m_workDir), 0700u);
  EXPECT_EQ(Ack(10, Text("%TEMP%\\TrovanelClient\\a.pdf")), "");
  EXPECT_EQ(Ack(13, "%PDF"), "");
  EXPECT_EQ(Ack(12, ""), "");
  EXPECT_EQ(ReadFileBytes(m_workDir + "/a.pdf"), "%PDF");
  EXPECT_EQ(ModeOf(m_workDir + "/a.pdf"), 0600u);
  EXPECT_EQ(Ack(30, Text("%TMP%\\TrovanelClient\\jobs\\today")), "");
  EXPECT_EQ(ModeOf(m_workDir + "/jobs/today"), 0700u);
  EXPECT_EQ(Ack(16, Text("%TROVANELWORKDIR%\\jobs\\today\\a.pdf") + Text("%TEMP%\\TrovanelClient\\a.pdf")), "");
  EXPECT_EQ(ReadFileBytes(m_workDir + "/jobs/today/a.pdf"), "%PDF");
  EXPECT_EQ(Ack(32, Text("%TEMP%\\TrovanelClient")), std::string("\x01\0\0\0", 4));
  EXPECT_EQ(Nack(31, Text("%TEMP%\\TrovanelClient")).substr(0, 11), "DirRemove: ") << "the folder itself stays";
}

TEST_F(WorkFolderTest, AFolderAnotherAccountMadeFirstIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to play a second account";
  // A runtime folder where other accounts may create, so that one of them can come first.
  ASSERT_EQ(chmod(m_root.Path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(Runtime().c_str(), 01777), 0);
  std::filesystem::remove_all(m_workDir);
  struct Case {
    std::string name;
    mode_t mode;
    bool theirs;
    std::string refusal;
  } cases[] = {
      {"TrovanelClient", 0777, true, "it belongs to another account (uid 65534)"},
      {"TrovanelClient", 0700, true, "it belongs to another account (uid 65534)"},
      {"TrovanelGateway", 0755, true, "it belongs to another account (uid 65534)"},
      {"TrovanelGateway", 0777, false, "other accounts may write it (mode 0777)"},
      {"TrovanelClient", 0770, false, "other accounts may write it (mode 0770)"},
  };
  for (const Case& c : cases) {
    std::string folder = Runtime() + "/" + c.name;
    std::filesystem::remove_all(folder);
    auto make = [&] { return mkdir(folder.c_str(), c.mode) == 0 && chmod(folder.c_str(), c.mode) == 0; };
    ASSERT_TRUE(c.theirs ? AsNobody(make) : make()) << folder;
    CWorkFolder work;
    CString error;
    EXPECT_FALSE(work.Open(folder.c_str(), error));
    EXPECT_EQ(error, "Work folder '" + folder + "' refused: " + c.refusal);
  }

  // A runtime folder others may write is not the agent's at all: it works in its cache folder, and the
  // folder another account made first stays as it was.
  std::string theirs = Runtime() + "/TrovanelClient";
  std::filesystem::remove_all(theirs);
  ASSERT_TRUE(AsNobody([&] { return mkdir(theirs.c_str(), 0777) == 0 && chmod(theirs.c_str(), 0777) == 0; }));
  {
    ScopedEnv cache("XDG_CACHE_HOME", (m_root / "cache").c_str());
    EXPECT_TRUE(m_context.PublishWorkDir());
    EXPECT_EQ(GetClientWorkDir().str(), m_root / "cache/trovanel/temp/TrovanelClient");
  }

  // A cache folder taken over before the start: the agent says so and puts nothing there, not even its log.
  ScopedEnv shared("XDG_CACHE_HOME", Runtime().c_str());
  std::string folder = Runtime() + "/trovanel/temp/TrovanelClient";
  ASSERT_TRUE(AsNobody([&] {
    for (const char* level : {"/trovanel", "/trovanel/temp", "/trovanel/temp/TrovanelClient"}) {
      std::string path = Runtime() + level;
      if (mkdir(path.c_str(), 0777) != 0 || chmod(path.c_str(), 0777) != 0) return false;
    }
    return true;
  }));
  EXPECT_FALSE(m_context.PublishWorkDir());
  std::string refusal = "Work folder '" + folder + "' refused: it belongs to another account (uid 65534)";
  EXPECT_TRUE(Logged(refusal));
  EXPECT_EQ(Nack(10, Text("%TEMP%\\TrovanelClient\\a.pdf")),
            "FileCreate: Unable to create file '" + Runtime() + "/trovanel/temp\\TrovanelClient\\a.pdf' (Access is "
            "denied. (5/00000005h))");
  EXPECT_EQ(Nack(30, Text(folder + "/sub")).substr(0, 11), "DirCreate: ");
  ScopedEnv profile("USERPROFILE", (m_root / "home").c_str());
  ScopedEnv search("LOG4CPP_CONFIG_PATH", (m_root / "none").c_str());
  CString errors;
  EXPECT_FALSE(m_context.ConfigureLogging("agenttest", "test", errors));
  EXPECT_NE(errors.str().find(refusal), std::string::npos) << errors.GetString();
  CString stopErrors;
  CLogFactory::Instance().StopAppenders(stopErrors);
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  EXPECT_TRUE(std::filesystem::is_empty(theirs));
}

TEST_F(WorkFolderTest, LinksPutInAfterTheCheckAreNotFollowed) {
  std::string outside = m_root / "outside";
  std::filesystem::create_directories(outside);
  ASSERT_EQ(Ack(30, Text("%TEMP%\\TrovanelClient\\sub")), "");
  // A folder of the path replaced by a link: nothing is made through it.
  std::filesystem::remove(m_workDir + "/sub");
  ASSERT_EQ(symlink(outside.c_str(), (m_workDir + "/sub").c_str()), 0);
  EXPECT_EQ(Nack(10, Text("%TEMP%\\TrovanelClient\\sub\\x")), Denied("TrovanelClient\\sub\\x"));
  EXPECT_EQ(Ack(20, Text(m_workDir + "/sub")), std::string(4, '\0'));
  EXPECT_EQ(Ack(32, Text(m_workDir + "/sub")), std::string(4, '\0'));
  EXPECT_EQ(Nack(30, Text(m_workDir + "/sub/deeper")).substr(0, 11), "DirCreate: ");
  // The work folder itself moved away and a link left at its path: the engine stays in the folder it checked.
  ASSERT_EQ(rename(m_workDir.c_str(), (m_workDir + ".moved").c_str()), 0);
  ASSERT_EQ(symlink(outside.c_str(), m_workDir.c_str()), 0);
  EXPECT_EQ(Ack(10, Text("%TEMP%\\TrovanelClient\\a.pdf")), "");
  EXPECT_EQ(Ack(12, ""), "");
  EXPECT_TRUE(std::filesystem::exists(m_workDir + ".moved/a.pdf"));
  EXPECT_TRUE(std::filesystem::is_empty(outside));
  // The next start refuses what is at the path now.
  EXPECT_FALSE(m_context.PublishWorkDir());
  EXPECT_TRUE(Logged("Work folder '" + m_workDir + "' refused: it is no folder"));
}

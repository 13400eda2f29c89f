// The monitor log check: the marker at both reads runs the administrator's script once, a marker gone at
// the second read and a missing log run nothing.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/tests/TempRoot.h"
#include "platform/tests/WaitUntil.h"
#include "productcommon/settings/Settings.h"
#include "service/jobs/TrovanelMonCheckers.h"

namespace {

class MonLogCheckerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(m_script) << "#!/bin/sh\necho ran >> " << m_ran << "\n";
    std::filesystem::permissions(m_script, std::filesystem::perms(0755));
    ASSERT_TRUE(RegSetHKLMTrovanelSvcTrovanelMonLogCheckerScript(m_script.c_str()));
    ASSERT_TRUE(RegSetHKLMTrovanelSvcTrovanelMonLogAlternateFilePath(m_log.c_str()));
    ASSERT_TRUE(RegSetHKLMTrovanelSvcTrovanelMonLogRetriggerTime(300));
  }
  void WriteLog(const std::string& tail) {
    std::ofstream(m_log) << std::string(400, 'x') << "\r\nline\r\n" << tail;
  }
  // The script's runs, once it had the time to write (enough for a run that should not be there).
  std::string Runs() {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return ReadFileBytes(m_ran);
  }

  TempRoot m_root;
  std::string m_log = m_root / "TrovanelMon.log";
  std::string m_script = m_root / "checker.sh";
  std::string m_ran = m_root / "ran.txt";
};

TEST_F(MonLogCheckerTest, TheMarkerAtBothReadsRunsTheScriptOnce) {
  WriteLog("12:00:01 TRYING TO OPEN PRINTER 'HP'...\r\n");
  BOOL hang = FALSE;
  TrovanelMonLogChecker(hang);
  EXPECT_TRUE(hang);
  EXPECT_TRUE(WaitUntil([this] { return !ReadFileBytes(m_ran).empty(); }));
  EXPECT_EQ("ran\n", Runs());
}

TEST_F(MonLogCheckerTest, AMarkerGoneAtTheSecondReadRunsNothing) {
  WriteLog("Trying to open printer 'HP'...\r\n");
  // The marker goes once the first read has closed the log, well within the time to the second.
  ASSERT_TRUE(RegSetHKLMTrovanelSvcTrovanelMonLogRetriggerTime(2000));
  int watch = inotify_init1(IN_CLOEXEC);
  ASSERT_GE(inotify_add_watch(watch, m_log.c_str(), IN_CLOSE_NOWRITE), 0);
  std::thread writer([this, watch] {
    inotify_event event;
    (void)!read(watch, &event, sizeof event);
    WriteLog("Printer 'HP' opened.\r\n");
  });
  BOOL hang = TRUE;
  TrovanelMonLogChecker(hang);
  writer.join();
  close(watch);
  EXPECT_FALSE(hang);
  EXPECT_EQ("", Runs());
}

TEST_F(MonLogCheckerTest, AMarkerBeforeTheLast150BytesOrAMissingLogRunsNothing) {
  WriteLog("Trying to open printer 'HP'..." + std::string(200, '.'));
  BOOL hang = FALSE;
  TrovanelMonLogChecker(hang);
  EXPECT_FALSE(hang);
  std::filesystem::remove(m_log);
  TrovanelMonLogChecker(hang);
  EXPECT_FALSE(hang);
  EXPECT_EQ("", Runs());
  EXPECT_TRUE(IsTrovanelMonLogCheckerOn());
  ASSERT_TRUE(RegSetHKLMTrovanelSvcTrovanelMonLogCheckerInterval(0));
  EXPECT_FALSE(IsTrovanelMonLogCheckerOn());
}

}  // namespace

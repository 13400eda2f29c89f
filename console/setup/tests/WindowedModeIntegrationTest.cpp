// TrovanelAdm started without arguments: the servers window on the display (seen by xwininfo on an
// Xvfb of the test's own), or, without a display, a message and exit code 1.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "console/setup/tests/SetupFixture.h"
#include "platform/tests/XvfbServer.h"
#include "platform/tests/WaitUntil.h"

extern char** environ;

namespace {

using WindowedModeTest = SetupFixture;

TEST_F(WindowedModeTest, WithoutArgumentsTheServersWindowOpens) {
  XvfbServer x;
  ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
  ScopedEnv display("DISPLAY", x.Display().c_str());
  const char* argv[] = {TROVANEL_ADM_PROGRAM, nullptr};
  pid_t pid = -1;
  ASSERT_EQ(0, posix_spawn(&pid, TROVANEL_ADM_PROGRAM, nullptr, nullptr, const_cast<char**>(argv), environ));
  std::string windows;
  bool ended = false;  // a program that gave up waits for nothing
  WaitUntil([&] {
    Run({"xwininfo", "-root", "-tree"}, &windows);
    ended = waitpid(pid, nullptr, WNOHANG) == pid;
    return ended || windows.find("TrovanelAdm - Servers management [") != std::string::npos;
  });
  EXPECT_FALSE(ended) << "TrovanelAdm ended without its window";
  if (!ended) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  EXPECT_NE(std::string::npos, windows.find("TrovanelAdm - Servers management [")) << windows;
}

TEST_F(WindowedModeTest, WithoutADisplayItSaysSoAndFails) {
  ScopedEnv display("DISPLAY", nullptr);
  ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
  std::string output;
  EXPECT_EQ(1, Run({TROVANEL_ADM_PROGRAM}, &output));
  EXPECT_NE(std::string::npos, output.find("TrovanelAdm: Unable to open the servers window: no display")) << output;
}

}  // namespace

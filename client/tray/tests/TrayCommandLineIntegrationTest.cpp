// The tray programs' command line: the help, and any other argument refused before the program starts
// (no log, no shortcut, no window).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/tests/ScopedEnv.h"
#include "platform/tests/TempRoot.h"

namespace {

TEST(TrayCommandLine, HelpAndRefusals) {
  TempRoot root;
  ScopedEnv display("DISPLAY", nullptr);  // a run that is not refused ends at once, never shows a window
  ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
  for (const char* program : {TROVANEL_TRAY_PROGRAM, TROVANEL_TRAY_PLUGIN_PROGRAM}) {
    std::string name = std::string(program).substr(std::string(program).rfind('/') + 1);
    std::string usage = "Usage: " + name + " [Options] \nwhere options are:\n    -help                 : Display help screen\n\r\n";
    for (const char* help : {"--help", "-h", "/?"}) {
      CapturedRun run = RunCapturing({program, help});
      EXPECT_EQ(run.status, 0) << name << help;
      EXPECT_EQ(run.out, usage) << name << help;
    }
    const struct {
      std::vector<std::string> arguments;
      const char* error;
    } refused[] = {{{"--bogus"}, "unknown option 'bogus'"}, {{"word"}, "too many arguments 'word'"},
                   {{"-help", "-help"}, "option 'help' already set on command line"}};
    for (const auto& c : refused) {
      std::vector<std::string> argv = c.arguments;
      argv.insert(argv.begin(), program);
      CapturedRun run = RunCapturing(argv);
      EXPECT_EQ(run.status, 2) << name << c.error;
      EXPECT_EQ(run.err, name + ": " + c.error + "\n" + usage);
    }
    EXPECT_EQ(PathsBelow(root.Path()), std::vector<std::string>{"home"}) << name;
  }
}

}  // namespace

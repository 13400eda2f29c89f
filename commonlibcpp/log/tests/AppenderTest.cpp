/*
 * Checks the appenders that write to standard output, the debugger output and the event log, plus
 * the common parameters, the null appender and the number, flag and error texts of the utility
 * class. An output test attaches an appender to a logger, starts it, logs, and then compares
 * captured stdout or a file below a temporary root with the exact text expected. Events are
 * accepted only between start and stop, so the order of these calls is part of what is checked.
 * The event source prefix and the debug output variable are process-wide, so the tests that set
 * them also reset them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "commonlibcpp/log/ConsoleAppender.h"
#include "commonlibcpp/log/EventLogAppender.h"
#include "commonlibcpp/log/LoggerUtility.h"
#include "commonlibcpp/log/Logger.h"
#include "commonlibcpp/log/NullAppender.h"
#include "commonlibcpp/log/PatternLayout.h"
#include "commonlibcpp/log/PrintNotLogDebugAppender.h"
#include "commonlibcpp/log/SlowResAppender.h"
#include "commonlibcpp/log/Win32DebugAppender.h"
#include "platform/tests/TempRoot.h"

namespace {

// Adds no line end to anything, and answers TRUE with a text for both header and footer, so a test
// sees exactly when an appender writes them.
class CHeaderLayout : public CPatternLayout {
 public:
  CHeaderLayout() : CPatternLayout("%p:%m") {}
  BOOL Header(CString& text, const char* appenderClass, const char* appenderName) override {
    text = FormatString("header of %s %s", appenderClass, appenderName);
    return TRUE;
  }
  BOOL Footer(CString& text, const char*, const char*) override {
    text = "footer";
    return TRUE;
  }
};

// Splits at line feeds and drops them; a last line without one is still returned, and an empty
// text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

TEST(CommonParams, ThresholdActiveAutoStart) {
  CNullAppender appender("N", PRIORITY_ALL);
  EXPECT_TRUE(appender.SetParam("threshold", "Critic"));
  EXPECT_EQ(appender.GetThreshold(), PRIORITY_CRITICAL);
  // A numeric level is refused, and the refusal must leave the threshold set before it in place.
  EXPECT_FALSE(appender.SetParam("Threshold", "600"));
  EXPECT_EQ(appender.GetThreshold(), PRIORITY_CRITICAL);
  EXPECT_TRUE(appender.SetParam("ACTIVE", "TRUE"));
  EXPECT_TRUE(appender.IsActive());
  // An unknown word is no error: the call succeeds and the flag becomes false, so "yes" switches
  // the appender off.
  EXPECT_TRUE(appender.SetParam("Active", "yes"));
  EXPECT_FALSE(appender.IsActive());
  EXPECT_TRUE(appender.SetParam("autostart", "0"));
  EXPECT_FALSE(appender.IsAutoStart());
  EXPECT_FALSE(appender.SetParam("File", "x"));
  // The flag can be set by name but not read back by name, which gives an empty text.
  EXPECT_EQ(appender.GetParam("Active"), "");
}

TEST(NullAppender, AcceptsWhileOpen) {
  CNullAppender appender("N", PRIORITY_ALL);
  CLoggingEvent event;
  EXPECT_FALSE(appender.DoAppend(event));
  CString error;
  ASSERT_TRUE(appender.Start(error));
  EXPECT_TRUE(appender.DoAppend(event));
  EXPECT_STREQ(appender.GetClassName(), "NullAppender");
}

TEST(ConsoleAppender, WritesToStandardOutput) {
  CConsoleAppender console("Console", PRIORITY_ALL);
  CSlowResAppender slow("Slow", PRIORITY_ALL);
  EXPECT_TRUE(slow.SetParam("TimeOut", "1"));
  EXPECT_EQ(slow.GetParam("timeout"), "1");
  EXPECT_EQ(slow.GetAppenderParams(), "TimeOut:1");
  CLogger logger("c", PRIORITY_ALL, TRUE);
  logger.AddAppender(&console);
  logger.AddAppender(&slow);
  CString error;
  testing::internal::CaptureStdout();
  // Neither appender is started yet, so this line is lost and not kept for later; the output holds
  // just the two copies of the next line.
  logger.Info("dropped while closed");
  console.Start(error);
  slow.Start(error);
  logger.Info("line %d", 1);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "line 1\nline 1\n");
}

TEST(PrintNotLogDebugAppender, PrintsItsMarkerWhateverTheArguments) {
  testing::internal::CaptureStdout();
  // The text must not be used as a format: %n with a null argument would write through a null
  // pointer, and the second call passes no format at all.
  PrintNotLogDebugAppender("%s %d %n", "ignored", 7, nullptr);
  PrintNotLogDebugAppender(nullptr);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "+++++++++++++ NotLogDebugAppender +++++++++++++\n+++++++++++++ NotLogDebugAppender +++++++++++++\n");
}

TEST(Win32DebugAppender, ReachesTheDebuggerOutput) {
  TempRoot root;
  std::string target = root / "debug.txt";
  setenv("TROVANEL_DEBUG_OUTPUT", target.c_str(), 1);
  CWin32DebugAppender appender("Debug", PRIORITY_ALL);
  CHeaderLayout layout;
  appender.SetLayout(&layout);
  CLogger logger("d", PRIORITY_ALL, TRUE);
  logger.AddAppender(&appender);
  CString error;
  ASSERT_TRUE(appender.Start(error));
  logger.Warn("to the debugger");
  // The footer is written by the stop, so the file is read only afterwards.
  ASSERT_TRUE(appender.Stop(error));
  unsetenv("TROVANEL_DEBUG_OUTPUT");
  EXPECT_EQ(ReadFileBytes(target), "header of Win32DebugAppender DebugWARN:to the debuggerfooter");
}

TEST(EventLogAppender, EntryTypeFollowsPriority) {
  TempRoot root;
  CEventLogAppender appender("App", PRIORITY_ALL);
  CHeaderLayout layout;
  appender.SetLayout(&layout);
  CLogger logger("e", PRIORITY_ALL, TRUE);
  logger.AddAppender(&appender);
  CString error;
  ASSERT_TRUE(appender.Start(error));
  ASSERT_TRUE(appender.Open(error));  // a second open keeps the registration and writes no header
  logger.Error("disk full");
  logger.Info("started");
  logger.Notice("notice");
  // The line break must reach the file as a backslash and an n, otherwise this one event would
  // take two lines and the count below would be 7.
  logger.Fatal("multi\nline");
  ASSERT_TRUE(appender.Stop(error));
  logger.Error("dropped");
  std::vector<std::string> lines = Lines(ReadFileBytes(root / "var/log/trovanel/events.log"));
  std::vector<std::string> expected = {
      "INFORMATION\tApp\t100\t0\theader of EventLogAppender App",
      "ERROR\tApp\t100\t0\tERROR:disk full",
      "INFORMATION\tApp\t100\t0\tINFO:started",
      "WARNING\tApp\t100\t0\tNOTICE:notice",
      "ERROR\tApp\t100\t0\tFATAL:multi\\nline",
      "INFORMATION\tApp\t100\t0\tfooter",
  };
  // Has to end the test on a mismatch, because the loop indexes both vectors with the same i.
  ASSERT_EQ(lines.size(), expected.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    // Each line starts with the "YYYY/MM/DD HH:MM:SS" stamp and a tab.
    ASSERT_GT(lines[i].size(), 20u);
    EXPECT_EQ(lines[i][19], '\t');
    EXPECT_EQ(lines[i].substr(20), expected[i]);
  }
}

TEST(EventLogAppender, RegistrationFailure) {
  // The empty name is what makes the registration of the event source fail.
  CEventLogAppender appender("", PRIORITY_ALL);
  CString error;
  EXPECT_FALSE(appender.Start(error));
  EXPECT_EQ(error, "unable to register event source:The parameter is incorrect. [87]");
  CString closeError;
  // Closing an appender whose start failed still succeeds.
  EXPECT_TRUE(appender.Close(closeError));
}

TEST(ReportToEventLog, SourceTakesThePrefix) {
  TempRoot root;
  ReportToEventLog("Svc", "plain", FALSE);
  // Applies to sources named from here on: "Svc" becomes "Trovanel/Svc" in the second line only.
  CEventLog::SetEventSourcePrefix("Trovanel");
  ReportToEventLog("Svc", "prefixed", TRUE);
  CEventLog::SetEventSourcePrefix("");
  std::vector<std::string> lines = Lines(ReadFileBytes(root / "var/log/trovanel/events.log"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].substr(20), "INFORMATION\tSvc\t0\t0\t\\nplain");
  EXPECT_EQ(lines[1].substr(20), "ERROR\tTrovanel/Svc\t0\t0\t\\nprefixed");
}

TEST(LoggerUtility, ErrorTexts) {
  EXPECT_EQ(CLoggerUtility::GetErrorText(2), "The system cannot find the file specified. [2]");
  // The system has no text for this code, so the number itself is shown in decimal: 0x20000001 is
  // 536870913.
  EXPECT_EQ(CLoggerUtility::GetErrorText(0x20000001), "[Unknown error code:536870913]");
  // Leading blanks are skipped and reading stops at the first character after the digits; a text
  // without digits gives 0.
  EXPECT_EQ(CLoggerUtility::ParseNumber("  -12kb"), -12);
  EXPECT_EQ(CLoggerUtility::ParseNumber("x"), 0);
  EXPECT_TRUE(CLoggerUtility::ParseBool("TRUE"));
  EXPECT_TRUE(CLoggerUtility::ParseBool("1"));
  EXPECT_FALSE(CLoggerUtility::ParseBool("yes"));
}

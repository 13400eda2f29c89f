/*
 * Tests CLogFactory as a registry that finds, creates, lists and removes loggers, appenders and
 * layouts. Each test that needs a factory builds its own, so indexes, listings and the last error
 * text depend on that test alone. Names are compared without regard to case, and asking again for
 * a listed logger or appender gives the same object back. Failed lookups and creations leave their
 * reason in GetLastErrorText, which is read directly after the failing call because a later one
 * may overwrite it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "commonlibcpp/log/LogFactory.h"
#include "commonlibcpp/log/NullAppender.h"
#include "commonlibcpp/log/tests/CaptureAppender.h"

// The name is cut at its last dot: "a..b" gives "a." and ".a" gives an empty parent, as does a
// name without a dot.
TEST(LogFactory, ParentCategory) {
  struct {
    const char* name;
    const char* parent;
  } cases[] = {{"a.b.c", "a.b"}, {"a", ""}, {"a..b", "a."}, {".a", ""}, {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(GetParentCategory(c.name), c.parent) << c.name;
}

TEST(LogFactory, UnknownCategoryCopiesNearestListedAncestorOnce) {
  CLogFactory factory;
  CCaptureAppender capture("Capture", PRIORITY_ALL);
  CLogger* a = factory.AddLogger("a", PRIORITY_DEBUG, FALSE);
  a->AddAppender(&capture);

  // Neither a.b.c nor a.b is listed, so the lookup climbs to a and copies its level, additivity
  // and appenders. The intermediate a.b is not created on the way, as the failing FindLogger below
  // shows.
  CLogger* abc = factory.GetLogger("a.b.c");
  EXPECT_EQ(abc->GetName(), "a.b.c");
  EXPECT_EQ(abc->GetLevel(), PRIORITY_DEBUG);
  EXPECT_FALSE(abc->GetAdditivity());
  EXPECT_EQ(abc->GetAppender(0), &capture);
  EXPECT_EQ(factory.FindLogger("a.b"), nullptr);
  EXPECT_EQ(factory.GetLastErrorText(), "Logger 'a.b' not found in factory");
  EXPECT_EQ(factory.GetLogger("A.B.C"), abc);

  // A copy: later changes of the ancestor do not reach it.
  a->SetLevel(PRIORITY_ERROR);
  EXPECT_EQ(abc->GetLevel(), PRIORITY_DEBUG);

  CLogger* other = factory.GetLogger("x.y");
  EXPECT_EQ(other->GetLevel(), PRIORITY_INFO);
  EXPECT_EQ(other->GetAppenderCount(), 0);
  // An index out of range gives the root, not null, so a caller looping over indexes can stop
  // there.
  EXPECT_EQ(factory.GetLoggerAt(99), factory.GetRoot());
  EXPECT_TRUE(factory.IsRoot(factory.GetRoot()));
  EXPECT_FALSE(factory.IsRoot(other));
}

// The prefix is compared as plain characters, ignoring case. A name whose last part merely begins
// like the prefix's last part is therefore changed too, while a different last part is left alone.
TEST(LogFactory, SetLevelByPrefixHasNoDotCheckAndSparesTheRoot) {
  CLogFactory factory;
  CLogger* exact = factory.GetLogger("net.brevok.Trovanel.Svc");
  CLogger* longer = factory.GetLogger("net.brevok.TrovanelX");
  CLogger* other = factory.GetLogger("net.brevok.common");
  factory.SetLevelByPrefix("NET.brevok.Trovanel", PRIORITY_DEBUG);
  EXPECT_EQ(exact->GetLevel(), PRIORITY_DEBUG);
  EXPECT_EQ(longer->GetLevel(), PRIORITY_DEBUG);
  EXPECT_EQ(other->GetLevel(), PRIORITY_INFO);
  EXPECT_EQ(factory.GetRoot()->GetLevel(), PRIORITY_INFO);
}

namespace {

// Waits, without a time limit of its own, until another thread has counted past seen.
void WaitUntilMore(const std::atomic<int>& count, int seen) {
  while (count.load() <= seen) std::this_thread::yield();
}

}  // namespace

TEST(LogFactory, RemovedLoggerStaysUsableWhileOthersLog) {
  CLogFactory factory;
  CCaptureAppender capture("Capture", PRIORITY_ALL);
  factory.AddLogger("busy", PRIORITY_INFO, TRUE)->AddAppender(&capture);
  CLogger* held = factory.GetLogger("busy");
  std::atomic<bool> stop{false};
  std::atomic<int> logged{0};
  // The pause keeps the capture small when this thread is scheduled far more than the test's own.
  std::thread writer([&] {
    while (!stop) {
      held->Info("still here");
      ++logged;
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });
  // Makes sure the writer is already logging through held when the logger is removed.
  WaitUntilMore(logged, 0);
  EXPECT_TRUE(factory.RemoveLogger("BUSY"));
  EXPECT_FALSE(factory.RemoveLogger("busy"));
  EXPECT_EQ(factory.GetLastErrorText(), "Logger 'busy' not found in factory");
  CLogger* fresh = factory.GetLogger("busy");
  // The removed object has to stay alive, since the writer still uses it. The category therefore
  // gets a second logger at another address.
  EXPECT_NE(fresh, held);
  // Waits for a further line to finish after the removal, so the test does not pass merely because
  // the writer had not run again.
  WaitUntilMore(logged, logged.load());
  stop = true;
  writer.join();
  held->Info("after removal");
  EXPECT_EQ(capture.Texts().back(), "after removal\n");
}

TEST(LogFactory, CreateAppenderByClassName) {
  CLogFactory factory;
  CAppenderSkeleton* file = factory.CreateAppender("rollingfileappender", "X", PRIORITY_WARN);
  ASSERT_NE(file, nullptr);
  EXPECT_STREQ(file->GetClassName(), "RollingFileAppender");
  EXPECT_TRUE(file->IsOwnedByFactory());
  EXPECT_TRUE(file->IsActive());
  EXPECT_TRUE(file->IsAutoStart());
  EXPECT_FALSE(file->IsOpen());
  EXPECT_EQ(file->GetThreshold(), PRIORITY_WARN);
  // The name decides, not the other arguments: x matches the listed X, so the existing appender
  // comes back in spite of the different class and threshold.
  EXPECT_EQ(factory.CreateAppender("FileAppender", "x", PRIORITY_ALL), file);

  const char* classes[] = {"ConsoleAppender",    "DailyFileAppender",     "DailyRollingFileAppender",
                           "EventLogAppender",   "FileAppender",          "SlowResourceAppender",
                           "Win32DebugAppender"};
  for (const char* name : classes) {
    // Each appender needs a name of its own here, because a repeated one would return the earlier
    // appender with the wrong class.
    CAppenderSkeleton* appender = factory.CreateAppender(name, CString("n-") + name, PRIORITY_ALL);
    ASSERT_NE(appender, nullptr) << name;
    EXPECT_STREQ(appender->GetClassName(), name);
  }
  EXPECT_EQ(factory.CreateAppender("NullAppender", "n", PRIORITY_ALL), nullptr);
  EXPECT_EQ(factory.GetLastErrorText(), "Appender class 'NullAppender' not supported");
  EXPECT_EQ(factory.CreateLayout("XmlLayout"), nullptr);
  EXPECT_EQ(factory.GetLastErrorText(), "Layout class 'XmlLayout' not supported");
  CLayoutSkeleton* first = factory.CreateLayout("patternlayout");
  ASSERT_NE(first, nullptr);
  // Layouts have no name to be found by, so each call makes a new object.
  EXPECT_NE(factory.CreateLayout("PatternLayout"), first);
  EXPECT_STREQ(first->GetClassName(), "PatternLayout");
}

TEST(LogFactory, AddedAppendersAreListedNotOwned) {
  CLogFactory factory;
  CNullAppender outside("Outside", PRIORITY_ALL);
  EXPECT_EQ(factory.AddAppender(&outside, TRUE), &outside);
  EXPECT_TRUE(outside.IsOpen());
  CNullAppender twin("OUTSIDE", PRIORITY_ALL);
  // A twin differing in case counts as a duplicate. The listed appender is returned, and the twin
  // is neither listed nor started in spite of TRUE.
  EXPECT_EQ(factory.AddAppender(&twin, TRUE), &outside);
  EXPECT_FALSE(twin.IsOpen());
  EXPECT_EQ(factory.GetAppenderAt(0), &outside);
  EXPECT_STREQ(factory.GetAppenderAt(5)->GetName(), "[NoAppenderName]");
  // A missing name and a bad index share one fallback appender, so callers get an object and not
  // null.
  EXPECT_EQ(factory.GetAppenderOrFallback("missing"), factory.GetAppenderAt(-1));
  EXPECT_TRUE(factory.RemoveAppender(&outside));
  EXPECT_FALSE(factory.RemoveAppender(&outside));
  EXPECT_EQ(factory.GetLastErrorText(), "Appender 'Outside' not found in factory");
}

// A failure does not end the start: Console is created last and still opens. Manual has no file
// name either, so its absence from the errors shows that it was skipped and not tried.
TEST(LogFactory, StartCollectsEveryFailureAndSkipsNoAutoStart) {
  CLogFactory factory;
  factory.CreateAppender("FileAppender", "NoFile", PRIORITY_ALL);
  CAppenderSkeleton* manual = factory.CreateAppender("FileAppender", "Manual", PRIORITY_ALL);
  manual->SetParam("AutoStart", "0");
  factory.CreateAppender("EventLogAppender", "", PRIORITY_ALL);
  CAppenderSkeleton* console = factory.CreateAppender("ConsoleAppender", "Console", PRIORITY_ALL);
  CString errors;
  EXPECT_FALSE(factory.StartAppenders(errors));
  EXPECT_EQ(errors,
            "Unable to start appender 'NoFile' (unable to open file, no filename specified (Appender:NoFile))\n"
            "Unable to start appender '' (unable to register event source:The parameter is incorrect. [87])");
  EXPECT_TRUE(console->IsOpen());
  EXPECT_FALSE(manual->IsOpen());
}

TEST(LogFactory, Listings) {
  CLogFactory factory;
  CAppenderSkeleton* file = factory.CreateAppender("RollingFileAppender", "DefaultAppender", PRIORITY_ALL);
  file->SetLayout(factory.CreateLayout("PatternLayout"));
  CAppenderSkeleton* console = factory.CreateAppender("ConsoleAppender", "Console", PRIORITY_INFO);
  factory.GetRoot()->AddAppender(console);
  factory.AddLogger("net.brevok.a", PRIORITY_DEBUG, FALSE)->AddAppender(file);
  // This listing includes the root and the appender parameters; no parameter is set above, so the
  // values shown are defaults. GetObjectsText leaves the root out, which is why it counts one
  // logger.
  EXPECT_EQ(factory.GetLoggersText(),
            "Logger:Root, threshold:INFO, additivity:yes\r\n"
            "   Appender(1):Console, class:ConsoleAppender, layout:[NoLayout], params:\r\n"
            "Logger:net.brevok.a, threshold:DEBUG, additivity:no\r\n"
            "   Appender(1):DefaultAppender, class:RollingFileAppender, layout:PatternLayout, "
            "params:MaxFileSize:10240000, MaxBackupIndex:7\r\n");
  EXPECT_EQ(factory.GetObjectsText(),
            "Loggers(1):\r\n-----------\r\n"
            "Logger: net.brevok.a, threshold:DEBUG, additivity:no\r\n"
            "      appender-ref: DefaultAppender\r\n"
            "Appenders(2):\r\n-------------\r\n"
            "Appender name: DefaultAppender, class:RollingFileAppender, threshold:ALL, layout:PatternLayout\r\n"
            "Appender name: Console, class:ConsoleAppender, threshold:INFO, layout:[NoLayout]\r\n");
}

TEST(LogFactory, ThreadsAskingForOneNewCategoryGetOneLogger) {
  CLogFactory factory;
  std::vector<CLogger*> got(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // The vector has its full size before the threads start and each writes its own slot, so no
    // lock is needed. The index is captured by value because the loop goes on changing it.
    threads.emplace_back([&factory, &got, t] { got[t] = factory.GetLogger("net.brevok.common.shared"); });
  }
  for (std::thread& thread : threads) thread.join();
  for (CLogger* logger : got) EXPECT_EQ(logger, got[0]);
  // Index 1 is already out of range, so the threads left exactly one logger in the list.
  EXPECT_EQ(factory.GetLoggerAt(1), factory.GetRoot());
}

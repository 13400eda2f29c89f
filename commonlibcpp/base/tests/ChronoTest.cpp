/*
 * Checks the stopwatch CChrono, the time span CDuration and the texts both produce. Spans with set
 * values test the exact wording and arithmetic, while running stopwatches are held only against
 * lower limits or their own readings, since real time varies. Prefixes and the counters for
 * unnamed objects belong to the process, so the fixture resets the former and the tests compare
 * the latter relative to each other.
 */
#include <gtest/gtest.h>

#include <utility>

#include "commonlibcpp/base/Chrono.h"
#include "commonlibcpp/base/Duration.h"
#include "platform/SystemTime.h"

namespace {

// Resets the process-wide prefixes whatever a test set.
class ChronoTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SetChronoPrefix(nullptr);
    SetDurationPrefix(nullptr);
  }
};

// Despite its name, prefix is a whole scanf format such as "chrono[%d]". A name that does not
// match fails the test and yields -1.
int NumberIn(const CString& name, const char* prefix) {
  int number = -1;
  EXPECT_EQ(sscanf(name.GetString(), prefix, &number), 1) << name.GetString();
  return number;
}

}  // namespace

TEST_F(ChronoTest, AutomaticUnitFollowsTheThreshold) {
  struct Case {
    LONGLONG nanos;
    LONGLONG threshold;
    const char* text;
  } cases[] = {
      {999, 1000, "span:999.000 nanos"},
      {1000, 1000, "span:1.000 micros"},
      {999999, 1000, "span:999.999 micros"},
      {1500000, 1000, "span:1.500 millis"},
      {2500000000LL, 1000, "span:2.500 secs"},
      {2500000000LL, 10000, "span:2500.000 millis"},
      {5, 1, "span:0.005 micros"},
      {-20, 1000, "span:-20.000 nanos"},
      {0, 0, "span:0.000 secs"},
  };
  for (const Case& c : cases) {
    CDuration span("span");
    span.Set(c.nanos);
    EXPECT_STREQ(span.ToText(nullptr, c.threshold), c.text) << c.nanos;
  }
}

TEST_F(ChronoTest, PatternTokensAndPrefixes) {
  CDuration load("load");
  load.Set(1500000);
  EXPECT_STREQ(load.ToText(), "load:1.500 millis");
  // {1} is the number, {2} the unit, {3} the name and {4} the prefix; a token may occur more than
  // once. With a pattern of one's own the prefix appears only where {4} stands.
  EXPECT_STREQ(load.ToTextNanos("{3}={1}{2} ({1})"), "load=1500000.000nanos (1500000.000)");
  SetDurationPrefix("[dur] ");
  SetChronoPrefix("[chr] ");
  EXPECT_STREQ(load.ToText(), "[dur] load:1.500 millis");
  EXPECT_STREQ(GetDurationPrefix(), "[dur] ");
  SetDurationPrefix(nullptr);
  EXPECT_STREQ(GetDurationPrefix(), "");

  CChrono chrono("run", FALSE);
  chrono.Start();
  chrono.Stop();
  // The stopwatch still shows its own prefix after the duration's was cleared, so the two are
  // stored apart.
  EXPECT_TRUE(CString(chrono.ToText("{4}|{3}")) == "[chr] |run");
}

TEST_F(ChronoTest, FixedUnitsOfAStoppedStopwatch) {
  CChrono chrono("fixed");
  Sleep(2);
  chrono.Stop();
  LONGLONG elapsed = chrono.GetElapsed(FALSE);
  // Start was not called, so the 2 ms can only be there if the constructor started the stopwatch.
  ASSERT_GE(elapsed, 2000000);
  EXPECT_EQ(chrono.ToTextNanos(), TimeSpanText(elapsed, nullptr, TIME_UNIT_NANOS, 0, "fixed", ""));
  EXPECT_STREQ(chrono.ToTextMillis("{2}"), "millis");
  EXPECT_STREQ(chrono.ToTextMicros("{2}"), "micros");
  EXPECT_STREQ(chrono.ToTextSeconds("{2}"), "secs");
  // Whole units are cut, not rounded, which is why a run of a few milliseconds gives 0 seconds
  // below.
  EXPECT_EQ(chrono.GetElapsedMicros(), elapsed / 1000);
  EXPECT_EQ(chrono.GetElapsedMillis(), elapsed / 1000000);
  EXPECT_EQ(chrono.GetElapsedSeconds(), 0);
}

TEST_F(ChronoTest, StopKeepsTheFirstStopTime) {
  CChrono chrono("twice", FALSE);
  EXPECT_TRUE(chrono.IsNotStarted());
  chrono.Start();
  EXPECT_FALSE(chrono.IsNotStarted());
  EXPECT_FALSE(chrono.IsStopped());
  EXPECT_EQ(chrono.GetStopTime(), 0);
  // Passing TRUE stops a running stopwatch and returns that time; the call without it above
  // returned 0 and left it running.
  LONGLONG stop = chrono.GetStopTime(TRUE);
  EXPECT_TRUE(chrono.IsStopped());
  Sleep(1);
  chrono.Stop();
  EXPECT_EQ(chrono.GetStopTime(), stop);
  EXPECT_EQ(chrono.GetElapsed(TRUE), stop - chrono.GetStartTime());

  // A restart moves the start only: the stopwatch stays stopped at its first stop time.
  chrono.Start();
  EXPECT_TRUE(chrono.IsStopped());
  EXPECT_EQ(chrono.GetStopTime(), stop);
}

TEST_F(ChronoTest, RunningStopwatchAndDurationArithmetic) {
  CChrono chrono("running");
  Sleep(1);
  CDuration total("total");
  // Takes a reading without stopping the stopwatch, so the later reading below can only be equal
  // or greater.
  total.Set(chrono);
  EXPECT_GE(total.GetValue(), 1000000);
  EXPECT_FALSE(chrono.IsStopped());
  EXPECT_GE(chrono.GetElapsed(FALSE), total.GetValue());

  CDuration other("other");
  other.Set(500);
  // 1000 + 500 + 250 - 100 = 1650, and taking off the other span's 500 leaves 1150.
  total.Set(1000);
  total.Add(other);
  total.Add(250);
  total.Subtract(100);
  EXPECT_EQ(total.GetValue(), 1650);
  total.Subtract(other);
  EXPECT_EQ(total.GetValue(), 1150);
  // Must be stopped first: the Add and Subtract below cancel out only if both read the same
  // elapsed time.
  chrono.Stop();
  total.Reset();
  total.Add(chrono);
  total.Subtract(chrono);
  EXPECT_EQ(total.GetValue(), 0);
}

TEST_F(ChronoTest, UnnamedObjectsAreNumberedSeparately) {
  CChrono first, second(nullptr, FALSE);
  CDuration durationFirst, durationSecond;
  int chronoNumber = NumberIn(first.GetName(), "chrono[%d]");
  // Other tests draw on the same counter, so only the distance between numbers is fixed, not the
  // numbers themselves.
  EXPECT_EQ(NumberIn(second.GetName(), "chrono[%d]"), chronoNumber + 1);
  int durationNumber = NumberIn(durationFirst.ToText("{3}"), "duration[%d]");
  EXPECT_EQ(NumberIn(durationSecond.ToText("{3}"), "duration[%d]"), durationNumber + 1);

  CChrono copy(first);
  // An unnamed copy takes the next number but keeps the start time. Giving a name replaces the
  // number, and a move carries the name along.
  EXPECT_EQ(NumberIn(copy.GetName(), "chrono[%d]"), chronoNumber + 2);
  EXPECT_EQ(copy.GetStartTime(), first.GetStartTime());
  CChrono named(first, "named");
  EXPECT_STREQ(named.GetName(), "named");
  CChrono moved(std::move(named));
  EXPECT_STREQ(moved.GetName(), "named");
  EXPECT_TRUE(second.IsNotStarted());
}

TEST_F(ChronoTest, ShortFunctionName) {
  struct Case {
    const char* name;
    const char* pattern;
    const char* expected;
  } cases[] = {
      {"CPrinter::Open", nullptr, "Open"},
      {"Open", nullptr, "Open"},
      {"ns::CPrinter::Open", "[{1}] {1}", "[Open] Open"},
      {"Trailing::", nullptr, ""},
      {nullptr, "<{1}>", "<>"},
  };
  for (const Case& c : cases) EXPECT_STREQ(ShortFunctionName(c.name, c.pattern), c.expected);
}

// The log-on throttle's counters and decisions, on a clock the test gives.
#include <gtest/gtest.h>

#include "service/mobile/LogonThrottle.h"

namespace {

TEST(LogonThrottleTest, FailuresPerAccountAndSourceGrowTheDelay) {
  CLogonThrottle throttle;
  ULONGLONG wait = 0, now = 1000000;
  // Three free failures, then 1 s, 2 s, 4 s ... up to 300 s.
  const std::pair<DWORD, ULONGLONG> delays[] = {{0, 0}, {3, 0}, {4, 1000}, {5, 2000}, {6, 4000}, {12, 256000},
                                                {13, 300000}, {100, 300000}};
  for (const auto& [failures, delay] : delays) EXPECT_EQ(delay, throttle.DelayAfter(failures)) << failures;

  for (int i = 0; i < 4; ++i) ASSERT_TRUE(throttle.Begin("alice", "10.0.0.1", now, wait)) << i;
  EXPECT_EQ(4u, throttle.GetFailures("alice", "10.0.0.1"));
  EXPECT_EQ(4u, throttle.GetSourceFailures("10.0.0.1"));
  EXPECT_EQ(1u, throttle.GetHeldSources("alice"));
  // Within the delay: the source is refused for any account, and nothing is counted; the account from
  // another source is tried (a stranger's failures never hold its owner).
  EXPECT_FALSE(throttle.Begin("alice", "10.0.0.1", now + 999, wait));
  EXPECT_EQ(1u, wait);
  EXPECT_FALSE(throttle.Begin("no-such-account", "10.0.0.1", now + 500, wait));
  EXPECT_EQ(500u, wait);
  EXPECT_EQ(4u, throttle.GetFailures("alice", "10.0.0.1"));
  EXPECT_EQ(0u, throttle.GetFailures("no-such-account", "10.0.0.1"));
  EXPECT_TRUE(throttle.Begin("alice", "10.0.0.2", now + 999, wait));
  EXPECT_EQ(1u, throttle.GetFailures("alice", "10.0.0.2"));
  // After it, the next try goes ahead and doubles the delay.
  EXPECT_TRUE(throttle.Begin("alice", "10.0.0.1", now + 1000, wait));
  EXPECT_FALSE(throttle.Begin("alice", "10.0.0.1", now + 2999, wait));
  EXPECT_TRUE(throttle.Begin("alice", "10.0.0.1", now + 3000, wait));
  EXPECT_EQ(6u, throttle.GetFailures("alice", "10.0.0.1"));
  // A success clears its own account and source and takes its try back from the source; the stranger
  // stays held.
  throttle.Succeeded("alice", "10.0.0.2", now + 3000);
  EXPECT_EQ(0u, throttle.GetFailures("alice", "10.0.0.2"));
  EXPECT_EQ(0u, throttle.GetSourceFailures("10.0.0.2"));
  EXPECT_EQ(6u, throttle.GetSourceFailures("10.0.0.1"));
  EXPECT_FALSE(throttle.Begin("alice", "10.0.0.1", now + 3001, wait));
  EXPECT_TRUE(throttle.Begin("alice", "10.0.0.2", now + 3001, wait));
}

// The same account guessed from many sources: once more sources than the free ones are held for it,
// every try for it is slowed, a fresh source's too (never refused); one more held source doubles the
// wait, up to the longest slowing. A source that signed the account in before is neither refused nor
// slowed by the others.
TEST(LogonThrottleTest, ManyHeldSourcesSlowTheAccountButNeverKeepItsOwnerOut) {
  CLogonThrottle::Limits limits;
  limits.freeHeldSources = 2;
  limits.maxSlowMs = 1500;
  CLogonThrottle throttle(limits);
  ULONGLONG wait = 0, now = 20000;
  auto hold = [&](const char* source, ULONGLONG at) {
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(throttle.Begin("dave", source, at, wait)) << source << " " << i;
  };
  ASSERT_TRUE(throttle.Begin("dave", "home", now, wait));
  throttle.Succeeded("dave", "home", now);
  hold("10.0.0.1", now);
  hold("10.0.0.2", now);
  EXPECT_EQ(2u, throttle.GetHeldSources("dave"));
  EXPECT_TRUE(throttle.Begin("dave", "owner", now, wait));
  EXPECT_EQ(0u, wait);
  hold("10.0.0.3", now + 10);
  EXPECT_TRUE(throttle.Begin("dave", "owner", now + 10, wait));
  EXPECT_EQ(1000u, wait);
  EXPECT_TRUE(throttle.Begin("erin", "owner", now + 10, wait));
  EXPECT_EQ(0u, wait);
  EXPECT_TRUE(throttle.Begin("dave", "home", now + 10, wait));
  EXPECT_EQ(0u, wait);
  hold("10.0.0.4", now + 2000);
  EXPECT_TRUE(throttle.Begin("dave", "fresh", now + 2000, wait));
  EXPECT_EQ(1500u, wait);
  // The signed-in source's own failures slow it, where another source's refuse it.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(throttle.Begin("dave", "home", now + 3000, wait));
  EXPECT_TRUE(throttle.Begin("dave", "home", now + 3000, wait));
  EXPECT_EQ(1000u, wait);
  EXPECT_FALSE(throttle.Begin("erin", "home", now + 3000, wait));
}

// A name longer than any account's (the request body may hold a megabyte) is refused before anything
// of it is counted; the longest allowed is counted.
TEST(LogonThrottleTest, ALongNameIsRefusedUncounted) {
  CLogonThrottle throttle;
  ULONGLONG wait = 1;
  std::string longest(CLogonThrottle::kMaxAccountName, 'n');
  for (size_t length : {size_t{1} << 20, longest.size() + 1}) {
    EXPECT_FALSE(throttle.Begin(CString(std::string(length, 'n').c_str()), "10.0.0.9", 1000, wait)) << length;
    EXPECT_EQ(0u, wait);
  }
  EXPECT_EQ(0u, throttle.GetSourceFailures("10.0.0.9"));
  EXPECT_TRUE(throttle.Begin(CString(longest.c_str()), "10.0.0.9", 1000, wait));
  EXPECT_EQ(1u, throttle.GetFailures(CString(longest.c_str()), "10.0.0.9"));
}

TEST(LogonThrottleTest, TriesInParallelCountFromTheirStartAndOldCountersAreForgotten) {
  CLogonThrottle::Limits limits;
  limits.maxEntries = 3;
  CLogonThrottle throttle(limits);
  ULONGLONG wait = 0, now = 5000;
  int started = 0;
  for (int i = 0; i < 50; ++i) started += throttle.Begin("carol", "192.0.2.9", now, wait) ? 1 : 0;
  EXPECT_EQ(4, started);  // none of them has failed yet: the fifth waits all the same
  // A counter without a try for an hour starts again; the tables keep at most their size.
  EXPECT_TRUE(throttle.Begin("carol", "192.0.2.9", now + limits.forgetMs, wait));
  EXPECT_EQ(1u, throttle.GetFailures("carol", "192.0.2.9"));
  for (const char* name : {"a", "b", "c"}) EXPECT_TRUE(throttle.Begin(name, name, now + limits.forgetMs + 1, wait));
  EXPECT_EQ(0u, throttle.GetFailures("carol", "192.0.2.9"));
  EXPECT_EQ(1u, throttle.GetFailures("c", "c"));
}

// An IPv6 peer tries as its /64, and its /64, /56 and /48 are each a source: four tries from addresses
// of one /64 hold every address of its /48 as one IPv4 address is held; another /48 and IPv4 are not.
// A success from one address takes its try back at every level.
TEST(LogonThrottleTest, AnIPv6PeerIsHeldByItsNetworks) {
  const struct {
    const char* source;
    BOOL tried;
  } cases[] = {{"2001:db8:0:100::99", FALSE}, {"2001:db8:0:1ff::1", FALSE}, {"2001:db8:0:ff00::1", FALSE},
               {"2001:db8:1::1", TRUE},       {"10.0.0.1", TRUE}};
  for (const auto& c : cases) {
    CLogonThrottle throttle;
    ULONGLONG wait = 0, now = 50000;
    for (int i = 1; i <= 4; ++i) {
      CString address = FormatString("2001:db8:0:100::%d", i);
      ASSERT_TRUE(throttle.Begin("frank", address, now, wait, TRUE)) << i;
    }
    EXPECT_EQ(4u, throttle.GetFailures("frank", "2001:db8:0:100::77"));
    EXPECT_EQ(c.tried, throttle.Begin("grace", c.source, now + 10, wait, TRUE)) << c.source;
  }
  CLogonThrottle throttle;
  ULONGLONG wait = 0;
  for (int i = 1; i <= 3; ++i) ASSERT_TRUE(throttle.Begin("frank", FormatString("2001:db8:0:%d::1", i), 1000, wait, TRUE));
  throttle.Succeeded("frank", "2001:db8:0:1::1", 1000);
  EXPECT_EQ(0u, throttle.GetFailures("frank", "2001:db8:0:1::2"));
  EXPECT_EQ(1u, throttle.GetSourceFailures("2001:db8:0:2::9"));
  EXPECT_TRUE(throttle.HasSignedIn("2001:db8:0:1::1", 1000));
  EXPECT_FALSE(throttle.HasSignedIn("2001:db8:0:1::2", 1000));
}

// Every failure of a stranger counts toward the account's brake, held or not: eleven strangers' first
// failures slow the next try from a fresh source. Known sources (a local account, a listed host) count
// once they are held, as before.
TEST(LogonThrottleTest, EveryFailureOfAStrangerCountsTowardTheAccountsBrake) {
  for (BOOL stranger : {TRUE, FALSE}) {
    CLogonThrottle throttle;
    ULONGLONG wait = 0, now = 70000;
    for (int i = 1; i <= 11; ++i) ASSERT_TRUE(throttle.Begin("heidi", FormatString("10.0.0.%d", i), now, wait, stranger));
    EXPECT_EQ(stranger ? 11u : 0u, throttle.GetHeldSources("heidi"));
    EXPECT_TRUE(throttle.Begin("heidi", "10.0.1.1", now, wait, stranger));
    EXPECT_EQ(stranger ? 1000u : 0u, wait) << stranger;
  }
}

}  // namespace

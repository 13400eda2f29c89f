// The log-on throttle's counters and decisions, on a clock the test gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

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
  CLogonThrottle::Try tried;
  EXPECT_TRUE(throttle.Begin("alice", "10.0.0.2", now + 999, wait, FALSE, &tried));
  EXPECT_EQ(1u, throttle.GetFailures("alice", "10.0.0.2"));
  // After it, the next try goes ahead and doubles the delay.
  EXPECT_TRUE(throttle.Begin("alice", "10.0.0.1", now + 1000, wait));
  EXPECT_FALSE(throttle.Begin("alice", "10.0.0.1", now + 2999, wait));
  EXPECT_TRUE(throttle.Begin("alice", "10.0.0.1", now + 3000, wait));
  EXPECT_EQ(6u, throttle.GetFailures("alice", "10.0.0.1"));
  // A success clears its own account and source and takes its try back from the source; the stranger
  // stays held.
  throttle.Succeeded(tried, now + 3000);
  EXPECT_EQ(0u, throttle.GetFailures("alice", "10.0.0.2"));
  EXPECT_EQ(0u, throttle.GetSourceFailures("10.0.0.2"));
  EXPECT_EQ(6u, throttle.GetSourceFailures("10.0.0.1"));
  EXPECT_FALSE(throttle.Begin("alice", "10.0.0.1", now + 3001, wait));
  EXPECT_TRUE(throttle.Begin("alice", "10.0.0.2", now + 3001, wait));
}

// The same account guessed from many sources: once more sources than the free ones are held for it,
// every stranger's try for it is slowed, a fresh source's too (never refused); one more held source
// doubles the wait, up to the longest slowing. A known peer, and a source that signed the account in
// before, are neither refused nor slowed by the others.
TEST(LogonThrottleTest, ManyHeldSourcesSlowStrangersButNeverKeepTheOwnerOut) {
  CLogonThrottle::Limits limits;
  limits.freeHeldSources = 2;
  limits.maxSlowMs = 1500;
  CLogonThrottle throttle(limits);
  ULONGLONG wait = 0, now = 20000;
  auto hold = [&](const char* source, ULONGLONG at) {
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(throttle.Begin("dave", source, at, wait)) << source << " " << i;
  };
  CLogonThrottle::Try tried;
  ASSERT_TRUE(throttle.Begin("dave", "home", now, wait, FALSE, &tried));
  throttle.Succeeded(tried, now);
  hold("10.0.0.1", now);
  hold("10.0.0.2", now);
  EXPECT_EQ(2u, throttle.GetHeldSources("dave"));
  // The stranger's source is counted at its first failure: its next try is slowed.
  EXPECT_TRUE(throttle.Begin("dave", "10.9.0.1", now, wait, TRUE));
  EXPECT_EQ(0u, wait);
  EXPECT_TRUE(throttle.Begin("dave", "10.9.0.1", now + 10, wait, TRUE));
  EXPECT_EQ(990u, wait);
  EXPECT_TRUE(throttle.Begin("dave", "owner", now + 10, wait));
  EXPECT_EQ(0u, wait);
  EXPECT_TRUE(throttle.Begin("erin", "10.9.0.1", now + 10, wait, TRUE));
  EXPECT_EQ(0u, wait);
  EXPECT_TRUE(throttle.Begin("dave", "home", now + 10, wait, TRUE));
  EXPECT_EQ(0u, wait);
  hold("10.0.0.3", now + 2000);
  EXPECT_TRUE(throttle.Begin("dave", "10.9.0.1", now + 2000, wait, TRUE));
  EXPECT_EQ(1500u, wait);
  // The signed-in source's own failures slow it, where another source's refuse it.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(throttle.Begin("dave", "home", now + 3000, wait));
  EXPECT_TRUE(throttle.Begin("dave", "home", now + 3000, wait));
  EXPECT_EQ(1000u, wait);
  EXPECT_FALSE(throttle.Begin("erin", "home", now + 3000, wait));
}

// Strangers' failures brake an account by their sources, not their number: 24 failures of one source
// (each after its delay) slow no one else; 24 sources failing once each slow the next stranger, at most
// 10 s, and never a known peer (a local account, a listed host).
TEST(LogonThrottleTest, TheBrakeCountsStrangersSourcesAndSlowsStrangersOnly) {
  const struct {
    const char* name;
    int sources;
    int failuresEach;
    const char* next;
    BOOL stranger;
    ULONGLONG slowed;
  } cases[] = {{"one source", 1, 24, "10.1.0.1", TRUE, 0},
               {"many sources", 24, 1, "10.1.0.1", TRUE, 10000},
               {"many sources, then a known peer", 24, 1, "uid 1000", FALSE, 0}};
  for (const auto& c : cases) {
    CLogonThrottle throttle;
    ULONGLONG wait = 0, now = 90000;
    for (int source = 1; source <= c.sources; ++source) {
      for (int failures = 0; failures < c.failuresEach; now += 1000) {
        if (throttle.Begin("ivan", FormatString("10.0.0.%d", source), now, wait, TRUE)) ++failures;
      }
    }
    EXPECT_EQ(static_cast<DWORD>(c.sources), throttle.GetHeldSources("ivan")) << c.name;
    EXPECT_TRUE(throttle.Begin("ivan", c.next, now, wait, c.stranger)) << c.name;
    EXPECT_EQ(c.slowed, wait) << c.name;
  }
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

// A stranger failing with a made-up name, once a second for 20 s and then once every 5 minutes for 6
// hours: the /64 it tries from (as an IPv4 address) is refused while its delays run, the owner in it too;
// an owner of another /64 of its /56, of another /56 of its /48, of another /48 or of another IPv4
// address signs in all the while, never slowed.
TEST(LogonThrottleTest, AStrangerHoldsItsOwnSlash64AndNoNeighbour) {
  const struct {
    const char* stranger;
    const char* owner;
    BOOL tried;
  } cases[] = {{"2001:db8:0:100::2", "2001:db8:0:100::3", FALSE}, {"2001:db8:0:100::2", "2001:db8:0:101::3", TRUE},
               {"2001:db8:0:100::2", "2001:db8:0:200::3", TRUE},  {"2001:db8:0:100::2", "2001:db8:1::3", TRUE},
               {"10.0.0.2", "10.0.0.2", FALSE},                   {"10.0.0.2", "10.0.0.3", TRUE}};
  for (const auto& c : cases) {
    CLogonThrottle throttle;
    ULONGLONG wait = 0, start = 100000;
    for (ULONGLONG at = start; at < start + 20000; at += 1000) throttle.Begin("made-up", c.stranger, at, wait, TRUE);
    for (ULONGLONG at = start + 300000; at < start + 6 * 3600000; at += 300000) {
      throttle.Begin("made-up", c.stranger, at, wait, TRUE);
      CLogonThrottle::Try tried;
      ASSERT_EQ(c.tried, throttle.Begin("owner", c.owner, at + 10000, wait, TRUE, &tried)) << c.owner << " at " << at;
      if (!c.tried) continue;
      EXPECT_EQ(0u, wait) << c.owner;
      throttle.Succeeded(tried, at + 10000);
    }
    EXPECT_GE(throttle.GetSourceFailures(c.stranger), 70u) << c.stranger;
  }
}

// Strangers failing from many /64s of one network, each four times (until held): a /56 is refused once
// more than 8 of its /64s failed so, a /48 once more than 4 of its /56s were held so, with everyone in
// them; a network beside is not.
TEST(LogonThrottleTest, ANetworkIsRefusedOnlyAfterTheFailuresOfManyOfItsNarrowerNetworks) {
  const struct {
    int slash56s;
    int slash64sEach;
    const char* owner;
    BOOL tried;
  } cases[] = {{1, 8, "2001:db8:0:1ff::1", TRUE},  {1, 9, "2001:db8:0:1ff::1", FALSE},
               {1, 9, "2001:db8:0:200::1", TRUE},  {4, 9, "2001:db8:0:ff00::1", TRUE},
               {5, 9, "2001:db8:0:ff00::1", FALSE}, {5, 9, "2001:db8:1::1", TRUE}};
  for (const auto& c : cases) {
    CLogonThrottle throttle;
    ULONGLONG wait = 0, now = 30000;
    for (int slash56 = 1; slash56 <= c.slash56s; ++slash56) {
      for (int slash64 = 0; slash64 < c.slash64sEach; ++slash64) {
        CString address = FormatString("2001:db8:0:%02x%02x::1", slash56, slash64);
        for (int i = 0; i < 4; ++i) throttle.Begin("made-up", address, now, wait, TRUE);
      }
    }
    EXPECT_EQ(c.tried, throttle.Begin("owner", c.owner, now + 10, wait, TRUE)) << c.slash56s << " " << c.owner;
  }
}

// A stranger of a day of guessing: it takes its /56s in turn (from the first, of 2001:db8:0::/48), and
// the /64s of each in turn (from the first: a fresh one for each try, or a few).
struct Stranger {
  int firstSlash56;
  int slash56s;
  int firstSlash64;
  int slash64s;
};

// That many strangers, each in a /56 of its own from the first.
std::vector<Stranger> OnePerSlash56(int strangers, int slash64s) {
  std::vector<Stranger> each;
  for (int i = 1; i <= strangers; ++i) each.push_back({i, 1, 0, slash64s});
  return each;
}

// That many strangers, each in a /64 of its own of the first /56.
std::vector<Stranger> OnePerSlash64(int strangers) {
  std::vector<Stranger> each;
  for (int i = 0; i < strangers; ++i) each.push_back({1, 1, i, 1});
  return each;
}

// Days of strangers guessing while an owner signs in once a minute from a fresh address. A stranger tries
// as fast as it is let (at once while its tries go ahead, when its delay ends when refused), or, paced,
// a try every 1.5 s until it is refused, then not before an hour (or a little more) after its last try.
struct Play {
  std::vector<Stranger> strangers;
  // Between its tries that go ahead (0: at once).
  ULONGLONG paceMs;
  // After a refusal, not before this long after its last try (0: when its delay ends).
  ULONGLONG restMs;
  // The owner's address, of its /64 and a count.
  const char* owner;
  // Fresh IPv4 sources failing once each beside them, spread over each hour.
  int othersPerHour = 0;
  // The owner's wrong passwords just before the first day.
  int ownerTypos = 0;
  int days = 1;
};

struct Played {
  // The owner's refused minutes of each day (the last one ending on the minute after it).
  std::vector<int> refusals;
  int guesses = 0;
};

Played PlayDays(const Play& play) {
  CLogonThrottle throttle;
  const ULONGLONG start = 1000000, minute = 60000;
  ULONGLONG wait = 0;
  for (int typo = 0, at = 0; typo < play.ownerTypos; at += static_cast<int>(std::max<ULONGLONG>(wait, 1))) {
    CString address = FormatString(play.owner, 0, 0xf000 + typo);
    if (throttle.Begin("owner", address, start - 15 * minute + at, wait, TRUE)) ++typo;
  }
  size_t strangers = play.strangers.size();
  std::vector<ULONGLONG> next(strangers, start), last(strangers, 0);
  std::vector<int> guesses(strangers, 0);
  Played played;
  played.refusals.assign(play.days, 0);
  int others = 0;
  auto earliest = [&] { return static_cast<size_t>(std::min_element(next.begin(), next.end()) - next.begin()); };
  for (int m = 0; m <= 1440 * play.days; ++m) {
    ULONGLONG at = start + m * minute;
    // The strangers' tries before the owner's, in their order in time.
    for (size_t s = earliest(); strangers && next[s] < at; s = earliest()) {
      const Stranger& stranger = play.strangers[s];
      int slash56 = stranger.firstSlash56 + guesses[s] % stranger.slash56s;
      int slash64 = stranger.firstSlash64 + guesses[s] / stranger.slash56s % stranger.slash64s;
      if (throttle.Begin("made-up", FormatString("2001:db8:0:%02x%02x::1", slash56, slash64), next[s], wait, TRUE)) {
        ++guesses[s];
        last[s] = next[s];
        next[s] += play.paceMs;
      } else {
        next[s] = std::max(next[s] + std::max<ULONGLONG>(wait, 1), play.restMs ? last[s] + play.restMs : 0);
      }
    }
    for (int end = play.othersPerHour * (m + 1) / 60; others < end; ++others) {
      throttle.Begin("someone", FormatString("10.%d.%d.%d", others >> 16 & 255, others >> 8 & 255, others & 255), at,
                     wait, TRUE);
    }
    CLogonThrottle::Try tried;
    if (!throttle.Begin("owner", FormatString(play.owner, m % 256, m + 1), at, wait, TRUE, &tried)) {
      ++played.refusals[std::min(m / 1440, play.days - 1)];
      continue;
    }
    throttle.Succeeded(tried, at);
  }
  played.guesses = std::accumulate(guesses.begin(), guesses.end(), 0);
  return played;
}

const char* const kOther56 = "2001:db8:0:ff%02x::%x";
const char* const kOther48 = "2001:db8:1:%02x::%x";
const char* const kOther64 = "2001:db8:0:1fe:%x::%x";
const ULONGLONG kHour = 3600000, kPace = 1500;

// One stranger's /56 refuses no owner of another /56 or /48, and gets no more guesses than its own delays allow in a
// day (33 at once, then after 1 s, doubling up to 300 s: 328); strangers in two /56s or more hold their /48, the owner
// in it too, and get little more than one /56 does, however they spread their tries. Paced, they get less: the
// networks' counters leak, one failure an hour, where they were forgotten after an hour without a try (the pace of
// 1.5 s got 816 guesses from one /56, 3,105 from 4). Strangers in two or three /64s of a /56, past their shares, hold no
// owner of another /64 of it (counted as the /56's own, their tries refused the owner at 1,395 and 1,427 of the day's
// 1,441 minutes).
TEST(LogonThrottleTest, ADayOfGuessingFromSlash56sRefusesTheirSlash48Only) {
  const struct {
    const char* name;
    Play play;
    BOOL refused;
    int mostGuesses;
  } cases[] = {{"one /56, the owner in another /56 of the /48", {{{1, 1, 0, 256}}, 0, 0, kOther56}, FALSE, 328},
               {"one /56, the owner in another /48", {{{1, 1, 0, 256}}, 0, 0, kOther48}, FALSE, 328},
               {"one /56 over 8 /64s in turn", {{{1, 1, 0, 8}}, 0, 0, kOther56}, FALSE, 329},
               {"2 /56s", {OnePerSlash56(2, 256), 0, 0, kOther56}, TRUE, 450},
               {"3 /56s", {OnePerSlash56(3, 256), 0, 0, kOther56}, TRUE, 450},
               {"4 /56s", {OnePerSlash56(4, 256), 0, 0, kOther56}, TRUE, 450},
               {"5 /56s", {OnePerSlash56(5, 256), 0, 0, kOther56}, TRUE, 450},
               {"8 /56s", {OnePerSlash56(8, 256), 0, 0, kOther56}, TRUE, 450},
               {"a whole /48 of strangers", {OnePerSlash56(16, 256), 0, 0, kOther56}, TRUE, 450},
               {"32 /56s, one /64 each", {OnePerSlash56(32, 1), 0, 0, kOther56}, TRUE, 450},
               {"one /56 paced, resting an hour", {{{1, 1, 0, 256}}, kPace, kHour, kOther56}, FALSE, 60},
               {"4 /56s paced, resting an hour", {{{1, 4, 0, 256}}, kPace, kHour, kOther48}, FALSE, 160},
               {"16 /56s paced, resting an hour", {{{1, 16, 0, 256}}, kPace, kHour, kOther48}, FALSE, 160},
               {"one /56 paced, resting past an hour", {{{1, 1, 0, 256}}, kPace, kHour + 1000, kOther56}, FALSE, 60},
               {"4 /56s paced, resting past an hour", {{{1, 4, 0, 256}}, kPace, kHour + 1000, kOther48}, FALSE, 160},
               {"16 /56s paced, resting past an hour", {{{1, 16, 0, 256}}, kPace, kHour + 1000, kOther48}, FALSE, 160},
               {"two /64s of the owner's /56", {OnePerSlash64(2), 0, 0, kOther64}, FALSE, 329},
               {"three /64s of the owner's /56", {OnePerSlash64(3), 0, 0, kOther64}, FALSE, 329}};
  for (const auto& c : cases) {
    Played played = PlayDays(c.play);
    EXPECT_EQ(c.refused, played.refusals.front() > 0) << c.name << ": " << played.refusals.front() << " refusals";
    EXPECT_LE(played.guesses, c.mostGuesses) << c.name;
  }
}

// The networks' counters are kept apart from the sources', which a full table lets go: beside thousands of
// other failing sources an hour, 4 /56s paced and resting an hour get what they get alone (beside 10,000,
// each new source made room by forgetting every counter untried for an hour, the networks' among them,
// and they got 3,105 guesses in the day).
TEST(LogonThrottleTest, FailingSourcesByTheThousandLeaveTheNetworksCounted) {
  for (int others : {3000, 10000, 30000}) {
    Played played = PlayDays({{{1, 4, 0, 256}}, kPace, kHour, kOther48, others});
    EXPECT_EQ(0, played.refusals.front()) << others;
    EXPECT_LE(played.guesses, 160) << others;
  }
}

// An owner's own failures past its /64's share (4) leave it to the delays strangers of its /56 keep for the
// /64s past their shares: beside strangers' /64s guessing as fast as they are let, the owner who mistyped 4
// times and then signs in each minute from a fresh address of its /64 is refused most minutes (455 beside
// one stranger's /64, 461 beside 2 or 7) until its share has given back a failure, 8 hours on, and none
// after; without a typo, never. (13 typos: 1,435 the first day, 1,441 the second.)
TEST(LogonThrottleTest, AnOwnersOwnTyposBesideStrangersOfItsSlash56HoldItUpTo8HoursEach) {
  const struct {
    int typos;
    int strangers;
    int mostFirstDay;
  } cases[] = {{0, 1, 0}, {4, 0, 0}, {4, 1, 480}, {4, 2, 480}, {4, 7, 480}};
  for (const auto& c : cases) {
    Played played = PlayDays({OnePerSlash64(c.strangers), 0, 0, kOther64, 0, c.typos, 2});
    EXPECT_LE(played.refusals[0], c.mostFirstDay) << c.typos << " typos, " << c.strangers << " strangers";
    EXPECT_EQ(0, played.refusals[1]) << c.typos << " typos, " << c.strangers << " strangers";
  }
}

// A network's counters leak, one failure an hour, and count no further than the failure that brings the
// longest delay: a stranger guessing over 16 /56s of a /48 for 6 hours, as fast as it is let, holds the
// /48 past an hour's rest (it was forgotten then), and lets it go for an owner in it, signing in once a
// minute from a fresh address, 4 hours after its last try (counting on, it held it all 12 hours).
TEST(LogonThrottleTest, AGuessedNetworkLeaksAndLetsGoWithinHours) {
  CLogonThrottle throttle;
  const ULONGLONG start = 1000000, minute = 60000, hour = 3600000;
  ULONGLONG wait = 0, last = start;
  int guesses = 0;
  for (ULONGLONG at = start; at < start + 6 * hour; at += std::max<ULONGLONG>(wait, 1)) {
    CString address = FormatString("2001:db8:0:%02x%02x::1", guesses % 16 + 1, guesses / 16 % 256);
    if (!throttle.Begin("made-up", address, at, wait, TRUE)) continue;
    ++guesses;
    last = at;
    wait = 0;
  }
  std::vector<int> refusals(12, 0);
  for (ULONGLONG at = last + hour; at < last + 13 * hour; at += minute) {
    CLogonThrottle::Try tried;
    if (!throttle.Begin("owner", FormatString("2001:db8:0:ff%02x::1", static_cast<int>(at / minute % 256)), at, wait,
                        TRUE, &tried)) {
      ++refusals[(at - last) / hour - 1];
      continue;
    }
    throttle.Succeeded(tried, at);
  }
  EXPECT_GT(refusals.front(), 0);
  EXPECT_EQ(0, std::accumulate(refusals.begin() + 3, refusals.end(), 0));
}

// Once a network is beyond its free failures, every try from it counts toward it: a /64 held before
// keeps its /56 refused when it tries again after the delays, as a new /64 would.
TEST(LogonThrottleTest, ANetworkBeyondItsFreeFailuresCountsEveryTryOfIt) {
  CLogonThrottle throttle;
  ULONGLONG wait = 0, now = 30000;
  for (int network = 1; network <= 9; ++network) {
    for (int i = 0; i < 4; ++i) throttle.Begin("made-up", FormatString("2001:db8:0:1%02x::1", network), now, wait, TRUE);
  }
  ASSERT_TRUE(throttle.Begin("made-up", "2001:db8:0:101::1", now + 1000, wait, TRUE));
  EXPECT_FALSE(throttle.Begin("owner", "2001:db8:0:1ff::1", now + 1010, wait, TRUE));
  EXPECT_EQ(1990u, wait);
}

// The address that signed the account in is never refused for it, its own failures only slowing it; a
// stranger at another address of its /64 is refused as anyone there is (it was slowed only, for ever).
TEST(LogonThrottleTest, TheSignInExemptsItsExactAddressOnly) {
  const struct {
    const char* signedIn;
    const char* trying;
    BOOL tried;
  } cases[] = {{"2001:db8:0:100::1", "2001:db8:0:100::1", TRUE},
               {"2001:db8:0:100::1", "2001:db8:0:100::2", FALSE},
               {"10.0.0.1", "10.0.0.1", TRUE}};
  for (const auto& c : cases) {
    CLogonThrottle throttle;
    ULONGLONG wait = 0, now = 40000;
    CLogonThrottle::Try tried;
    ASSERT_TRUE(throttle.Begin("judy", c.signedIn, now, wait, TRUE, &tried));
    throttle.Succeeded(tried, now);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(throttle.Begin("judy", c.trying, now + 1000, wait, TRUE)) << c.trying;
    EXPECT_EQ(c.tried, throttle.Begin("judy", c.trying, now + 1000, wait, TRUE)) << c.trying;
    EXPECT_EQ(1000u, wait) << c.trying;
  }
}

// A success takes back from each level what its try counted there when it began, whatever the levels
// count by then. The owner (exempt at its address) tries from a /64 that has failed, its /56 one or two
// failures short of held, and another try goes ahead meanwhile: a stranger's from a fresh /64, which
// holds the /56, or the owner's own, which takes the /64 past its share. After the success the /56 lets
// go ahead no fresh /64's try (still held) or two (the owner's failure taken back).
TEST(LogonThrottleTest, ASuccessTakesBackWhatItsTryCountedOnly) {
  const struct {
    const char* name;
    DWORD slash64Failures;
    const char* betweenAccount;
    const char* between;
    int goAhead;
  } cases[] = {{"begun past its /64's share", 4, "made-up", "2001:db8:0:1ff::1", 0},
               {"begun within its /64's share", 3, "kim", "2001:db8:0:101::1", 2}};
  for (const auto& c : cases) {
    CLogonThrottle throttle;
    ULONGLONG wait = 0, now = 50000;
    CLogonThrottle::Try tried;
    ASSERT_TRUE(throttle.Begin("kim", "2001:db8:0:101::1", now, wait, TRUE, &tried));
    throttle.Succeeded(tried, now);
    for (DWORD i = 0; i < c.slash64Failures; ++i) {
      ASSERT_TRUE(throttle.Begin("made-up", "2001:db8:0:101::2", now, wait, TRUE));
    }
    for (int network = 2; network <= 8; ++network) {
      for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(throttle.Begin("made-up", FormatString("2001:db8:0:1%02x::1", network), now, wait, TRUE));
      }
    }
    ASSERT_TRUE(throttle.Begin("kim", "2001:db8:0:101::1", now, wait, TRUE, &tried)) << c.name;
    ASSERT_TRUE(throttle.Begin(c.betweenAccount, c.between, now, wait, TRUE)) << c.name;
    throttle.Succeeded(tried, now);
    int goAhead = 0;
    auto fresh = [&] { return FormatString("2001:db8:0:1%02x::1", 0x80 + goAhead); };
    while (goAhead < 4 && throttle.Begin("made-up", fresh(), now, wait, TRUE)) ++goAhead;
    EXPECT_EQ(c.goAhead, goAhead) << c.name;
  }
}

// An IPv6 peer tries with an account as its /64: a success from one address of it clears the account's
// counter for the whole /64 and takes its try back; another /64 keeps its failure. The sign-in is kept for
// the exact address.
TEST(LogonThrottleTest, AnIPv6PeersSuccessCountsForItsSlash64) {
  CLogonThrottle throttle;
  ULONGLONG wait = 0;
  CLogonThrottle::Try first;
  ASSERT_TRUE(throttle.Begin("frank", "2001:db8:0:1::1", 1000, wait, TRUE, &first));
  for (int i = 2; i <= 3; ++i) ASSERT_TRUE(throttle.Begin("frank", FormatString("2001:db8:0:%d::1", i), 1000, wait, TRUE));
  throttle.Succeeded(first, 1000);
  EXPECT_EQ(0u, throttle.GetFailures("frank", "2001:db8:0:1::2"));
  EXPECT_EQ(0u, throttle.GetSourceFailures("2001:db8:0:1::2"));
  EXPECT_EQ(1u, throttle.GetSourceFailures("2001:db8:0:2::9"));
  EXPECT_TRUE(throttle.HasSignedIn("2001:db8:0:1::1", 1000));
  EXPECT_FALSE(throttle.HasSignedIn("2001:db8:0:1::2", 1000));
}

}  // namespace

// Failure counters of the mobile log-on, against password guessing: per account name and source (a remote address, or
// the local account of a loopback peer), and per source. An IPv6 address counts as its /64 (one peer holds a /64 at
// least), the unit that is refused as an IPv4 address is, and its /56 and /48 count it too. A source's counter without
// a try for an hour is forgotten; a network's counters leak instead, in a table of their own that no number of other
// sources empties: a /56's and a /48's give back one failure an hour, tried or not, and count no further than the
// failure that brings the longest delay, so a rest does not empty a network guessed from, and it lets go within hours
// of the last try. A /56 counts each of its /64s' tries within the /64's share of it (4: its free failures and the one
// that holds it, given back one each 8 hours, so 8 shares come back as fast as the /56 leaks), and every try once more
// have failed so than 8 /64s make (32); a /64 past its share has its further tries counted apart, and they hold only
// the /64s past their shares. A /48 counts the tries its /56s count within their shares (33 each), every try once more
// have failed so than 4 /56s make (132), and, once more than one of its /56s has tried past its share within the hour
// (a /56 held, or a /64 of it past its share), their tries past their shares. So, at any pace: a /64 gets at most 299
// guesses a day; a /56 about 360 (328 as fast as it is let, over a fresh /64 a try or 8 /64s in turn; 57 at a try every
// 1.5 s resting an hour when refused), and it holds no owner of another /56, nor of another /64 of its own until more
// than 8 of its /64s have failed within their shares (strangers in 8 /64s or fewer never) when that owner's own
// failures leave its /64 within its share. An owner's own failures count as a stranger's would: once they take its /64
// past its share, strangers past theirs in its /56 hold it too until the share gives one back, 8 hours a failure
// (mistyped 4 times, then signing in each minute from a fresh address of its /64, it is refused about 460 of the first
// 480 minutes beside 1 to 7 guessing /64s, none after, none without a typo; 13 typos, 1,435 and 1,441 minutes of the
// first two days). Strangers past their shares in two /56s of a /48 or more count toward it together, to about 450
// guesses a day at most (383 to 410 as fast as they are let from 2 to 32 /56s, 158 from 4 /56s at that pace), and once
// they hold it the owner of a third /56 waits the /48's delays as they do (up to 5 minutes after each try that goes
// ahead) until it has given back its failures past the free ones (one signing in once a minute is let in again 4 hours
// after 6 hours of guessing). Each try counts as a failure from its start, so tries sent in parallel count too; a
// success takes its try back from the counters it was added to, and from no other. After the free failures, every
// further try of that account from that source, and every further try from that source, waits a delay that doubles with
// each failure, up to a cap; a try that comes within the delay is refused at once, without asking PAM and without
// holding the connection, and counts nothing. So a stranger's failures hold the stranger, never the account's owner
// trying from elsewhere. When strangers (remote peers of no listed host) failed for one account from many sources, each
// source counting once, or many other sources are held for it, every stranger's try for it is slowed (a slower brake on
// guessing from many places at once), never refused; a known peer's is not. The address that signed the account in
// before (the exact address, not its /64) is never refused for it and never braked: its own delays only slow it. The
// account names are counted whether or not they exist, so known and unknown accounts are answered alike; a name longer
// than any account's is refused before it is counted, and the tables keep digests, not names. Each of the seven tables
// keeps at most Limits::maxEntries (10,000: about 3 MB): a new entry in a full one takes the place of the one untried
// longest, or of the networks' the one that will have leaked empty soonest, found by an ordered index, so a try costs
// no pass over a table. One process-wide instance, thread-safe.
#pragma once

#include <mutex>
#include <vector>

#include "platform/String.h"
#include "platform/Win32Types.h"
#include "service/mobile/LogonCounters.h"

class CLogonThrottle {
 public:
  // Bytes of the longest account name tried.
  static constexpr int kMaxAccountName = 256;

  struct Limits {
    DWORD freeFailures = 3;
    ULONGLONG firstDelayMs = 1000;
    ULONGLONG maxDelayMs = 300000;
    // Sources counted for one account (a stranger's at its first failure, another once held) before
    // every stranger's try for it is slowed: the next one slows it the first delay, each further one
    // doubles it.
    DWORD freeHeldSources = 10;
    // How many of its next narrower networks' failures an IPv6 network is free of, each one's counting
    // within its share: /64s for a /56, /56s for a /48.
    DWORD freeNetworksIn56 = 8;
    DWORD freeNetworksIn48 = 4;
    // The longest a try that goes ahead is slowed.
    ULONGLONG maxSlowMs = 10000;
    // A counter without a try for this long is forgotten: an account and source's, a source's (an IPv6
    // address's /64), the brake's, a /48's of a /56's tries past its share. A network's failures no longer
    // are: they leak.
    ULONGLONG forgetMs = 3600000;
    // An IPv6 /56 or /48 gives back one of its failures each this long, whether tried or not (a /64's
    // share in its /56, freeNetworksIn56 times as long).
    ULONGLONG networkLeakMs = 3600000;
    // A source that signed an account in is remembered this long after its last sign-in.
    ULONGLONG signedInForgetMs = 30ull * 24 * 3600000;
    // Entries kept at most (per table). When a new one comes to a full table, the one untried longest goes,
    // or, of the networks' (which leak), the one that will have leaked empty soonest.
    size_t maxEntries = 10000;
  };

  // A try that went ahead, as Begin counted it: what its success takes back.
  struct Try {
    CString account;
    CString source;
    // The keys of the counters it was added to: the source's first, then its networks'.
    std::vector<CString> counted;
  };

  CLogonThrottle() = default;
  explicit CLogonThrottle(const Limits& limits) : m_limits(limits) {}
  static CLogonThrottle& Instance();

  // TRUE when the try may go ahead (it is counted) once waitMs have passed (0: at once); FALSE when it
  // is refused, with the milliseconds left of the longest delay that holds it (0 for a name longer than
  // kMaxAccountName). Only a stranger's try is braked. A try that goes ahead is described in tried, when
  // given, for Succeeded.
  BOOL Begin(const CString& account, const CString& source, ULONGLONG nowMs, ULONGLONG& waitMs, BOOL stranger = FALSE,
             Try* tried = nullptr);
  void Succeeded(const Try& tried, ULONGLONG nowMs);
  // TRUE when the source signed an account in within the time a sign-in is remembered.
  BOOL HasSignedIn(const CString& source, ULONGLONG nowMs) const;
  DWORD GetFailures(const CString& account, const CString& source) const;
  // Of the source's narrowest level (an IPv6 address's /64).
  DWORD GetSourceFailures(const CString& source) const;
  // What the account's brake counts: the strangers' sources that failed for it, and the other sources
  // whose failures for it are beyond the free ones.
  DWORD GetHeldSources(const CString& account) const;
  // The delay after that many failures.
  ULONGLONG DelayAfter(DWORD failures) const;

 private:
  // One of what a source counts as, and the failures it is free of.
  struct Level {
    CString key;
    DWORD freeFailures;
  };

  static CString Key(const CString& text);
  static CString PairKey(const CString& account, const CString& source);
  // Narrowest first: the source itself, or an IPv6 address's /64, /56 and /48.
  std::vector<Level> SourceLevels(const CString& source) const;
  // The delay after that many failures beyond the free ones.
  ULONGLONG DelayBeyond(DWORD failures, DWORD freeFailures) const;
  ULONGLONG Left(const CLogonCounters& table, const CString& key, DWORD freeFailures, ULONGLONG nowMs) const;
  // The longest delay of the source's levels that holds its try, once its networks have leaked to the time.
  ULONGLONG LevelsLeft(const std::vector<Level>& levels, ULONGLONG nowMs);
  // The keys of an IPv6 source's counters in its /56: its /64's share, and the tries past their shares.
  static CString ShareKey(const std::vector<Level>& levels);
  static CString ApartKey(const std::vector<Level>& levels);
  // Whether an IPv6 source's next try comes within its /64's share of its /56.
  BOOL IsWithinShare(const std::vector<Level>& levels) const;
  BOOL SignedInBefore(const CString& pairKey, ULONGLONG nowMs) const;
  // Whether the level has failed more than it is free of.
  BOOL IsBeyond(const Level& level) const;
  // Counts a try that goes ahead for the pair, the source's levels and, when the pair's failures reach
  // brakeAt (0: never), the account's brake; the keys of the counters it added to. The /48 counts the try
  // when its /56 counted it within its share (its free failures and the one that holds it), every try
  // once it is beyond its own free failures, and tries past their /56s' shares once more than one of its
  // /56s has had one.
  std::vector<CString> CountTry(const CString& pair, const CString& accountKey, const std::vector<Level>& levels,
                                DWORD brakeAt, ULONGLONG nowMs);
  // Counts the try toward its /56: within its /64's share, or once the /56 is beyond its free failures,
  // as the /56's own, else apart; whether the /56 counted it within its share.
  BOOL CountInSlash56(const std::vector<Level>& levels, ULONGLONG nowMs, std::vector<CString>& counted);
  // Notes a try past the narrower network's share within the network: how many of the network's narrower
  // networks have had one within the time a counter is kept.
  DWORD CountPastShare(const CString& network, const CString& narrower, ULONGLONG nowMs);
  // Notes a sign-in (now) under the key.
  void Remember(CLogonCounters& table, const CString& key, ULONGLONG nowMs);
  // The counter after one more failure.
  DWORD Count(CLogonCounters& table, const CString& key, ULONGLONG nowMs);
  // A network's counter after the try, which adds a failure (and its key to counted) until the delay is
  // the longest; the delay starts again all the same. It gives back one failure each leakMs.
  DWORD CountNetwork(const CString& key, DWORD freeFailures, ULONGLONG leakMs, ULONGLONG nowMs,
                     std::vector<CString>& counted);
  // Gives back the network counter's failures due by the time: one each period since it last did.
  void Leak(const CString& key, ULONGLONG nowMs);
  static void TakeBack(CLogonCounters& table, const CString& key);

  Limits m_limits;
  mutable std::mutex m_lock;
  // Keyed by the SHA-256 of the name, source or pair (hexadecimal).
  CLogonCounters m_pairs{m_limits.maxEntries};
  // The sources' own counters (an IPv6 address's /64's).
  CLogonCounters m_sources{m_limits.maxEntries};
  // The networks' counters, apart from the sources' so that no number of sources makes them forgotten: a
  // /56's and a /48's by their keys, a /64's share in its /56 by both, and the /56's tries counted apart
  // by its key and "apart".
  CLogonCounters m_networks{m_limits.maxEntries};
  // Keyed by a /48's key and the key of one of its /56s: the latter's tries past its share (held, or
  // counting them apart or not at all), and when the latest came.
  CLogonCounters m_pastShare{m_limits.maxEntries};
  // Per account: how many sources its brake counts (failures), and when the latest counted.
  CLogonCounters m_accounts{m_limits.maxEntries};
  // The pairs of an account and the exact address that signed it in, and the addresses that signed any
  // in, and when they last did.
  CLogonCounters m_signedIn{m_limits.maxEntries};
  CLogonCounters m_signedInSources{m_limits.maxEntries};
};

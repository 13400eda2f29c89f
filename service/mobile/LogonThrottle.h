// Failure counters of the mobile log-on, against password guessing: per account name and source (a remote
// address, or the local account of a loopback peer), and per source. An IPv6 address counts as its /64
// (one peer holds a /64 at least), the unit that is refused as an IPv4 address is; its /56 counts its
// /64s' failures too, each /64's until it is held, and its /48 the failures its /56s count, each /56's
// until it is held. A network is refused only once more have failed than that many of its next narrower
// networks make before they are held (8 /64s for a /56, 4 /56s for a /48), then counts every try of its
// own; and once more than one of its narrower networks has tried past its share (a /64 held, or a /56
// held or holding a held /64), it counts their tries past their shares too. So one peer's /64 holds no
// neighbour, nor one customer's /56 the others of its /48, whatever its pace and however it spreads its
// tries over its /64s (328 guesses a day, 329 over a few /64s in turn); strangers in two /56s of a /48 or
// more hold the /48, however they spread their tries, to about 430 guesses a day (428 over 16 /56s), and
// the owner of a third /56 waits the /48's delays as they do (up to 5 minutes after each try that goes
// ahead) until the /48 has had no try for an hour. Each try counts as a failure from its
// start, so tries sent in parallel count too; a success takes its try back from the levels that counted
// it, and from no other. After the free failures, every further try of that account from that source, and
// every further try from that source, waits a delay that doubles with each failure, up to a cap; a try
// that comes within the delay is refused at once, without asking PAM and without holding the connection,
// and counts nothing. So a stranger's failures hold the stranger, never the account's owner trying from
// elsewhere. When strangers (remote peers of no listed host) failed for one account from many sources,
// each source counting once, or many other sources are held for it, every stranger's try for it is slowed
// (a slower brake on guessing from many places at once), never refused; a known peer's is not. The address
// that signed the account in before (the exact address, not its /64) is never refused for it and never
// braked: its own delays only slow it. The account names are counted whether or not they exist, so known
// and unknown accounts are answered alike; a name longer than any account's is refused before it is
// counted, and the tables keep digests, not names. One process-wide instance, thread-safe.
#pragma once

#include <map>
#include <mutex>
#include <vector>

#include "platform/String.h"
#include "platform/Win32Types.h"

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
    // until it is held: /64s for a /56, /56s for a /48.
    DWORD freeNetworksIn56 = 8;
    DWORD freeNetworksIn48 = 4;
    // The longest a try that goes ahead is slowed.
    ULONGLONG maxSlowMs = 10000;
    // A counter without a try for this long is forgotten.
    ULONGLONG forgetMs = 3600000;
    // A source that signed an account in is remembered this long after its last sign-in.
    ULONGLONG signedInForgetMs = 30ull * 24 * 3600000;
    // Entries kept at most (per table); the oldest go first.
    size_t maxEntries = 10000;
  };

  // A try that went ahead, as Begin counted it: what its success takes back.
  struct Try {
    CString account;
    CString source;
    // The keys of the source's levels that counted it.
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
  struct Counter {
    DWORD failures = 0;
    ULONGLONG last = 0;
  };
  // Keyed by the SHA-256 of the name, source or pair (hexadecimal).
  typedef std::map<CString, Counter> Table;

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
  ULONGLONG Left(const Table& table, const CString& key, DWORD freeFailures, ULONGLONG nowMs) const;
  BOOL SignedInBefore(const CString& pairKey, ULONGLONG nowMs) const;
  // Whether the level has failed more than it is free of.
  BOOL IsBeyond(const Level& level) const;
  // Counts a try that goes ahead for the pair, the source's levels and, when the pair's failures reach
  // brakeAt (0: never), the account's brake; the keys of the levels that counted it. A network counts
  // the try when the next narrower level counted it within its share (its free failures and the one that
  // holds it), a try past that share once more than one of its narrower networks has had one, and every
  // try once it is beyond its own free failures.
  std::vector<CString> CountTry(const CString& pair, const CString& accountKey, const std::vector<Level>& levels,
                                DWORD brakeAt, ULONGLONG nowMs);
  // Notes a try past the narrower network's share within the network: how many of the network's narrower
  // networks have had one within the time a counter is kept.
  DWORD CountPastShare(const CString& network, const CString& narrower, ULONGLONG nowMs);
  // Notes a sign-in (now) under the key, making room first.
  void Remember(Table& table, const CString& key, ULONGLONG nowMs);
  // The counter after one more failure.
  DWORD Count(Table& table, const CString& key, ULONGLONG nowMs);
  // Makes room for a new entry: entries older than the age go, then the oldest while it is full.
  void MakeRoom(Table& table, ULONGLONG nowMs, ULONGLONG age) const;
  static DWORD Failures(const Table& table, const CString& key);
  static void TakeBack(Table& table, const CString& key);

  Limits m_limits;
  mutable std::mutex m_lock;
  Table m_pairs;
  Table m_sources;
  // Keyed by a network's key and the key of a narrower network of it: the latter's tries past its share
  // (beyond it, or not counted, a network within it being held), and when the latest came.
  Table m_pastShare;
  // Per account: how many sources its brake counts (failures), and when the latest counted.
  Table m_accounts;
  // The pairs of an account and the exact address that signed it in, and the addresses that signed any
  // in, and when they last did.
  Table m_signedIn;
  Table m_signedInSources;
};

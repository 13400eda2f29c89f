// Failure counters of the mobile log-on, against password guessing: per account name and source (a
// remote address, or the local account of a loopback peer), and per source. An IPv6 address is no
// source of its own, as one peer holds a /64 at least and often a /56 or a /48: it tries as its /64
// (with the account), and its /64, /56 and /48 are each a source. Each try counts as a
// failure from its start, so tries sent in parallel count too; a success takes its try back. After the
// free failures, every further try of that account from that source, and every further try from that
// source, waits a delay that doubles with each failure, up to a cap; a try that comes within the delay
// is refused at once, without asking PAM and without holding the connection, and counts nothing. So a
// stranger's failures hold the stranger, never the account's owner trying from elsewhere. When many
// sources are held for one account, or strangers (remote peers of no listed host) failed for it many
// times, each of their failures counting, every try for it is slowed (a slower brake on guessing from
// many places at once), never refused. A source that has signed the account in before is never refused for
// it: its own delays only slow it. The account names are counted whether or not they exist, so known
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
    // Sources held for one account before every try for it is slowed: the next held source slows it
    // the first delay, each further one doubles it.
    DWORD freeHeldSources = 10;
    // The longest a try that goes ahead is slowed.
    ULONGLONG maxSlowMs = 10000;
    // A counter without a try for this long is forgotten.
    ULONGLONG forgetMs = 3600000;
    // A source that signed an account in is remembered this long after its last sign-in.
    ULONGLONG signedInForgetMs = 30ull * 24 * 3600000;
    // Entries kept at most (per table); the oldest go first.
    size_t maxEntries = 10000;
  };

  CLogonThrottle() = default;
  explicit CLogonThrottle(const Limits& limits) : m_limits(limits) {}
  static CLogonThrottle& Instance();

  // TRUE when the try may go ahead (it is counted) once waitMs have passed (0: at once); FALSE when it
  // is refused, with the milliseconds left of the longest delay that holds it (0 for a name longer than
  // kMaxAccountName). A stranger's try counts toward the account's brake at once, another source's
  // once that source is held for the account.
  BOOL Begin(const CString& account, const CString& source, ULONGLONG nowMs, ULONGLONG& waitMs, BOOL stranger = FALSE);
  void Succeeded(const CString& account, const CString& source, ULONGLONG nowMs);
  // TRUE when the source signed an account in within the time a sign-in is remembered.
  BOOL HasSignedIn(const CString& source, ULONGLONG nowMs) const;
  DWORD GetFailures(const CString& account, const CString& source) const;
  // Of the source's narrowest level (an IPv6 address's /64).
  DWORD GetSourceFailures(const CString& source) const;
  // What the account's brake counts: the sources whose failures for the account are beyond the free
  // ones, and the strangers' failures.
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

  static CString Key(const CString& text);
  static CString PairKey(const CString& account, const CString& source);
  // The keys of what the source counts as, narrowest first: itself, or an IPv6 address's /64, /56 and /48.
  static std::vector<CString> SourceKeys(const CString& source);
  ULONGLONG Left(const Table& table, const CString& key, ULONGLONG nowMs) const;
  ULONGLONG BrakeLeft(const CString& accountKey, ULONGLONG nowMs) const;
  BOOL SignedInBefore(const CString& pairKey, ULONGLONG nowMs) const;
  // Notes a sign-in (now) under the key, making room first.
  void Remember(Table& table, const CString& key, ULONGLONG nowMs);
  // The counter after one more failure.
  DWORD Count(Table& table, const CString& key, ULONGLONG nowMs);
  // Makes room for a new entry: entries older than the age go, then the oldest while it is full.
  void MakeRoom(Table& table, ULONGLONG nowMs, ULONGLONG age) const;
  static DWORD Failures(const Table& table, const CString& key);

  Limits m_limits;
  mutable std::mutex m_lock;
  Table m_pairs;
  Table m_sources;
  // Per account: how many sources are held for it and failures of strangers (failures), and when the latest counted.
  Table m_accounts;
  // The pairs whose source signed the account in, and the sources that signed any in, and when they last did.
  Table m_signedIn;
  Table m_signedInSources;
};

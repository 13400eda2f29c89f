// Failure counters of the mobile log-on, against password guessing: per account name and source (a
// remote address, or the local account of a loopback peer), and per source. Each try counts as a
// failure from its start, so tries sent in parallel count too; a success takes its try back. After the
// free failures, every further try of that account from that source, and every further try from that
// source, waits a delay that doubles with each failure, up to a cap; a try that comes within the delay
// is refused at once, without asking PAM and without holding the connection, and counts nothing. So a
// stranger's failures hold the stranger, never the account's owner trying from elsewhere; only when many
// sources are held for one account does every try for it wait (a slower brake on guessing from many
// places at once). The account names are counted whether or not they exist, so known and unknown
// accounts are answered alike. One process-wide instance, thread-safe.
#pragma once

#include <map>
#include <mutex>

#include "platform/String.h"
#include "platform/Win32Types.h"

class CLogonThrottle {
 public:
  struct Limits {
    DWORD freeFailures = 3;
    ULONGLONG firstDelayMs = 1000;
    ULONGLONG maxDelayMs = 300000;
    // Sources held for one account before every try for it waits: the next held source makes it wait
    // the first delay, each further one doubles it.
    DWORD freeHeldSources = 10;
    // A counter without a try for this long is forgotten.
    ULONGLONG forgetMs = 3600000;
    // Counters kept at most (per table); the oldest go first.
    size_t maxEntries = 10000;
  };

  CLogonThrottle() = default;
  explicit CLogonThrottle(const Limits& limits) : m_limits(limits) {}
  static CLogonThrottle& Instance();

  // TRUE when the try may go ahead now (it is counted); FALSE with the milliseconds left of the
  // longest delay that holds it.
  BOOL Begin(const CString& account, const CString& source, ULONGLONG nowMs, ULONGLONG& waitMs);
  void Succeeded(const CString& account, const CString& source);
  DWORD GetFailures(const CString& account, const CString& source) const;
  DWORD GetSourceFailures(const CString& source) const;
  // The sources whose failures for the account are beyond the free ones.
  DWORD GetHeldSources(const CString& account) const;
  // The delay after that many failures.
  ULONGLONG DelayAfter(DWORD failures) const;

 private:
  struct Counter {
    DWORD failures = 0;
    ULONGLONG last = 0;
  };
  typedef std::map<CString, Counter> Table;

  static CString PairKey(const CString& account, const CString& source);
  ULONGLONG Left(const Table& table, const CString& key, ULONGLONG nowMs) const;
  ULONGLONG BrakeLeft(const CString& account, ULONGLONG nowMs) const;
  // The counter after one more failure.
  DWORD Count(Table& table, const CString& key, ULONGLONG nowMs);
  void Forget(Table& table, ULONGLONG nowMs) const;
  static DWORD Failures(const Table& table, const CString& key);

  Limits m_limits;
  mutable std::mutex m_lock;
  Table m_pairs;
  Table m_sources;
  // Per account: how many sources are held for it (failures), and when the latest became held.
  Table m_accounts;
};

// Failure counters of the mobile log-on, per account name and per source (a remote address, or the
// local account of a loopback peer), against password guessing. Each try counts as a failure from
// its start, so tries sent in parallel count too; a success takes its try back (and clears the
// account). After the free failures, every further try waits a delay that doubles with each failure,
// up to a cap; a try that comes within the delay is refused at once, without asking PAM and without
// holding the connection, and counts nothing. The account names are counted whether or not they
// exist, so known and unknown accounts are answered alike. One process-wide instance, thread-safe.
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
    // A counter without a try for this long is forgotten.
    ULONGLONG forgetMs = 3600000;
    // Counters kept at most (per table); the oldest go first.
    size_t maxEntries = 10000;
  };

  CLogonThrottle() = default;
  explicit CLogonThrottle(const Limits& limits) : m_limits(limits) {}
  static CLogonThrottle& Instance();

  // TRUE when the try may go ahead now (it is counted); FALSE with the milliseconds left of the
  // longer of the two delays.
  BOOL Begin(const CString& account, const CString& source, ULONGLONG nowMs, ULONGLONG& waitMs);
  void Succeeded(const CString& account, const CString& source);
  DWORD GetAccountFailures(const CString& account) const;
  DWORD GetSourceFailures(const CString& source) const;
  // The delay after that many failures.
  ULONGLONG DelayAfter(DWORD failures) const;

 private:
  struct Counter {
    DWORD failures = 0;
    ULONGLONG last = 0;
  };
  typedef std::map<CString, Counter> Table;

  ULONGLONG Left(const Table& table, const CString& key, ULONGLONG nowMs) const;
  void Count(Table& table, const CString& key, ULONGLONG nowMs);
  void Forget(Table& table, ULONGLONG nowMs) const;
  static DWORD Failures(const Table& table, const CString& key);

  Limits m_limits;
  mutable std::mutex m_lock;
  Table m_accounts;
  Table m_sources;
};

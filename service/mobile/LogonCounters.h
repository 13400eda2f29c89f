// One table of the log-on throttle's counters, keyed by digests, holding at most a given number. When a new
// key comes to a full table, the counter with the least left to remember goes: a counter forgotten after its
// last try, the one untried longest; a leaking one (a network's), the one that will have leaked empty
// soonest. An ordered index by that time keeps each step at O(log n), never a pass over the table. Not
// thread-safe: the throttle's lock guards it.
#pragma once

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "platform/String.h"
#include "platform/Win32Types.h"

class CLogonCounters {
 public:
  struct Counter {
    DWORD failures = 0;
    ULONGLONG last = 0;
    // A leaking counter's: when it last gave one back, or had its first, and how long it takes to give back
    // one (0: a counter forgotten after its last try).
    ULONGLONG leaked = 0;
    ULONGLONG leakMs = 0;
  };

  explicit CLogonCounters(size_t maxEntries) : m_maxEntries(maxEntries) {}

  // The key's counter, or nullptr.
  const Counter* Find(const CString& key) const;
  DWORD Failures(const CString& key) const;
  // The key's counter, or a new one (not stored until Put).
  Counter Get(const CString& key) const;
  // Stores the key's counter; a new key in a full table takes the place of the one that goes first.
  void Put(const CString& key, const Counter& counter);
  void Erase(const CString& key);
  // The counters of the keys that begin with the prefix.
  std::vector<Counter> WithPrefix(const CString& prefix) const;
  size_t Size() const { return m_entries.size(); }

 private:
  // When the counter has nothing left to remember (forgotten counters: ranked by their last try).
  static ULONGLONG GoesAt(const Counter& counter);
  void Unindex(std::map<CString, Counter>::const_iterator entry);
  // By the time, then by the key.
  typedef std::pair<ULONGLONG, const CString*> Going;
  struct Sooner {
    bool operator()(const Going& a, const Going& b) const {
      return a.first != b.first ? a.first < b.first : *a.second < *b.second;
    }
  };

  size_t m_maxEntries;
  std::map<CString, Counter> m_entries;
  // Every entry by GoesAt, pointing at its key in m_entries (a map's nodes stay put).
  std::set<Going, Sooner> m_byGoing;
};

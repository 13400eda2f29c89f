/*
 * Keeps counters in a map ordered by key, with a second index ordered by the time each one goes,
 * which picks the entry to drop. Put and Erase keep the two in step: an entry leaves the index
 * before its counter changes or its node is erased.
 */
#include "service/mobile/LogonCounters.h"

const CLogonCounters::Counter* CLogonCounters::Find(const CString& key) const {
  auto found = m_entries.find(key);
  return found == m_entries.end() ? nullptr : &found->second;
}

DWORD CLogonCounters::Failures(const CString& key) const {
  const Counter* counter = Find(key);
  return counter ? counter->failures : 0;
}

CLogonCounters::Counter CLogonCounters::Get(const CString& key) const {
  const Counter* counter = Find(key);
  return counter ? *counter : Counter();
}

// Three failures leaking one per 1000 ms since 5000 are gone at 8000.
ULONGLONG CLogonCounters::GoesAt(const Counter& counter) {
  return counter.leakMs ? counter.leaked + counter.failures * counter.leakMs : counter.last;
}

// Must run while the stored counter still has the values it was indexed with, as its position is
// computed from them.
void CLogonCounters::Unindex(std::map<CString, Counter>::const_iterator entry) {
  m_byGoing.erase({GoesAt(entry->second), &entry->first});
}

void CLogonCounters::Put(const CString& key, const Counter& counter) {
  auto found = m_entries.find(key);
  if (found != m_entries.end()) {
    Unindex(found);
  } else {
    if (m_entries.size() >= m_maxEntries && !m_byGoing.empty()) Erase(*m_byGoing.begin()->second);
    found = m_entries.emplace(key, counter).first;
  }
  found->second = counter;
  m_byGoing.insert({GoesAt(counter), &found->first});
}

void CLogonCounters::Erase(const CString& key) {
  auto found = m_entries.find(key);
  if (found == m_entries.end()) return;
  Unindex(found);
  m_entries.erase(found);
}

std::vector<CLogonCounters::Counter> CLogonCounters::WithPrefix(const CString& prefix) const {
  std::vector<Counter> counters;
  // Sorted keys put those sharing a prefix side by side, so the first that differs ends the loop.
  for (auto it = m_entries.lower_bound(prefix);
       it != m_entries.end() && it->first.str().compare(0, prefix.str().size(), prefix.str()) == 0; ++it) {
    counters.push_back(it->second);
  }
  return counters;
}

#include "service/mobile/LogonThrottle.h"

#include <algorithm>

CLogonThrottle& CLogonThrottle::Instance() {
  static CLogonThrottle throttle;
  return throttle;
}

CString CLogonThrottle::PairKey(const CString& account, const CString& source) {
  // The length first, so that no account name and source run into another pair's.
  return FormatString("%d:%s%s", account.GetLength(), account.GetString(), source.GetString());
}

ULONGLONG CLogonThrottle::DelayAfter(DWORD failures) const {
  if (failures <= m_limits.freeFailures) return 0;
  DWORD doublings = std::min<DWORD>(failures - m_limits.freeFailures - 1, 40);
  return std::min(m_limits.firstDelayMs << doublings, m_limits.maxDelayMs);
}

ULONGLONG CLogonThrottle::Left(const Table& table, const CString& key, ULONGLONG nowMs) const {
  auto found = table.find(key);
  if (found == table.end()) return 0;
  ULONGLONG until = found->second.last + DelayAfter(found->second.failures);
  return nowMs < until ? until - nowMs : 0;
}

ULONGLONG CLogonThrottle::BrakeLeft(const CString& account, ULONGLONG nowMs) const {
  auto found = m_accounts.find(account);
  if (found == m_accounts.end() || found->second.failures <= m_limits.freeHeldSources) return 0;
  ULONGLONG delay = DelayAfter(found->second.failures - m_limits.freeHeldSources + m_limits.freeFailures);
  ULONGLONG until = found->second.last + delay;
  return nowMs < until ? until - nowMs : 0;
}

void CLogonThrottle::Forget(Table& table, ULONGLONG nowMs) const {
  for (auto it = table.begin(); it != table.end();) {
    it = nowMs - it->second.last >= m_limits.forgetMs ? table.erase(it) : std::next(it);
  }
  while (table.size() >= m_limits.maxEntries) {
    auto oldest = std::min_element(table.begin(), table.end(),
                                   [](const auto& a, const auto& b) { return a.second.last < b.second.last; });
    table.erase(oldest);
  }
}

DWORD CLogonThrottle::Count(Table& table, const CString& key, ULONGLONG nowMs) {
  if (table.find(key) == table.end() && table.size() >= m_limits.maxEntries) Forget(table, nowMs);
  Counter& counter = table[key];
  if (counter.failures && nowMs - counter.last >= m_limits.forgetMs) counter.failures = 0;
  ++counter.failures;
  counter.last = nowMs;
  return counter.failures;
}

BOOL CLogonThrottle::Begin(const CString& account, const CString& source, ULONGLONG nowMs, ULONGLONG& waitMs) {
  std::lock_guard<std::mutex> held(m_lock);
  CString pair = PairKey(account, source);
  waitMs = std::max({Left(m_pairs, pair, nowMs), Left(m_sources, source, nowMs), BrakeLeft(account, nowMs)});
  if (waitMs) return FALSE;
  if (Count(m_pairs, pair, nowMs) == m_limits.freeFailures + 1) Count(m_accounts, account, nowMs);
  Count(m_sources, source, nowMs);
  return TRUE;
}

void CLogonThrottle::Succeeded(const CString& account, const CString& source) {
  std::lock_guard<std::mutex> held(m_lock);
  m_pairs.erase(PairKey(account, source));
  auto found = m_sources.find(source);
  if (found != m_sources.end() && --found->second.failures == 0) m_sources.erase(found);
}

DWORD CLogonThrottle::Failures(const Table& table, const CString& key) {
  auto found = table.find(key);
  return found == table.end() ? 0 : found->second.failures;
}

DWORD CLogonThrottle::GetFailures(const CString& account, const CString& source) const {
  std::lock_guard<std::mutex> held(m_lock);
  return Failures(m_pairs, PairKey(account, source));
}

DWORD CLogonThrottle::GetSourceFailures(const CString& source) const {
  std::lock_guard<std::mutex> held(m_lock);
  return Failures(m_sources, source);
}

DWORD CLogonThrottle::GetHeldSources(const CString& account) const {
  std::lock_guard<std::mutex> held(m_lock);
  return Failures(m_accounts, account);
}

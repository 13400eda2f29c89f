#include "service/mobile/LogonThrottle.h"

#include <openssl/evp.h>

#include <algorithm>

#include "commonlibcpp/net/AddressNetwork.h"

CLogonThrottle& CLogonThrottle::Instance() {
  static CLogonThrottle throttle;
  return throttle;
}

CString CLogonThrottle::Key(const CString& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.GetString(), static_cast<size_t>(text.GetLength()), digest, &length, EVP_sha256(), nullptr);
  CString key;
  for (unsigned int i = 0; i < length; ++i) key += FormatString("%02x", digest[i]);
  return key;
}

CString CLogonThrottle::PairKey(const CString& account, const CString& source) {
  // The length first, so that no account name and source run into another pair's.
  return Key(FormatString("%d:%s%s", account.GetLength(), account.GetString(), source.GetString()));
}

std::vector<CString> CLogonThrottle::SourceKeys(const CString& source) {
  CString unit = AddressNetwork(source, 64);
  if (unit.IsEmpty()) return {Key(source)};
  return {Key(unit), Key(AddressNetwork(source, 56)), Key(AddressNetwork(source, 48))};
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

ULONGLONG CLogonThrottle::BrakeLeft(const CString& accountKey, ULONGLONG nowMs) const {
  auto found = m_accounts.find(accountKey);
  if (found == m_accounts.end() || found->second.failures <= m_limits.freeHeldSources) return 0;
  ULONGLONG delay = DelayAfter(found->second.failures - m_limits.freeHeldSources + m_limits.freeFailures);
  ULONGLONG until = found->second.last + delay;
  return nowMs < until ? until - nowMs : 0;
}

BOOL CLogonThrottle::SignedInBefore(const CString& pairKey, ULONGLONG nowMs) const {
  auto found = m_signedIn.find(pairKey);
  return found != m_signedIn.end() && nowMs - found->second.last < m_limits.signedInForgetMs;
}

void CLogonThrottle::MakeRoom(Table& table, ULONGLONG nowMs, ULONGLONG age) const {
  for (auto it = table.begin(); it != table.end();) {
    it = nowMs - it->second.last >= age ? table.erase(it) : std::next(it);
  }
  while (table.size() >= m_limits.maxEntries) {
    auto oldest = std::min_element(table.begin(), table.end(),
                                   [](const auto& a, const auto& b) { return a.second.last < b.second.last; });
    table.erase(oldest);
  }
}

DWORD CLogonThrottle::Count(Table& table, const CString& key, ULONGLONG nowMs) {
  if (table.find(key) == table.end() && table.size() >= m_limits.maxEntries) MakeRoom(table, nowMs, m_limits.forgetMs);
  Counter& counter = table[key];
  if (counter.failures && nowMs - counter.last >= m_limits.forgetMs) counter.failures = 0;
  ++counter.failures;
  counter.last = nowMs;
  return counter.failures;
}

BOOL CLogonThrottle::Begin(const CString& account, const CString& source, ULONGLONG nowMs, ULONGLONG& waitMs,
                          BOOL stranger) {
  waitMs = 0;
  if (account.GetLength() > kMaxAccountName) return FALSE;
  std::vector<CString> sourceKeys = SourceKeys(source);
  CString pair = PairKey(account, sourceKeys.front()), accountKey = Key(account);
  std::lock_guard<std::mutex> held(m_lock);
  ULONGLONG own = Left(m_pairs, pair, nowMs);
  for (const CString& key : sourceKeys) own = std::max(own, Left(m_sources, key, nowMs));
  BOOL signedIn = SignedInBefore(pair, nowMs);
  if (own && !signedIn) {
    waitMs = own;
    return FALSE;
  }
  waitMs = std::min(signedIn ? own : BrakeLeft(accountKey, nowMs), m_limits.maxSlowMs);
  DWORD pairFailures = Count(m_pairs, pair, nowMs);
  if (stranger || pairFailures == m_limits.freeFailures + 1) Count(m_accounts, accountKey, nowMs);
  for (const CString& key : sourceKeys) Count(m_sources, key, nowMs);
  return TRUE;
}

void CLogonThrottle::Succeeded(const CString& account, const CString& source, ULONGLONG nowMs) {
  std::vector<CString> sourceKeys = SourceKeys(source);
  CString pair = PairKey(account, sourceKeys.front()), sourceKey = Key(source);
  std::lock_guard<std::mutex> held(m_lock);
  m_pairs.erase(pair);
  for (const CString& key : sourceKeys) {
    auto found = m_sources.find(key);
    if (found != m_sources.end() && --found->second.failures == 0) m_sources.erase(found);
  }
  Remember(m_signedIn, pair, nowMs);
  Remember(m_signedInSources, sourceKey, nowMs);
}

void CLogonThrottle::Remember(Table& table, const CString& key, ULONGLONG nowMs) {
  if (table.find(key) == table.end() && table.size() >= m_limits.maxEntries) {
    MakeRoom(table, nowMs, m_limits.signedInForgetMs);
  }
  table[key].last = nowMs;
}

BOOL CLogonThrottle::HasSignedIn(const CString& source, ULONGLONG nowMs) const {
  CString key = Key(source);
  std::lock_guard<std::mutex> held(m_lock);
  auto found = m_signedInSources.find(key);
  return found != m_signedInSources.end() && nowMs - found->second.last < m_limits.signedInForgetMs;
}

DWORD CLogonThrottle::Failures(const Table& table, const CString& key) {
  auto found = table.find(key);
  return found == table.end() ? 0 : found->second.failures;
}

DWORD CLogonThrottle::GetFailures(const CString& account, const CString& source) const {
  CString pair = PairKey(account, SourceKeys(source).front());
  std::lock_guard<std::mutex> held(m_lock);
  return Failures(m_pairs, pair);
}

DWORD CLogonThrottle::GetSourceFailures(const CString& source) const {
  CString key = SourceKeys(source).front();
  std::lock_guard<std::mutex> held(m_lock);
  return Failures(m_sources, key);
}

DWORD CLogonThrottle::GetHeldSources(const CString& account) const {
  CString key = Key(account);
  std::lock_guard<std::mutex> held(m_lock);
  return Failures(m_accounts, key);
}

#include "service/program/AccountLookups.h"

PeerAccount CAccountLookups::Find(uid_t uid, ULONGLONG now) {
  std::lock_guard<std::mutex> hold(m_lock);
  auto found = m_entries.find(uid);
  if (found != m_entries.end() && now - found->second.at < kLifetimeMs) return found->second.account;
  Entry& entry = m_entries[uid];
  entry.account = m_lookup(uid);
  entry.at = now;
  return entry.account;
}

void CAccountLookups::Clear() {
  std::lock_guard<std::mutex> hold(m_lock);
  m_entries.clear();
}

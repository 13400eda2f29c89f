#include "service/program/ConnectionBudget.h"

CString CConnectionBudget::SourceOf(const SessionPeer& peer) { return peer.Source(); }

CConnectionBudget::Refusal CConnectionBudget::Take(const CString& source) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_count >= m_total) return Refusal::Listener;
  if (!source.IsEmpty()) {
    UINT& taken = m_bySource[source];
    if (taken >= m_perSource) {
      if (taken == 0) m_bySource.erase(source);
      return Refusal::Source;
    }
    ++taken;
  }
  ++m_count;
  return Refusal::None;
}

void CConnectionBudget::Give(const CString& source) {
  std::lock_guard<std::mutex> guard(m_lock);
  --m_count;
  if (source.IsEmpty()) return;
  auto taken = m_bySource.find(source);
  if (taken != m_bySource.end() && --taken->second == 0) m_bySource.erase(taken);
}

BOOL CConnectionBudget::MayLogRefusal(const CString& source, ULONGLONG now) {
  std::lock_guard<std::mutex> guard(m_lock);
  auto last = m_lastRefusalLogged.find(source);
  if (last != m_lastRefusalLogged.end() && now - last->second < 1000) return FALSE;
  m_lastRefusalLogged[source] = now;
  // Forget sources quiet for a while, so the table stays small.
  if (m_lastRefusalLogged.size() > 4096) {
    std::erase_if(m_lastRefusalLogged, [now](const auto& item) { return now - item.second >= 1000; });
  }
  return TRUE;
}

UINT CConnectionBudget::GetCount() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_count;
}

UINT CConnectionBudget::GetCount(const CString& source) const {
  std::lock_guard<std::mutex> guard(m_lock);
  auto taken = m_bySource.find(source);
  return taken == m_bySource.end() ? 0 : taken->second;
}

#include "service/program/ConnectionBudget.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

#include "platform/SystemTime.h"
#include "service/program/ServiceWorker.h"

namespace {

// The network of a remote address: its /24 (IPv4) or /64 (IPv6); the text itself when it is neither.
CString AddressPrefix(const CString& address) {
  in_addr v4{};
  if (inet_pton(AF_INET, address, &v4) == 1) {
    v4.s_addr &= htonl(0xFFFFFF00u);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &v4, text, sizeof(text));
    return FormatString("%s/24", text);
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, address, &v6) != 1) return address;
  memset(v6.s6_addr + 8, 0, 8);
  char text[INET6_ADDRSTRLEN] = {};
  inet_ntop(AF_INET6, &v6, text, sizeof(text));
  return FormatString("%s/64", text);
}

}  // namespace

CConnectionBudget::CConnectionBudget(DWORD total, DWORD perSource)
    : m_total(total * kDescriptorsPerConnection),
      m_othersTotal((total - (total >= 2 ? std::max<DWORD>(1, total / 8) : 0)) * kDescriptorsPerConnection),
      m_strangersTotal(std::max<DWORD>(1, total / 4) * kDescriptorsPerConnection),
      m_perSource(std::clamp<DWORD>(perSource, 1, std::max<DWORD>(1, total / 4)) * kDescriptorsPerConnection),
      m_strangerShare(std::clamp<DWORD>(m_strangersTotal / 4, kDescriptorsPerConnection,
                                        kStrangerConnectionsPerSource * kDescriptorsPerConnection)) {}

BOOL CConnectionBudget::TakePlace(const std::shared_ptr<CConnectionBudget>& budget, const SessionPeer& peer,
                                  CPlace& place, UINT mainConnection, UINT connection) {
  CString source = SourceOf(peer);
  PeerKind kind = KindOf(peer);
  Refusal refusal = budget->Take(source, kind);
  if (refusal == Refusal::None) {
    place = CPlace(budget, source, kind);
    return TRUE;
  }
  if (!budget->MayLogRefusal(source, GetTickCount64())) return FALSE;
  if (refusal == Refusal::Listener) {
    SVC_LOG(PRIORITY_WARN, "[%u] %u connections are served already: connection %u is closed", mainConnection,
            budget->GetTotal(), connection);
  } else if (refusal == Refusal::Strangers) {
    SVC_LOG(PRIORITY_WARN, "[%u] peers of no listed host or account hold their %u connections already: connection %u "
            "from %s is closed", mainConnection, budget->GetStrangersTotal(), connection, source.GetString());
  } else {
    SVC_LOG(PRIORITY_WARN, "[%u] %s has %u connections already: connection %u is closed", mainConnection,
            source.GetString(), budget->GetShare(kind), connection);
  }
  return FALSE;
}

CString CConnectionBudget::SourceOf(const SessionPeer& peer) {
  return KindOf(peer) == PeerKind::Stranger ? AddressPrefix(peer.address) : peer.Source();
}

CConnectionBudget::PeerKind CConnectionBudget::KindOf(const SessionPeer& peer) {
  if (peer.administrator) return PeerKind::Administrator;
  return peer.local || peer.printPeer ? PeerKind::Known : PeerKind::Stranger;
}

CConnectionBudget::Refusal CConnectionBudget::Take(const CString& source, PeerKind kind) {
  const DWORD one = kDescriptorsPerConnection;
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_count + one > m_total) return Refusal::Listener;
  if (kind == PeerKind::Administrator) {
    m_count += one;
    return Refusal::None;
  }
  if (m_others + one > m_othersTotal) return Refusal::Listener;
  if (kind == PeerKind::Stranger && m_strangers + one > m_strangersTotal) return Refusal::Strangers;
  UINT& taken = m_bySource[source];
  if (taken + one > (kind == PeerKind::Stranger ? m_strangerShare : m_perSource)) {
    if (taken == 0) m_bySource.erase(source);
    return Refusal::Source;
  }
  taken += one;
  m_count += one;
  m_others += one;
  if (kind == PeerKind::Stranger) m_strangers += one;
  return Refusal::None;
}

void CConnectionBudget::Give(const CString& source, PeerKind kind) {
  const DWORD one = kDescriptorsPerConnection;
  std::lock_guard<std::mutex> guard(m_lock);
  m_count -= one;
  if (kind == PeerKind::Administrator) return;
  m_others -= one;
  if (kind == PeerKind::Stranger) m_strangers -= one;
  auto taken = m_bySource.find(source);
  if (taken == m_bySource.end()) return;
  taken->second -= one;
  if (taken->second == 0) m_bySource.erase(taken);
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
  return m_count / kDescriptorsPerConnection;
}

UINT CConnectionBudget::GetCount(const CString& source) const {
  std::lock_guard<std::mutex> guard(m_lock);
  auto taken = m_bySource.find(source);
  return taken == m_bySource.end() ? 0 : taken->second / kDescriptorsPerConnection;
}

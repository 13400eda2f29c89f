#include "service/program/ConnectionBudget.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

#include "platform/SystemTime.h"
#include "service/program/ServiceWorker.h"

namespace {

// The network of a remote address: its /24 (IPv4) or /64 (IPv6, a link-local one on its link:
// "fe80::/64%eth0"); the text itself when it is neither.
CString AddressPrefix(const CString& text) {
  int percent = text.Find('%');
  CString address = percent < 0 ? text : text.Left(percent), zone = percent < 0 ? CString() : text.Mid(percent);
  in_addr v4{};
  if (inet_pton(AF_INET, address, &v4) == 1) {
    v4.s_addr &= htonl(0xFFFFFF00u);
    char network[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &v4, network, sizeof(network));
    return FormatString("%s/24", network);
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, address, &v6) != 1) return text;
  memset(v6.s6_addr + 8, 0, 8);
  char network[INET6_ADDRSTRLEN] = {};
  inet_ntop(AF_INET6, &v6, network, sizeof(network));
  return FormatString("%s/64%s", network, zone.GetString());
}

// The count of the key; 0 when the map has none.
UINT Counted(const std::map<CString, UINT>& counts, const CString& key) {
  auto found = counts.find(key);
  return found == counts.end() ? 0 : found->second;
}

// Bytes came within kArrivingWithin; a stamp later than now came while the budget's lock was taken.
BOOL Arriving(const std::atomic<ULONGLONG>& lastReceive, ULONGLONG now) {
  ULONGLONG last = lastReceive.load(std::memory_order_relaxed);
  return last != 0 && now < last + CConnectionBudget::kArrivingWithin;
}

void Step(std::map<CString, UINT>& counts, const CString& key, BOOL add) {
  UINT& count = counts[key];
  count = add ? count + CConnectionBudget::kDescriptorsPerConnection
              : count - CConnectionBudget::kDescriptorsPerConnection;
  if (count == 0) counts.erase(key);
}

}  // namespace

void CConnectionBudget::CPlace::AwaitRequest(SOCKET socket, const std::atomic<ULONGLONG>& lastReceive) {
  if (m_budget) m_budget->SetAwaiting(m_id, socket, &lastReceive);
}

BOOL CConnectionBudget::CPlace::RequestReceived() {
  return !m_budget || m_budget->SetAwaiting(m_id, INVALID_SOCKET, nullptr);
}

BOOL CConnectionBudget::CPlace::Evicted() const { return m_budget && m_budget->IsEvicted(m_id); }

BOOL CConnectionBudget::CPlace::MoveTo(const SessionPeer& peer, UINT connection) {
  std::shared_ptr<CConnectionBudget> budget = m_budget;
  Release();
  return budget && TakePlace(budget, peer, *this, m_mainConnection, connection);
}

void CConnectionBudget::CPlace::Release() {
  if (m_budget) std::exchange(m_budget, nullptr)->Give(m_id);
}

CConnectionBudget::CConnectionBudget(DWORD total, DWORD perSource, Vouch vouch)
    : m_total(total * kDescriptorsPerConnection),
      m_othersTotal((total - (total >= 2 ? std::max<DWORD>(1, total / 8) : 0)) * kDescriptorsPerConnection),
      m_strangersTotal(std::max<DWORD>(1, total / 4) * kDescriptorsPerConnection),
      m_perSource(std::clamp<DWORD>(perSource, 1, std::max<DWORD>(1, total / 4)) * kDescriptorsPerConnection),
      m_strangerShare(std::clamp<DWORD>(m_strangersTotal / 4, kDescriptorsPerConnection,
                                        kStrangerConnectionsPerSource * kDescriptorsPerConnection)),
      m_addressShare(std::max<DWORD>(1, m_strangerShare / kDescriptorsPerConnection / kStrangerAddressPart) *
                     kDescriptorsPerConnection),
      m_vouch(std::move(vouch)) {}

BOOL CConnectionBudget::TakePlace(const std::shared_ptr<CConnectionBudget>& budget, const SessionPeer& peer,
                                  CPlace& place, UINT mainConnection, UINT connection) {
  Claim claim = budget->ClaimOf(peer);
  ULONGLONG id = 0;
  Refusal refusal = budget->Take(claim, GetTickCount64(), id);
  if (refusal == Refusal::None) {
    place = CPlace(budget, id, mainConnection);
    return TRUE;
  }
  const CString& source = refusal == Refusal::Address ? claim.address : claim.source;
  if (!budget->MayLogRefusal(source, GetTickCount64())) return FALSE;
  if (refusal == Refusal::Listener) {
    SVC_LOG(PRIORITY_WARN, "[%u] %u connections are served already: connection %u is closed", mainConnection,
            budget->GetTotal(), connection);
  } else if (refusal == Refusal::Strangers) {
    SVC_LOG(PRIORITY_WARN, "[%u] peers of no listed host or account hold their %u connections already: connection %u "
            "from %s is closed", mainConnection, budget->GetStrangersTotal(), connection, source.GetString());
  } else {
    DWORD share = refusal == Refusal::Address ? budget->GetAddressShare() : budget->GetShare(claim.kind);
    SVC_LOG(PRIORITY_WARN, "[%u] %s has %u connections already: connection %u is closed", mainConnection,
            source.GetString(), share, connection);
  }
  return FALSE;
}

CConnectionBudget::Claim CConnectionBudget::ClaimOf(const SessionPeer& peer) const {
  if (peer.administrator) return {peer.Source(), PeerKind::Administrator, ""};
  if (peer.local || peer.printPeer || (m_vouch && m_vouch(peer.address))) return {peer.Source(), PeerKind::Known, ""};
  return {AddressPrefix(peer.address), PeerKind::Stranger, peer.address};
}

CConnectionBudget::Refusal CConnectionBudget::Take(const Claim& claim, ULONGLONG now, ULONGLONG& id) {
  std::lock_guard<std::mutex> guard(m_lock);
  Refusal refusal = Admit(claim, now);
  if (refusal != Refusal::None) return refusal;
  Count(claim, TRUE);
  id = m_nextId++;
  m_holders[id].claim = claim;
  return Refusal::None;
}

CConnectionBudget::Refusal CConnectionBudget::Admit(const Claim& claim, ULONGLONG now) {
  const DWORD one = kDescriptorsPerConnection;
  if (m_count + one > m_total) return Refusal::Listener;
  if (claim.kind == PeerKind::Administrator) return Refusal::None;
  if (m_others + one > m_othersTotal) return Refusal::Listener;
  if (claim.kind == PeerKind::Known) {
    return Counted(m_bySource, claim.source) + one > m_perSource ? Refusal::Source : Refusal::None;
  }
  if (Counted(m_byAddress, claim.address) + one > m_addressShare) return Refusal::Address;
  if (Counted(m_bySource, claim.source) + one > m_strangerShare && !Evict(claim, &claim.source, now)) {
    return Refusal::Source;
  }
  if (m_strangers + one > m_strangersTotal && !Evict(claim, nullptr, now)) return Refusal::Strangers;
  return Refusal::None;
}

BOOL CConnectionBudget::Evict(const Claim& claim, const CString* source, ULONGLONG now) {
  // Ids start at 1: 0 is none.
  ULONGLONG own = 0;
  for (ULONGLONG id : m_awaiting) {
    const Holder& holder = m_holders.at(id);
    if (source && holder.claim.source != *source) continue;
    if (!Arriving(*holder.lastReceive, now)) {
      TakeAway(id);
      return TRUE;
    }
    if (own == 0 && holder.claim.address == claim.address) own = id;
  }
  if (own != 0) TakeAway(own);
  return own != 0;
}

void CConnectionBudget::TakeAway(ULONGLONG id) {
  Holder& holder = m_holders.at(id);
  shutdown(holder.awaiting, SHUT_RDWR);
  holder.awaiting = INVALID_SOCKET;
  holder.lastReceive = nullptr;
  holder.evicted = TRUE;
  m_awaiting.erase(id);
  Count(holder.claim, FALSE);
}

void CConnectionBudget::Count(const Claim& claim, BOOL add) {
  const DWORD one = kDescriptorsPerConnection;
  m_count = add ? m_count + one : m_count - one;
  if (claim.kind == PeerKind::Administrator) return;
  m_others = add ? m_others + one : m_others - one;
  Step(m_bySource, claim.source, add);
  if (claim.kind != PeerKind::Stranger) return;
  m_strangers = add ? m_strangers + one : m_strangers - one;
  Step(m_byAddress, claim.address, add);
}

void CConnectionBudget::Give(ULONGLONG id) {
  std::lock_guard<std::mutex> guard(m_lock);
  auto holder = m_holders.find(id);
  if (holder == m_holders.end()) return;
  if (!holder->second.evicted) Count(holder->second.claim, FALSE);
  m_awaiting.erase(id);
  m_holders.erase(holder);
}

BOOL CConnectionBudget::SetAwaiting(ULONGLONG id, SOCKET socket, const std::atomic<ULONGLONG>* lastReceive) {
  std::lock_guard<std::mutex> guard(m_lock);
  auto holder = m_holders.find(id);
  if (holder == m_holders.end() || holder->second.evicted) return FALSE;
  if (holder->second.claim.kind != PeerKind::Stranger) return TRUE;
  holder->second.awaiting = socket;
  holder->second.lastReceive = lastReceive;
  if (socket == INVALID_SOCKET) {
    m_awaiting.erase(id);
  } else {
    m_awaiting.insert(id);
  }
  return TRUE;
}

BOOL CConnectionBudget::IsEvicted(ULONGLONG id) const {
  std::lock_guard<std::mutex> guard(m_lock);
  auto holder = m_holders.find(id);
  return holder != m_holders.end() && holder->second.evicted;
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
  return Counted(m_bySource, source) / kDescriptorsPerConnection;
}

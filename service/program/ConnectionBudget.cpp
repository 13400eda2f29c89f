/*
 * Admits connections against limits counted in descriptors: the total, the part open to others
 * than administrators, the strangers' part, and shares by source, network and address. TakePlace
 * turns a peer into a claim; Take admits and counts it under m_lock and records a holder, whose id
 * the CPlace carries until Release. A stranger's place that still awaits its request can be taken
 * away for another stranger: its count goes at once, its holder when the place is given back.
 * Admit, Evict, TakeAway and Count run with m_lock held by their caller.
 */
#include "service/program/ConnectionBudget.h"

#include <sys/socket.h>

#include <algorithm>

#include "commonlibcpp/net/AddressNetwork.h"
#include "platform/SystemTime.h"
#include "service/program/ServiceWorker.h"

namespace {

// A stranger's claim by its address: an IPv4 address in its /24; an IPv6 address as its /64, in its /56
// and /48; a text that is neither, itself.
CConnectionBudget::Claim StrangersClaim(const CString& address) {
  const CConnectionBudget::PeerKind stranger = CConnectionBudget::PeerKind::Stranger;
  CString v6 = AddressNetwork(address, 64);
  // From wide to narrow: the /48 is the source, the /56 the network, the /64 the address.
  if (!v6.IsEmpty()) return {AddressNetwork(address, 48), stranger, v6, AddressNetwork(address, 56)};
  CString v4 = AddressNetwork(address, 24);
  // No level lies between the /24 and the address, and the empty network makes Admit and Count
  // skip that one.
  return {v4.IsEmpty() ? address : v4, stranger, address, ""};
}

// Half of a share in descriptors, at least one connection.
DWORD HalfOf(DWORD share) {
  // Worked out in whole connections and scaled back, as the counts move in steps of
  // kDescriptorsPerConnection.
  return std::max<DWORD>(1, share / CConnectionBudget::kDescriptorsPerConnection / CConnectionBudget::kStrangerAddressPart) *
         CConnectionBudget::kDescriptorsPerConnection;
}

// The count of the key; 0 when the map has none.
UINT Counted(const std::map<CString, UINT>& counts, const CString& key) {
  auto found = counts.find(key);
  return found == counts.end() ? 0 : found->second;
}

// The time was within kArrivingWithin before now (0: never); a stamp later than now came while the
// budget's lock was taken.
BOOL Within(ULONGLONG at, ULONGLONG now) { return at != 0 && now < at + CConnectionBudget::kArrivingWithin; }

// A key at zero is erased, so the map holds only keys with places. Every subtraction must match an
// earlier addition of the same key, or the unsigned count wraps.
void Step(std::map<CString, UINT>& counts, const CString& key, BOOL add) {
  UINT& count = counts[key];
  count = add ? count + CConnectionBudget::kDescriptorsPerConnection
              : count - CConnectionBudget::kDescriptorsPerConnection;
  if (count == 0) counts.erase(key);
}

}  // namespace

// The budget keeps a pointer to a stranger's lastReceive, and Evict reads through it: the atomic
// must live until RequestReceived or Release.
void CConnectionBudget::CPlace::AwaitRequest(SOCKET socket, const std::atomic<ULONGLONG>& lastReceive) {
  if (m_budget) m_budget->SetAwaiting(m_id, socket, &lastReceive);
}

// Takes the place out of those that Evict may choose. FALSE means that it was evicted first; a
// CPlace without a budget answers TRUE.
BOOL CConnectionBudget::CPlace::RequestReceived() {
  return !m_budget || m_budget->SetAwaiting(m_id, INVALID_SOCKET, nullptr);
}

BOOL CConnectionBudget::CPlace::Evicted() const { return m_budget && m_budget->IsEvicted(m_id); }

// The old place is given back first, so the connection does not count against itself under its new
// peer. After a refusal it holds no place at all. The local pointer is needed because Release
// empties m_budget.
BOOL CConnectionBudget::CPlace::MoveTo(const SessionPeer& peer, UINT connection) {
  std::shared_ptr<CConnectionBudget> budget = m_budget;
  Release();
  return budget && TakePlace(budget, peer, *this, m_mainConnection, connection);
}

void CConnectionBudget::CPlace::Release() {
  // The exchange empties m_budget, so a second Release does nothing, and the pointer it returns
  // keeps the budget alive through Give.
  if (m_budget) std::exchange(m_budget, nullptr)->Give(m_id);
}

// For example, a total of 64 connections leaves 56 to others than administrators (64 less an
// eighth) and 16 to strangers; a perSource of 100 is cut to 16, and a stranger's source gets 4, if
// kStrangerConnectionsPerSource allows that many. With a total of 1 nothing is set aside for
// administrators. The shares are computed from one another, so the members must stay declared in
// the order m_strangersTotal, m_strangerShare, m_halfShare, m_quarterShare.
CConnectionBudget::CConnectionBudget(DWORD total, DWORD perSource, Vouch vouch)
    : m_total(total * kDescriptorsPerConnection),
      m_othersTotal((total - (total >= 2 ? std::max<DWORD>(1, total / 8) : 0)) * kDescriptorsPerConnection),
      m_strangersTotal(std::max<DWORD>(1, total / 4) * kDescriptorsPerConnection),
      m_perSource(std::clamp<DWORD>(perSource, 1, std::max<DWORD>(1, total / 4)) * kDescriptorsPerConnection),
      m_strangerShare(std::clamp<DWORD>(m_strangersTotal / 4, kDescriptorsPerConnection,
                                        kStrangerConnectionsPerSource * kDescriptorsPerConnection)),
      m_halfShare(HalfOf(m_strangerShare)),
      m_quarterShare(HalfOf(m_halfShare)),
      m_vouch(std::move(vouch)) {}

BOOL CConnectionBudget::TakePlace(const std::shared_ptr<CConnectionBudget>& budget, const SessionPeer& peer,
                                  CPlace& place, UINT mainConnection, UINT connection) {
  // Outside the lock, so m_vouch does not run while other connections wait for the budget.
  Claim claim = budget->ClaimOf(peer);
  ULONGLONG id = 0;
  Refusal refusal = budget->Take(claim, GetTickCount64(), id);
  if (refusal == Refusal::None) {
    place = CPlace(budget, id, mainConnection);
    return TRUE;
  }
  // The line names the level that was full, and the limit on log lines goes by that same name.
  const CString& source = refusal == Refusal::Address   ? claim.address
                          : refusal == Refusal::Network ? claim.network
                                                        : claim.source;
  if (!budget->MayLogRefusal(source, GetTickCount64())) return FALSE;
  if (refusal == Refusal::Listener) {
    SVC_LOG(PRIORITY_WARN, "[%u] %u connections are served already: connection %u is closed", mainConnection,
            budget->GetTotal(), connection);
  } else if (refusal == Refusal::Strangers) {
    SVC_LOG(PRIORITY_WARN, "[%u] peers of no listed host or account hold their %u connections already: connection %u "
            "from %s is closed", mainConnection, budget->GetStrangersTotal(), connection, source.GetString());
  } else {
    SVC_LOG(PRIORITY_WARN, "[%u] %s has %u connections already: connection %u is closed", mainConnection,
            source.GetString(), budget->GetShare(claim, refusal), connection);
  }
  return FALSE;
}

CConnectionBudget::Claim CConnectionBudget::ClaimOf(const SessionPeer& peer) const {
  // Tested first: an administrator who is also local would otherwise be held to the limits of a
  // known peer.
  if (peer.administrator) return {peer.Source(), PeerKind::Administrator, "", ""};
  if (peer.local || peer.printPeer || (m_vouch && m_vouch(peer.address))) return {peer.Source(), PeerKind::Known, "", ""};
  return StrangersClaim(peer.address);
}

DWORD CConnectionBudget::GetShare(const Claim& claim, Refusal refusal) const {
  if (refusal == Refusal::Address) return AddressShare(claim) / kDescriptorsPerConnection;
  return (refusal == Refusal::Network ? m_halfShare : claim.kind == PeerKind::Stranger ? m_strangerShare : m_perSource) /
         kDescriptorsPerConnection;
}

CConnectionBudget::Refusal CConnectionBudget::Take(const Claim& claim, ULONGLONG now, ULONGLONG& id) {
  std::lock_guard<std::mutex> guard(m_lock);
  // Whether the address churns is what it did before it came: a place it takes from itself now is no
  // connection of it reopened.
  BOOL churning = claim.kind == PeerKind::Stranger && Churning(claim.address, now);
  // A refusal leaves id as it was and counts nothing.
  Refusal refusal = Admit(claim, churning, now);
  if (refusal != Refusal::None) return refusal;
  Count(claim, TRUE);
  id = m_nextId++;
  m_holders[id].claim = claim;
  m_holders[id].churning = churning;
  return Refusal::None;
}

// Goes from the narrowest share of a stranger to the widest. An eviction in the network or source
// also frees a place at each wider level, so one admission evicts one holder at most and is not
// refused after it.
CConnectionBudget::Refusal CConnectionBudget::Admit(const Claim& claim, BOOL churning, ULONGLONG now) {
  const DWORD one = kDescriptorsPerConnection;
  if (m_count + one > m_total) return Refusal::Listener;
  // Only the total binds an administrator; the places between m_othersTotal and m_total are thus
  // out of reach for others.
  if (claim.kind == PeerKind::Administrator) return Refusal::None;
  if (m_others + one > m_othersTotal) return Refusal::Listener;
  if (claim.kind == PeerKind::Known) {
    return Counted(m_bySource, claim.source) + one > m_perSource ? Refusal::Source : Refusal::None;
  }
  // An address at its own share is refused outright, with no eviction on its behalf.
  if (Counted(m_byPart, claim.address) + one > AddressShare(claim)) return Refusal::Address;
  if (!claim.network.IsEmpty() && Counted(m_byPart, claim.network) + one > m_halfShare &&
      !Evict(claim, &Claim::network, churning, now)) {
    return Refusal::Network;
  }
  if (Counted(m_bySource, claim.source) + one > m_strangerShare && !Evict(claim, &Claim::source, churning, now)) {
    return Refusal::Source;
  }
  if (m_strangers + one > m_strangersTotal && !Evict(claim, nullptr, churning, now)) return Refusal::Strangers;
  return Refusal::None;
}

BOOL CConnectionBudget::Evict(const Claim& claim, Level level, BOOL churning, ULONGLONG now) {
  // Ids start at 1: 0 is none. The first place seen of the address holding most is its oldest.
  ULONGLONG busiest = 0;
  UINT most = 0;
  for (ULONGLONG id : m_awaiting) {
    const Holder& holder = m_holders.at(id);
    // A null level stands for all strangers: any awaiting place may be looked at.
    if (level && holder.claim.*level != claim.*level) continue;
    // A churning address can displace only its own places, so reopening connections wins nothing
    // from others.
    if (churning && holder.claim.address != claim.address) continue;
    if (Idle(holder, now)) {
      // TakeAway erases the id from m_awaiting, which this loop walks, so the loop has to end
      // here.
      TakeAway(id, now);
      return TRUE;
    }
    UINT held = Counted(m_byPart, holder.claim.address);
    if (held > most) {
      busiest = id;
      most = held;
    }
  }
  // Only a full network's busiest address gives an arriving place, never to itself (so never to a
  // churning address, which looks at its own places alone) nor to an address one place short of it.
  if (!level || most < Counted(m_byPart, claim.address) + 2 * kDescriptorsPerConnection) return FALSE;
  // In connections: if the arriving address holds 1, the busiest must hold 3 or more, and both
  // then have 2. Against a holder of 2 the newcomer is refused, as the two would merely swap.
  TakeAway(busiest, now);
  return TRUE;
}

BOOL CConnectionBudget::Idle(const Holder& holder, ULONGLONG now) const {
  // A place whose address was churning on arrival counts as idle however recently it received. The
  // pointer is set for every id in m_awaiting.
  return holder.churning || !Within(holder.lastReceive->load(std::memory_order_relaxed), now);
}

BOOL CConnectionBudget::Churning(const CString& address, ULONGLONG now) const {
  auto lost = m_lostPlace.find(address);
  return lost != m_lostPlace.end() && Within(lost->second, now);
}

// The holder stays, marked evicted, so that its owner can learn of it and Give does not subtract
// it again.
void CConnectionBudget::TakeAway(ULONGLONG id, ULONGLONG now) {
  Holder& holder = m_holders.at(id);
  // Shut down, not closed: a thread blocked on the socket wakes, and the descriptor's number
  // cannot pass to another connection while its owner still uses it.
  shutdown(holder.awaiting, SHUT_RDWR);
  holder.awaiting = INVALID_SOCKET;
  holder.lastReceive = nullptr;
  holder.evicted = TRUE;
  m_awaiting.erase(id);
  Count(holder.claim, FALSE);
  // From now on, for kArrivingWithin, the address counts as churning.
  m_lostPlace[holder.claim.address] = now;
  // Forget what is over, so the table stays small.
  if (m_lostPlace.size() > 4096) std::erase_if(m_lostPlace, [&](const auto& lost) { return !Within(lost.second, now); });
}

// The counters touched here are those Admit checks for the kind of claim, so adding and
// subtracting must use the same claim.
void CConnectionBudget::Count(const Claim& claim, BOOL add) {
  const DWORD one = kDescriptorsPerConnection;
  m_count = add ? m_count + one : m_count - one;
  if (claim.kind == PeerKind::Administrator) return;
  m_others = add ? m_others + one : m_others - one;
  Step(m_bySource, claim.source, add);
  if (claim.kind != PeerKind::Stranger) return;
  m_strangers = add ? m_strangers + one : m_strangers - one;
  Step(m_byPart, claim.address, add);
  if (!claim.network.IsEmpty()) Step(m_byPart, claim.network, add);
}

void CConnectionBudget::Give(ULONGLONG id) {
  std::lock_guard<std::mutex> guard(m_lock);
  auto holder = m_holders.find(id);
  if (holder == m_holders.end()) return;
  // An evicted place was already subtracted in TakeAway.
  if (!holder->second.evicted) Count(holder->second.claim, FALSE);
  // Evict looks up each awaiting id with at(), which throws for an unknown one, so the id leaves
  // both containers under one lock.
  m_awaiting.erase(id);
  m_holders.erase(holder);
}

BOOL CConnectionBudget::SetAwaiting(ULONGLONG id, SOCKET socket, const std::atomic<ULONGLONG>* lastReceive) {
  std::lock_guard<std::mutex> guard(m_lock);
  auto holder = m_holders.find(id);
  if (holder == m_holders.end() || holder->second.evicted) return FALSE;
  // Known peers and administrators never enter m_awaiting, so they cannot be evicted.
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
  // A suppressed refusal does not move the stamp, so a steady stream of them still logs about once
  // a second.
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
  // Administrators' places are not counted by source and do not show here.
  return Counted(m_bySource, source) / kDescriptorsPerConnection;
}

// How many connections one listener of the print service serves at once: a total for the listener, and
// a share for each source, so that one source cannot take the places of everyone else. Peers come in
// three kinds (`PeerKind`):
// - administrators count toward the total only, and an eighth of it is kept for them alone;
// - known peers (local accounts, listed hosts, every local peer whose socket named no account as the
//   one source SessionPeer::kLocalWithoutAccount, and remote peers the listener vouches for, such as a
//   source that signed an account in to the HTTP daemon, by their address) each have the share of a
//   source;
// - strangers (remote peers of no listed host) together hold at most a quarter of the listener, and
//   each source of them a few connections (at most a quarter of the strangers' part). A remote
//   stranger's source is a network, since one peer holds many addresses of it: an IPv4 address counts
//   in its /24 and holds at most half of the /24's share; an IPv6 address counts as its /64 (a peer
//   holds a /64 at least), within its /56, within its /48, the source: the /48 holds what a /24 does,
//   a /56 at most half of that and a /64 half of its /56's.
// So strangers never keep a known peer (of a listener of 3 places or more) or an administrator out. A
// share is at most a quarter of the listener, one place at least. A refusal is worth one log line per
// source and second, however many connections the source throws at the listener.
//
// What strangers can keep out of each other. Only the HTTP daemon offers a stranger's place to a newcomer,
// and only while its connection waits for a whole request (CPlace::AwaitRequest until RequestReceived);
// the budget then shuts that place's socket down. Elsewhere, and once its request came whole, a stranger
// keeps its place until its connection ends. A waiting place is idle when nothing came on it yet, or
// nothing for kArrivingWithin (5 s), else arriving. A newcomer is refused, and takes nothing, when the
// listener (less the administrators' room) or its own address is full; otherwise:
// - its network full (its /24; an IPv6 stranger's /56 when full, else its /48), it takes the network's
//   oldest idle place, of any address, its own too; with none idle, the oldest waiting place of the
//   busiest address among those waiting there (of addresses as busy, the one whose place is oldest), when
//   that address holds at least two places more than the newcomer's; else it is refused;
// - only the strangers' part full, it takes the oldest idle place of any network, else it is refused;
// - an address that lost a place within kArrivingWithin churns: the places it takes are idle whatever
//   arrives on them, and it takes no place but an idle one of its own.
// So strangers can keep out: with requests that came whole, every newcomer of the network they fill, and
// every stranger while they fill the part; with requests still arriving, a newcomer of their full network
// whose address holds at most one place fewer than the busiest of theirs (8 addresses of a full /24
// holding one place each keep a ninth out), and a stranger of any other network while they fill the
// part. They never keep out a known peer or an administrator (of a listener of 3 places or more), a
// stranger of another network while the part has room, nor a newcomer of their full network that does
// not churn and whose address holds two places fewer than the busiest address there waiting for a
// request. At 1,000 places (both listeners' default): 250 for strangers, 8 a /24 or /48, 4 an IPv4
// address or a /56, 2 a /64. The connection's reader stamps each receive (one atomic store, no lock),
// the budget reads the stamp when it chooses.
//
// The budget counts the descriptors its connections hold (each costs the same number: its socket, the
// wake list's duplicate, a file or job of its own), so that the totals of all listeners can be held
// within the process's descriptor limit (DescriptorLimit.h).
//
// The thread that accepts a connection takes its place; the connection's thread holds it (CPlace)
// and gives it back when it ends. Threads may outlive the main loop, so places share the budget.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include "platform/String.h"
#include "platform/Win32Types.h"
#include "platform/WinSock.h"
#include "service/session/SessionPeer.h"

class CConnectionBudget {
 public:
  enum class Refusal { None, Listener, Strangers, Source, Network, Address };
  enum class PeerKind { Administrator, Known, Stranger };
  // TRUE for a remote peer of no listed host (by its address) that the listener counts as known.
  using Vouch = std::function<BOOL(const CString& address)>;

  // What a place is taken for: the source it counts for and, for a stranger, its own address (an IPv6
  // stranger's /64) and the network between them (an IPv6 stranger's /56, else empty).
  struct Claim {
    CString source;
    PeerKind kind = PeerKind::Known;
    CString address;
    CString network;
  };

  // A place taken in a budget, given back when it goes.
  class CPlace {
   public:
    CPlace() = default;
    CPlace(std::shared_ptr<CConnectionBudget> budget, ULONGLONG id, UINT mainConnection)
        : m_budget(std::move(budget)), m_id(id), m_mainConnection(mainConnection) {}
    CPlace(const CPlace&) = delete;
    CPlace& operator=(CPlace&& other) noexcept {
      std::swap(m_budget, other.m_budget);
      std::swap(m_id, other.m_id);
      std::swap(m_mainConnection, other.m_mainConnection);
      return *this;
    }
    ~CPlace() { Release(); }
    // Until RequestReceived (or Release), a stranger's place may go to a newcomer: the budget then shuts
    // the socket down. lastReceive is when bytes last came on it (GetTickCount64, 0 before any). Both
    // stay until then.
    void AwaitRequest(SOCKET socket, const std::atomic<ULONGLONG>& lastReceive);
    // FALSE when the place went to a newcomer before.
    BOOL RequestReceived();
    BOOL Evicted() const;
    // Gives the place back for one of the peer (the client a PROXY line names); FALSE when the budget
    // has none for it (the place is then empty). connection is the number of the connection's lines.
    BOOL MoveTo(const SessionPeer& peer, UINT connection);
    void Release();

   private:
    std::shared_ptr<CConnectionBudget> m_budget;
    ULONGLONG m_id = 0;
    UINT m_mainConnection = 0;
  };

  // What a connection holds: its socket, the wake list's duplicate, and a file or job of its own.
  static constexpr DWORD kDescriptorsPerConnection = 3;
  // The connections of one stranger's source (no setting: a stranger is no one the settings name).
  static constexpr DWORD kStrangerConnectionsPerSource = 8;
  // A stranger's address, or network, holds at most this part of the share of the network it lies in (a half).
  static constexpr DWORD kStrangerAddressPart = 2;
  // A request whose bytes came within this time (ms) is arriving. A client sending its request pauses
  // for a round trip or a retransmission (TCP's first waits 1 s, the next 2 s); this is the default
  // first-byte time-out, as long as a stranger may say nothing at all before it is dropped.
  static constexpr ULONGLONG kArrivingWithin = 5000;

  // Totals in connections.
  CConnectionBudget(DWORD total, DWORD perSource, Vouch vouch = nullptr);

  // The source a peer counts for (SessionPeer::Source, a remote stranger's network) and its kind.
  Claim ClaimOf(const SessionPeer& peer) const;
  // Takes the place of the peer's connection; FALSE when the listener or the peer's source has no place
  // left (a Warn line, once a second per source). The numbers are those of the listener's and the
  // connection's log lines.
  static BOOL TakePlace(const std::shared_ptr<CConnectionBudget>& budget, const SessionPeer& peer, CPlace& place,
                        UINT mainConnection, UINT connection);
  // Takes a place for the claim (administrators: none counted), its id set; Refusal::None when taken.
  // now: milliseconds of GetTickCount64, to tell arriving requests from idle ones.
  Refusal Take(const Claim& claim, ULONGLONG now, ULONGLONG& id);
  void Give(ULONGLONG id);
  // TRUE at most once a second for a source (now: milliseconds of a monotonic clock).
  BOOL MayLogRefusal(const CString& source, ULONGLONG now);

  // In connections.
  DWORD GetTotal() const { return m_total / kDescriptorsPerConnection; }
  DWORD GetShare(PeerKind kind) const {
    return (kind == PeerKind::Stranger ? m_strangerShare : m_perSource) / kDescriptorsPerConnection;
  }
  // The share of what the refusal names: the claim's address, network or source.
  DWORD GetShare(const Claim& claim, Refusal refusal) const;
  DWORD GetStrangersTotal() const { return m_strangersTotal / kDescriptorsPerConnection; }
  UINT GetCount() const;
  UINT GetCount(const CString& source) const;

 private:
  struct Holder {
    Claim claim;
    // Set while the place may go to a newcomer.
    SOCKET awaiting = INVALID_SOCKET;
    const std::atomic<ULONGLONG>* lastReceive = nullptr;
    BOOL evicted = FALSE;
    // Taken by a churning address: idle whatever arrives.
    BOOL churning = FALSE;
  };
  using Level = CString Claim::*;

  // Under the lock: the claim's place refused, or taken from a stranger still awaiting a request (of
  // the claim's network when a network's share is the one full); nothing counted yet.
  Refusal Admit(const Claim& claim, BOOL churning, ULONGLONG now);
  // A place awaiting a request (of the claim's network at the level, when one is given) goes to the
  // claim, as the header says; FALSE when none may.
  BOOL Evict(const Claim& claim, Level level, BOOL churning, ULONGLONG now);
  // The place goes to a newcomer: its socket is shut down and it counts no longer; its address churns.
  void TakeAway(ULONGLONG id, ULONGLONG now);
  // The address lost a place within kArrivingWithin.
  BOOL Churning(const CString& address, ULONGLONG now) const;
  // Nothing came on the awaiting place for kArrivingWithin, or a churning address holds it.
  BOOL Idle(const Holder& holder, ULONGLONG now) const;
  // An IPv4 address holds half of its /24's share, an IPv6 /64 half of its /56's.
  DWORD AddressShare(const Claim& claim) const { return claim.network.IsEmpty() ? m_halfShare : m_quarterShare; }
  // Adds the claim's place to the counts, or takes it off.
  void Count(const Claim& claim, BOOL add);
  // FALSE when the place went to a newcomer.
  BOOL SetAwaiting(ULONGLONG id, SOCKET socket, const std::atomic<ULONGLONG>* lastReceive);
  BOOL IsEvicted(ULONGLONG id) const;

  // In descriptors, as the counts: the listener's total, what all but administrators may hold, what all
  // strangers may hold, and the shares (a stranger's source, half and a quarter of it).
  const DWORD m_total;
  const DWORD m_othersTotal;
  const DWORD m_strangersTotal;
  const DWORD m_perSource;
  const DWORD m_strangerShare;
  const DWORD m_halfShare;
  const DWORD m_quarterShare;
  const Vouch m_vouch;
  mutable std::mutex m_lock;
  UINT m_count = 0;
  UINT m_others = 0;
  UINT m_strangers = 0;
  std::map<CString, UINT> m_bySource;
  // Strangers' addresses and the networks between them and their sources.
  std::map<CString, UINT> m_byPart;
  // The places by id, so the oldest first; the ids of those awaiting a request.
  std::map<ULONGLONG, Holder> m_holders;
  std::set<ULONGLONG> m_awaiting;
  ULONGLONG m_nextId = 1;
  std::map<CString, ULONGLONG> m_lastRefusalLogged;
  // When each address last lost a place to a newcomer.
  std::map<CString, ULONGLONG> m_lostPlace;
};

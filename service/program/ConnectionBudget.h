// How many connections one listener of the print service serves at once: a total for the listener, and
// a share for each source, so that one source cannot take the places of everyone else. Peers come in
// three kinds (`PeerKind`):
// - administrators count toward the total only, and an eighth of it is kept for them alone;
// - known peers (local accounts, listed hosts, and every local peer whose socket named no account as
//   the one source SessionPeer::kLocalWithoutAccount) each have the share of a source;
// - strangers (remote peers of no listed host) together hold at most a quarter of the listener, and
//   each source of them a few connections (at most a quarter of the strangers' part); a remote
//   stranger's source is its address prefix (/24, IPv6 /64), since one peer holds many addresses of
//   its network.
// So strangers never keep a known peer or an administrator out. A share is at most a quarter of the
// listener. A refusal is worth one log line per source and second, however many connections the source
// throws at the listener.
// The budget counts the descriptors its connections hold (each costs the same number: its socket, the
// wake list's duplicate, a file or job of its own), so that the totals of all listeners can be held
// within the process's descriptor limit (DescriptorLimit.h).
//
// The thread that accepts a connection takes its place; the connection's thread holds it (CPlace)
// and gives it back when it ends. Threads may outlive the main loop, so places share the budget.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/String.h"
#include "platform/Win32Types.h"
#include "service/session/SessionPeer.h"

class CConnectionBudget {
 public:
  enum class Refusal { None, Listener, Strangers, Source };
  enum class PeerKind { Administrator, Known, Stranger };

  // A place taken in a budget, given back when it goes.
  class CPlace {
   public:
    CPlace() = default;
    CPlace(std::shared_ptr<CConnectionBudget> budget, const CString& source, PeerKind kind)
        : m_budget(std::move(budget)), m_source(source), m_kind(kind) {}
    CPlace(const CPlace&) = delete;
    CPlace& operator=(CPlace&& other) noexcept {
      std::swap(m_budget, other.m_budget);
      std::swap(m_source, other.m_source);
      std::swap(m_kind, other.m_kind);
      return *this;
    }
    ~CPlace() {
      if (m_budget) m_budget->Give(m_source, m_kind);
    }

   private:
    std::shared_ptr<CConnectionBudget> m_budget;
    CString m_source;
    PeerKind m_kind = PeerKind::Known;
  };

  // What a connection holds: its socket, the wake list's duplicate, and a file or job of its own.
  static constexpr DWORD kDescriptorsPerConnection = 3;
  // The connections of one stranger's source (no setting: a stranger is no one the settings name).
  static constexpr DWORD kStrangerConnectionsPerSource = 8;

  // Totals in connections.
  CConnectionBudget(DWORD total, DWORD perSource);

  // The source a peer counts for: SessionPeer::Source, a remote stranger's address prefix.
  static CString SourceOf(const SessionPeer& peer);
  static PeerKind KindOf(const SessionPeer& peer);
  // Takes the place of the peer's connection; FALSE when the listener or the peer's source has no place
  // left (a Warn line, once a second per source). The numbers are those of the listener's and the
  // connection's log lines.
  static BOOL TakePlace(const std::shared_ptr<CConnectionBudget>& budget, const SessionPeer& peer, CPlace& place,
                        UINT mainConnection, UINT connection);
  // Takes a place for a connection of the source (administrators: none counted); Refusal::None when taken.
  Refusal Take(const CString& source, PeerKind kind);
  void Give(const CString& source, PeerKind kind);
  // TRUE at most once a second for a source (now: milliseconds of a monotonic clock).
  BOOL MayLogRefusal(const CString& source, ULONGLONG now);

  // In connections.
  DWORD GetTotal() const { return m_total / kDescriptorsPerConnection; }
  DWORD GetShare(PeerKind kind) const {
    return (kind == PeerKind::Stranger ? m_strangerShare : m_perSource) / kDescriptorsPerConnection;
  }
  DWORD GetStrangersTotal() const { return m_strangersTotal / kDescriptorsPerConnection; }
  UINT GetCount() const;
  UINT GetCount(const CString& source) const;

 private:
  // In descriptors, as the counts: the listener's total, what all but administrators may hold, what all
  // strangers may hold, and the shares.
  const DWORD m_total;
  const DWORD m_othersTotal;
  const DWORD m_strangersTotal;
  const DWORD m_perSource;
  const DWORD m_strangerShare;
  mutable std::mutex m_lock;
  UINT m_count = 0;
  UINT m_others = 0;
  UINT m_strangers = 0;
  std::map<CString, UINT> m_bySource;
  std::map<CString, ULONGLONG> m_lastRefusalLogged;
};

// How many connections one listener of the print service serves at once: a total for the listener, and
// a share for each source (a remote address, or a local account), so that one source cannot take the
// places of everyone else. Administrators count toward the total only. A refusal is worth one log line
// per source and second, however many connections the source throws at the listener.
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
  enum class Refusal { None, Listener, Source };

  // A place taken in a budget, given back when it goes.
  class CPlace {
   public:
    CPlace() = default;
    CPlace(std::shared_ptr<CConnectionBudget> budget, const CString& source) : m_budget(std::move(budget)), m_source(source) {}
    CPlace(const CPlace&) = delete;
    CPlace& operator=(CPlace&& other) noexcept {
      std::swap(m_budget, other.m_budget);
      std::swap(m_source, other.m_source);
      return *this;
    }
    ~CPlace() {
      if (m_budget) m_budget->Give(m_source);
    }

   private:
    std::shared_ptr<CConnectionBudget> m_budget;
    CString m_source;
  };

  // What a connection holds: its socket, the wake list's duplicate, and a file or job of its own.
  static constexpr DWORD kDescriptorsPerConnection = 3;

  // Totals in connections.
  CConnectionBudget(DWORD total, DWORD perSource)
      : m_total(total * kDescriptorsPerConnection), m_perSource(perSource * kDescriptorsPerConnection) {}

  // The source a peer counts for (SessionPeer::Source).
  static CString SourceOf(const SessionPeer& peer);
  // Takes the place of the peer's connection (administrators count in the total only); FALSE when the
  // listener or the peer's source has no place left (a Warn line, once a second per source). The numbers
  // are those of the listener's and the connection's log lines.
  static BOOL TakePlace(const std::shared_ptr<CConnectionBudget>& budget, const SessionPeer& peer, CPlace& place,
                        UINT mainConnection, UINT connection);
  // Takes a place for a connection of the source (an empty source: an administrator, counted in the
  // total only); Refusal::None when taken.
  Refusal Take(const CString& source);
  void Give(const CString& source);
  // TRUE at most once a second for a source (now: milliseconds of a monotonic clock).
  BOOL MayLogRefusal(const CString& source, ULONGLONG now);

  // In connections.
  DWORD GetTotal() const { return m_total / kDescriptorsPerConnection; }
  DWORD GetPerSource() const { return m_perSource / kDescriptorsPerConnection; }
  UINT GetCount() const;
  UINT GetCount(const CString& source) const;

 private:
  // In descriptors, as the counts.
  const DWORD m_total;
  const DWORD m_perSource;
  mutable std::mutex m_lock;
  UINT m_count = 0;
  std::map<CString, UINT> m_bySource;
  std::map<CString, ULONGLONG> m_lastRefusalLogged;
};

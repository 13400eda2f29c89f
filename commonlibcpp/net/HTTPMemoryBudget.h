// The bytes that the request buffers of a process's HTTP connections may hold together beyond their
// first block: a buffer reserves here before it grows and gives the bytes back when it is freed, so
// many held bodies cannot take the machine's memory. Each source (what the caller counts a peer as)
// holds at most its share of it, so that one source's large requests leave room for the others. Safe
// to share between connection threads.
#pragma once

#include <map>
#include <mutex>

#include "platform/String.h"
#include "platform/Win32Types.h"

class CHTTPMemoryBudget {
 public:
  // A share of 0: the whole total.
  explicit CHTTPMemoryBudget(ULONGLONG total, ULONGLONG share = 0) { SetLimits(total, share); }
  CHTTPMemoryBudget(const CHTTPMemoryBudget&) = delete;
  CHTTPMemoryBudget& operator=(const CHTTPMemoryBudget&) = delete;

  void SetLimits(ULONGLONG total, ULONGLONG share);
  ULONGLONG GetTotal() const;
  ULONGLONG GetShare() const;
  // TRUE when the bytes fit beside what is reserved, in all and by the source (and are now reserved).
  BOOL Reserve(const CString& source, ULONGLONG bytes);
  void Release(const CString& source, ULONGLONG bytes);
  ULONGLONG GetReserved() const;
  ULONGLONG GetReserved(const CString& source) const;

 private:
  static BOOL Fits(ULONGLONG held, ULONGLONG bytes, ULONGLONG limit) { return bytes <= limit && held <= limit - bytes; }

  mutable std::mutex m_lock;
  ULONGLONG m_total = 0;
  ULONGLONG m_share = 0;
  ULONGLONG m_reserved = 0;
  std::map<CString, ULONGLONG> m_bySource;
};

// The bytes that the request buffers of a process's HTTP connections may hold together beyond their
// first block: a buffer reserves here before it grows and gives the bytes back when it is freed, so
// many held bodies cannot take the machine's memory. Safe to share between connection threads.
#pragma once

#include <atomic>

#include "platform/Win32Types.h"

class CHTTPMemoryBudget {
 public:
  explicit CHTTPMemoryBudget(ULONGLONG total) : m_total(total) {}
  CHTTPMemoryBudget(const CHTTPMemoryBudget&) = delete;
  CHTTPMemoryBudget& operator=(const CHTTPMemoryBudget&) = delete;

  void SetTotal(ULONGLONG total) { m_total = total; }
  ULONGLONG GetTotal() const { return m_total; }
  // TRUE when the bytes fit beside what is reserved (and are now reserved).
  BOOL Reserve(ULONGLONG bytes);
  void Release(ULONGLONG bytes) { m_reserved -= bytes; }
  ULONGLONG GetReserved() const { return m_reserved; }

 private:
  std::atomic<ULONGLONG> m_total;
  std::atomic<ULONGLONG> m_reserved{0};
};

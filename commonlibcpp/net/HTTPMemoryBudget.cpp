/*
 * Counts reserved bytes in one total and per source, both under one lock, so a check and its
 * booking cannot be split by another thread. The total equals the sum of the sources' entries.
 * Limits only affect later reservations.
 */
#include "commonlibcpp/net/HTTPMemoryBudget.h"

void CHTTPMemoryBudget::SetLimits(ULONGLONG total, ULONGLONG share) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_total = total;
  m_share = share && share < total ? share : total;
}

ULONGLONG CHTTPMemoryBudget::GetTotal() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_total;
}

ULONGLONG CHTTPMemoryBudget::GetShare() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_share;
}

BOOL CHTTPMemoryBudget::Reserve(const CString& source, ULONGLONG bytes) {
  std::lock_guard<std::mutex> hold(m_lock);
  auto found = m_bySource.find(source);
  ULONGLONG held = found == m_bySource.end() ? 0 : found->second;
  // Both limits must hold before anything is booked. With a share of 40 and 30 held, 10 more fit
  // and 11 are refused.
  if (!Fits(m_reserved, bytes, m_total) || !Fits(held, bytes, m_share)) return FALSE;
  m_reserved += bytes;
  if (bytes) m_bySource[source] = held + bytes;
  return TRUE;
}

// Takes the source and at most the bytes of earlier reservations; the unsigned subtraction is not
// checked.
void CHTTPMemoryBudget::Release(const CString& source, ULONGLONG bytes) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_reserved -= bytes;
  auto found = m_bySource.find(source);
  if (found == m_bySource.end()) return;
  found->second -= bytes;
  // Dropping empty entries keeps the map from growing with each source ever seen.
  if (found->second == 0) m_bySource.erase(found);
}

ULONGLONG CHTTPMemoryBudget::GetReserved() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_reserved;
}

ULONGLONG CHTTPMemoryBudget::GetReserved(const CString& source) const {
  std::lock_guard<std::mutex> hold(m_lock);
  auto found = m_bySource.find(source);
  return found == m_bySource.end() ? 0 : found->second;
}

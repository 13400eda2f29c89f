/*
 * Keeps the openers handed to Add and calls them from Retry, dropping each one that reports
 * success.
 */
#include "service/program/MissingListeners.h"

#include <algorithm>
#include <utility>

#include "platform/SystemTime.h"

void CMissingListeners::Add(std::function<BOOL()> open) { m_open.push_back(std::move(open)); }

BOOL CMissingListeners::Retry() {
  if (m_open.empty() || GetTickCount64() < m_due) return FALSE;
  // Set before the openers run, so their duration does not lengthen the pause.
  m_due = GetTickCount64() + kRetryPeriod;
  size_t before = m_open.size();
  m_open.erase(std::remove_if(m_open.begin(), m_open.end(), [](const std::function<BOOL()>& open) { return open(); }),
               m_open.end());
  return m_open.size() != before;
}

/*
 * Turns a time-out into a fixed end point at construction, so several waits on one object share a
 * single budget instead of restarting it.
 */
#include "platform/Deadline.h"

CDeadline::CDeadline(DWORD milliseconds)
    : m_end(std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds)) {}

bool CDeadline::HasPassed() const { return std::chrono::steady_clock::now() >= m_end; }

DWORD CDeadline::RemainingMilliseconds() const {
  auto left = m_end - std::chrono::steady_clock::now();
  if (left <= left.zero()) return 0;
  return static_cast<DWORD>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

// The end of a time-out on the monotonic clock, to the nanosecond. A wait bounded by it never ends before
// its time, where one measured with the tick count can end up to a millisecond early (the count is cut
// to whole milliseconds).
#pragma once

#include <chrono>

#include "platform/Win32Types.h"

class CDeadline {
 public:
  explicit CDeadline(DWORD milliseconds);

  bool HasPassed() const;
  // The milliseconds left, rounded up: a wait of that long never ends early. 0 once passed.
  DWORD RemainingMilliseconds() const;

 private:
  std::chrono::steady_clock::time_point m_end;
};

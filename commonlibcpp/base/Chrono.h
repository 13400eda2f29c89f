// CChrono: a named stopwatch over the performance counter, in nanoseconds, printed through a pattern.
#pragma once

#include "platform/String.h"
#include "platform/Win32Types.h"

class CChrono {
 public:
  // Unnamed stopwatches are called "chrono[0]", "chrono[1]" ... in creation order.
  explicit CChrono(const char* name = nullptr, BOOL startNow = TRUE);
  // Copies the times and state and takes the given name (or the next "chrono[%d]").
  CChrono(const CChrono& other, const char* name = nullptr);
  // A move keeps the name.
  CChrono(CChrono&& other) = default;
  CChrono& operator=(const CChrono& other) = default;
  CChrono& operator=(CChrono&& other) = default;

  void Start();
  // Only the first call after construction records the stop time.
  void Stop();

  // Stop - start when stopped, else now - start.
  LONGLONG GetElapsed(BOOL stopNow);
  LONGLONG GetElapsed() const;
  LONGLONG GetElapsedMicros(BOOL stopNow = FALSE);
  LONGLONG GetElapsedMillis(BOOL stopNow = FALSE);
  LONGLONG GetElapsedSeconds(BOOL stopNow = FALSE);

  LONGLONG GetStartTime() const { return m_start; }
  LONGLONG GetStopTime(BOOL stopNow = FALSE);
  BOOL IsStopped() const { return m_stopped; }
  BOOL IsNotStarted() const { return m_start == 0; }
  CString GetName() const { return m_name; }

  // Pattern tokens: {1} value, {2} unit, {3} name, {4} the stopwatch prefix; default "{4}{3}:{1} {2}".
  // The unit is the largest one whose value stays below the threshold.
  CString ToText(const char* pattern = nullptr, LONGLONG threshold = 1000, BOOL stopNow = FALSE);
  CString ToTextNanos(const char* pattern = nullptr, BOOL stopNow = FALSE);
  CString ToTextMicros(const char* pattern = nullptr, BOOL stopNow = FALSE);
  CString ToTextMillis(const char* pattern = nullptr, BOOL stopNow = FALSE);
  CString ToTextSeconds(const char* pattern = nullptr, BOOL stopNow = FALSE);

 private:
  CString m_name;
  BOOL m_stopped = FALSE;
  LONGLONG m_start = 0;
  LONGLONG m_stop = 0;
};

// Nanoseconds of the performance counter.
LONGLONG PerformanceNanos();

// The unit divisors of time-span texts; TIME_UNIT_AUTO chooses by threshold.
enum TimeUnit : LONGLONG {
  TIME_UNIT_AUTO = 0,
  TIME_UNIT_NANOS = 1,
  TIME_UNIT_MICROS = 1000,
  TIME_UNIT_MILLIS = 1000000,
  TIME_UNIT_SECS = 1000000000,
};

// The text of a span of nanoseconds through a pattern (null for "{4}{3}:{1} {2}").
CString TimeSpanText(LONGLONG nanos, const char* pattern, TimeUnit unit, LONGLONG threshold, const CString& name,
                     const CString& prefix);

// Process-wide prefix of stopwatch texts (null sets it empty).
void SetChronoPrefix(const char* prefix);
CString GetChronoPrefix();

// The pattern (null for "{1}") with {1} replaced by the part of name after its last ':'.
CString ShortFunctionName(const char* name, const char* pattern = nullptr);

// CDuration: a named accumulated time span in nanoseconds, printed like a stopwatch.
#pragma once

#include "commonlibcpp/base/Chrono.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

class CDuration {
 public:
  // Unnamed durations are called "duration[0]", "duration[1]" ... in creation order.
  explicit CDuration(const char* name = nullptr);

  void Set(LONGLONG nanos) { m_value = nanos; }
  // The stopwatch's elapsed time so far; the stopwatch keeps running.
  void Set(const CChrono& chrono) { m_value = chrono.GetElapsed(); }
  void Add(LONGLONG nanos) { m_value += nanos; }
  void Add(const CChrono& chrono) { m_value += chrono.GetElapsed(); }
  void Add(const CDuration& other) { m_value += other.m_value; }
  void Subtract(LONGLONG nanos) { m_value -= nanos; }
  void Subtract(const CChrono& chrono) { m_value -= chrono.GetElapsed(); }
  void Subtract(const CDuration& other) { m_value -= other.m_value; }
  void Reset() { m_value = 0; }
  LONGLONG GetValue() const { return m_value; }

  // As CChrono::ToText, with the duration prefix for {4}.
  CString ToText(const char* pattern = nullptr, LONGLONG threshold = 1000) const;
  CString ToTextNanos(const char* pattern = nullptr) const;

 private:
  CString m_name;
  LONGLONG m_value = 0;
};

// Process-wide prefix of duration texts (null sets it empty).
void SetDurationPrefix(const char* prefix);
CString GetDurationPrefix();

#include "commonlibcpp/base/Duration.h"

#include "commonlibcpp/base/TimerNames.h"

namespace {

// Made on first use, so that timers built while statics start find it ready.
CTimerNames& Names() {
  static CTimerNames names("duration");
  return names;
}

}  // namespace

void SetDurationPrefix(const char* prefix) { Names().SetPrefix(prefix); }

CString GetDurationPrefix() { return Names().GetPrefix(); }

CDuration::CDuration(const char* name) : m_name(Names().NameOrNext(name)) {}

CString CDuration::ToText(const char* pattern, LONGLONG threshold) const {
  return TimeSpanText(m_value, pattern, TIME_UNIT_AUTO, threshold, m_name, GetDurationPrefix());
}

CString CDuration::ToTextNanos(const char* pattern) const {
  return TimeSpanText(m_value, pattern, TIME_UNIT_NANOS, 0, m_name, GetDurationPrefix());
}

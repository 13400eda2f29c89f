#include "commonlibcpp/base/Duration.h"

#include <atomic>
#include <mutex>

namespace {

std::atomic<int> s_unnamedDurations{0};
std::mutex s_prefixLock;
CString s_durationPrefix;

CString NameOrNext(const char* name) {
  if (name) return CString(name);
  return FormatString("duration[%d]", s_unnamedDurations.fetch_add(1));
}

}  // namespace

void SetDurationPrefix(const char* prefix) {
  std::lock_guard<std::mutex> lock(s_prefixLock);
  s_durationPrefix = prefix;
}

CString GetDurationPrefix() {
  std::lock_guard<std::mutex> lock(s_prefixLock);
  return s_durationPrefix;
}

CDuration::CDuration(const char* name) : m_name(NameOrNext(name)) {}

CString CDuration::ToText(const char* pattern, LONGLONG threshold) const {
  return TimeSpanText(m_value, pattern, TIME_UNIT_AUTO, threshold, m_name, GetDurationPrefix());
}

CString CDuration::ToTextNanos(const char* pattern) const {
  return TimeSpanText(m_value, pattern, TIME_UNIT_NANOS, 0, m_name, GetDurationPrefix());
}

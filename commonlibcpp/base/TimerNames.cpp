/*
 * Returns a given name or builds one from an atomic counter, while a mutex guards the prefix
 * shared between threads.
 */
#include "commonlibcpp/base/TimerNames.h"

CString CTimerNames::NameOrNext(const char* name) {
  if (name) return CString(name);
  return FormatString("%s[%d]", m_kind, m_unnamed.fetch_add(1));
}

void CTimerNames::SetPrefix(const char* prefix) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_prefix = prefix;
}

CString CTimerNames::GetPrefix() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_prefix;
}

// The names of one kind of timer: "<kind>[n]" for each unnamed one, and the prefix their texts share.
#pragma once

#include <atomic>
#include <mutex>

#include "platform/String.h"

class CTimerNames {
 public:
  explicit CTimerNames(const char* kind) : m_kind(kind) {}

  CString NameOrNext(const char* name);
  void SetPrefix(const char* prefix);
  CString GetPrefix();

 private:
  const char* m_kind;
  std::atomic<int> m_unnamed{0};
  std::mutex m_lock;
  CString m_prefix;
};

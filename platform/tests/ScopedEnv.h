// Sets (or with a null value removes) an environment variable for one scope, then restores it.
#pragma once

#include <time.h>

#include <cstdlib>
#include <string>

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : m_name(name) {
    const char* old = std::getenv(name);
    m_had = old != nullptr;
    if (m_had) m_old = old;
    Apply(value);
  }
  ~ScopedEnv() { Apply(m_had ? m_old.c_str() : nullptr); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // tzset: a change of TZ must reach the local-time conversions at once.
  void Apply(const char* value) {
    if (value) {
      setenv(m_name.c_str(), value, 1);
    } else {
      unsetenv(m_name.c_str());
    }
    tzset();
  }

  std::string m_name, m_old;
  bool m_had = false;
};

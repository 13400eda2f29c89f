// Re-entrant critical sections: the Win32 calls and the class library's CCriticalSection.
#pragma once

#include <mutex>

#include "platform/Win32Types.h"

struct CRITICAL_SECTION {
  std::recursive_mutex mutex;
};
typedef CRITICAL_SECTION* LPCRITICAL_SECTION;

inline void InitializeCriticalSection(LPCRITICAL_SECTION) {}
inline void DeleteCriticalSection(LPCRITICAL_SECTION) {}
inline void EnterCriticalSection(LPCRITICAL_SECTION cs) { cs->mutex.lock(); }
inline BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) { return cs->mutex.try_lock() ? TRUE : FALSE; }
inline void LeaveCriticalSection(LPCRITICAL_SECTION cs) { cs->mutex.unlock(); }

// A section held for a moment (an appender's line) is worth a short spin before the kernel puts the
// thread to sleep: the sleep and the wake-up cost more than the wait. Windows' critical sections spin
// the same way; std::recursive_mutex goes to the kernel at once.
class CCriticalSection {
 public:
  BOOL Lock() {
    lock();
    return TRUE;
  }
  BOOL Unlock() {
    m_mutex.unlock();
    return TRUE;
  }
  // Takes the section only when it is free now.
  BOOL TryLock() { return m_mutex.try_lock() ? TRUE : FALSE; }
  // For std::lock_guard and std::unique_lock.
  void lock() {
    for (int spin = 0; spin < kSpins; ++spin) {
      if (m_mutex.try_lock()) return;
      Pause();
    }
    m_mutex.lock();
  }
  void unlock() { m_mutex.unlock(); }

 private:
  static constexpr int kSpins = 100;
  static void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  std::recursive_mutex m_mutex;
};

// Holds a critical section for the life of the object.
class CSingleLock {
 public:
  explicit CSingleLock(CCriticalSection* cs, BOOL initialLock = FALSE) : m_cs(cs) {
    if (initialLock) Lock();
  }
  ~CSingleLock() { Unlock(); }
  CSingleLock(const CSingleLock&) = delete;
  CSingleLock& operator=(const CSingleLock&) = delete;
  BOOL Lock() {
    if (!m_locked) {
      m_cs->Lock();
      m_locked = true;
    }
    return TRUE;
  }
  BOOL Unlock() {
    if (m_locked) {
      m_cs->Unlock();
      m_locked = false;
    }
    return TRUE;
  }
  // Holds the section only when it is free now.
  BOOL TryLock() {
    if (!m_locked) m_locked = m_cs->TryLock() != FALSE;
    return m_locked ? TRUE : FALSE;
  }
  BOOL IsLocked() const { return m_locked ? TRUE : FALSE; }

 private:
  CCriticalSection* m_cs;
  bool m_locked = false;
};

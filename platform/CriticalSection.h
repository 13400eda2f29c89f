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

class CCriticalSection {
 public:
  BOOL Lock() {
    m_mutex.lock();
    return TRUE;
  }
  BOOL Unlock() {
    m_mutex.unlock();
    return TRUE;
  }
  // For std::lock_guard and std::unique_lock.
  void lock() { m_mutex.lock(); }
  void unlock() { m_mutex.unlock(); }

 private:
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
  BOOL IsLocked() const { return m_locked ? TRUE : FALSE; }

 private:
  CCriticalSection* m_cs;
  bool m_locked = false;
};

/*
 * Puts threads to sleep on a condition variable until a flag under the same mutex is raised, and
 * lets the handle calls reach that object only through a checked cast.
 */
#include "platform/Event.h"

#include <chrono>

#include "platform/WinError.h"

bool EventObject::Wait(DWORD milliseconds) {
  std::unique_lock<std::mutex> lock(m_mutex);
  auto signalled = [this] { return m_signalled; };
  if (milliseconds == INFINITE) {
    m_cond.wait(lock, signalled);
  } else if (milliseconds == 0) {
    // A look at the state: a timed wait on the condition would still enter the kernel.
    if (!m_signalled) return false;
  } else if (!m_cond.wait_for(lock, std::chrono::milliseconds(milliseconds), signalled)) {
    return false;
  }
  // The flag is taken under the lock that tested it, so one Set lets a single waiter through an
  // automatic event: a second waiter finds it false again and sleeps on.
  if (!m_manual) m_signalled = false;
  return true;
}

void EventObject::Set() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_signalled = true;
  if (m_manual) {
    m_cond.notify_all();
  } else {
    m_cond.notify_one();
  }
}

void EventObject::Reset() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_signalled = false;
}

HANDLE CreateEvent(void*, BOOL manualReset, BOOL initialState, const char*) {
  return new EventObject(manualReset != FALSE, initialState != FALSE);
}

namespace {
EventObject* AsEvent(HANDLE handle) {
  auto* object = static_cast<HandleObject*>(handle);
  // Null and INVALID_HANDLE_VALUE are ruled out first because dynamic_cast reads the object behind
  // the pointer.
  auto* event = handle && handle != INVALID_HANDLE_VALUE ? dynamic_cast<EventObject*>(object) : nullptr;
  if (!event) SetLastError(ERROR_INVALID_HANDLE);
  return event;
}
}  // namespace

BOOL SetEvent(HANDLE handle) {
  EventObject* event = AsEvent(handle);
  if (!event) return FALSE;
  event->Set();
  return TRUE;
}

BOOL ResetEvent(HANDLE handle) {
  EventObject* event = AsEvent(handle);
  if (!event) return FALSE;
  event->Reset();
  return TRUE;
}

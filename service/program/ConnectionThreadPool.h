// Threads for the service's connections, kept for the next connection once theirs ends: starting a thread
// (its stack mapped, its kernel stack allocated) costs more than a short connection's whole work, so a
// burst of short connections reuses a few threads instead of starting one each.
//
// Each thread runs one task at a time. A thread whose task ended waits for the next one for the idle time,
// then ends; it is joined at the next Run or at the stop. The tasks put their connections' sockets into the
// pool's wake list. Stop shuts those down (a task blocked in a receive or a send wakes), wakes the waiting
// threads and joins every thread, a busy one once its task returns (the tasks also look at the service's
// stop event). No time bound: nothing of the pool outlives Stop.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "commonlibcpp/net/SocketWakeList.h"
#include "platform/Win32Types.h"

class CConnectionThreadPool {
 public:
  explicit CConnectionThreadPool(DWORD idleMilliseconds);
  ~CConnectionThreadPool();
  CConnectionThreadPool(const CConnectionThreadPool&) = delete;
  CConnectionThreadPool& operator=(const CConnectionThreadPool&) = delete;

  // Runs the task on a waiting thread, or on a new one when none waits.
  void Run(std::function<void()> task);
  // Wakes the tasks' sockets, ends the waiting threads and joins every thread, the busy ones once their
  // tasks return.
  void Stop();
  CSocketWakeList& GetWakeList() { return m_wakeList; }
  // Threads that exist now (busy or waiting), and those waiting for a task.
  UINT GetThreadCount() const;
  UINT GetWaitingCount() const;

 private:
  void Serve(std::function<void()> task);
  // Takes the threads that ended by their idle time, for a join outside the lock.
  std::vector<std::thread> TakeEnded();

  const DWORD m_idleTime;
  CSocketWakeList m_wakeList;
  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  // Tasks handed to waiting threads and not taken yet; never more than the threads waiting.
  std::deque<std::function<void()>> m_tasks;
  std::map<std::thread::id, std::thread> m_threads;
  std::vector<std::thread> m_ended;
  UINT m_waiting = 0;
  bool m_stopping = false;
};

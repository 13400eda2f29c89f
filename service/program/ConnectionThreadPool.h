// Threads for the service's connections, kept for the next connection once theirs ends: starting a thread
// (its stack mapped, its kernel stack allocated) costs more than a short connection's whole work, so a
// burst of short connections reuses a few threads instead of starting one each.
//
// Each thread runs one task at a time. A thread whose task ended waits for the next one for the idle time,
// then ends. Stop wakes the waiting threads (they end at once) and waits, within a bound, for the busy ones;
// a thread still busy after the bound ends by itself when its task returns. The state the threads share
// lives as long as the last of them, so the pool may go before a late thread.
#pragma once

#include <functional>
#include <memory>

#include "platform/Win32Types.h"

class CConnectionThreadPool {
 public:
  explicit CConnectionThreadPool(DWORD idleMilliseconds);
  ~CConnectionThreadPool();
  CConnectionThreadPool(const CConnectionThreadPool&) = delete;
  CConnectionThreadPool& operator=(const CConnectionThreadPool&) = delete;

  // Runs the task on a waiting thread, or on a new one when none waits.
  void Run(std::function<void()> task);
  // Ends the waiting threads and waits up to the given time for the busy ones; TRUE when none is left.
  BOOL Stop(DWORD waitMilliseconds);
  // Threads that exist now (busy or waiting), and those waiting for a task.
  UINT GetThreadCount() const;
  UINT GetWaitingCount() const;

 private:
  struct State;
  static void Serve(const std::shared_ptr<State>& state, std::function<void()> task);

  std::shared_ptr<State> m_state;
};

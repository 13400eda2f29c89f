// The background drain of one file appender: a line below Error may sit in the appender's block, and
// without a next line nothing would write it, so an operator's `tail -f` shows it late and a crash loses
// it. The thread sleeps until a line starts a new block, lets lines gather for half a second, then
// calls the appender's drain (which takes the appender's lock). The appender starts it when it opens and
// stops it (joining the thread) when it closes or is destroyed, which the factory's stop step and the
// factory's destruction at exit or library unload do, so no thread outlives the code it runs.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class CLogFlusher {
 public:
  CLogFlusher() = default;
  ~CLogFlusher() { Stop(); }
  CLogFlusher(const CLogFlusher&) = delete;
  CLogFlusher& operator=(const CLogFlusher&) = delete;

  // Starts the thread unless it runs; drain is called from it.
  void Start(std::function<void()> drain);
  // Ends and joins the thread; the caller must not hold a lock that drain takes.
  void Stop();
  // A line went into an empty block: the thread drains it after the wait. Called under the lock that
  // drain takes, so a line is never left between a drain and the next wake; one atomic load while the
  // thread already waits to drain.
  void Wake();

 private:
  void Run();

  std::function<void()> m_drain;
  std::mutex m_mutex;
  std::condition_variable m_signal;
  std::atomic<bool> m_armed{false};
  bool m_stopping = false;
  std::thread m_thread;
};

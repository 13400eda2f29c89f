#include "commonlibcpp/log/LogFlusher.h"

#include <chrono>

namespace {

// Long enough to gather a burst into one write, short enough that a line reaches the file within a second.
const std::chrono::milliseconds kGatherTime(500);

}  // namespace

void CLogFlusher::Start(std::function<void()> drain) {
  if (m_thread.joinable()) return;
  m_drain = std::move(drain);
  m_stopping = false;
  m_armed = false;
  m_thread = std::thread(&CLogFlusher::Run, this);
}

void CLogFlusher::Stop() {
  if (!m_thread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopping = true;
  }
  m_signal.notify_one();
  m_thread.join();
}

void CLogFlusher::Wake() {
  if (m_armed.load(std::memory_order_relaxed)) return;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_armed) return;
    m_armed = true;
  }
  m_signal.notify_one();
}

void CLogFlusher::Run() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_signal.wait(lock, [this] { return m_stopping || m_armed; });
    if (m_signal.wait_for(lock, kGatherTime, [this] { return m_stopping; })) return;
    // Cleared before the drain: a line that starts a block after it arms the thread again.
    m_armed = false;
    lock.unlock();
    m_drain();
    lock.lock();
  }
}

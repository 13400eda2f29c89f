#include "service/program/ConnectionThreadPool.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/WinError.h"

struct CConnectionThreadPool::State {
  explicit State(DWORD idle) : idleTime(idle) {}
  const std::chrono::milliseconds idleTime;
  mutable std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable ended;
  // Tasks handed to waiting threads and not taken yet; never more than the threads waiting.
  std::deque<std::function<void()>> tasks;
  UINT threads = 0;
  UINT waiting = 0;
  bool stopping = false;
};

CConnectionThreadPool::CConnectionThreadPool(DWORD idleMilliseconds)
    : m_state(std::make_shared<State>(idleMilliseconds)) {}

CConnectionThreadPool::~CConnectionThreadPool() { Stop(0); }

void CConnectionThreadPool::Run(std::function<void()> task) {
  std::unique_lock<std::mutex> lock(m_state->mutex);
  if (m_state->waiting > m_state->tasks.size()) {
    m_state->tasks.push_back(std::move(task));
    m_state->wake.notify_one();
    return;
  }
  std::shared_ptr<State> state = m_state;
  std::thread(&CConnectionThreadPool::Serve, state, std::move(task)).detach();
  ++m_state->threads;
}

BOOL CConnectionThreadPool::Stop(DWORD waitMilliseconds) {
  std::unique_lock<std::mutex> lock(m_state->mutex);
  m_state->stopping = true;
  m_state->wake.notify_all();
  return m_state->ended.wait_for(lock, std::chrono::milliseconds(waitMilliseconds),
                                 [this] { return m_state->threads == 0; });
}

UINT CConnectionThreadPool::GetThreadCount() const {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  return m_state->threads;
}

UINT CConnectionThreadPool::GetWaitingCount() const {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  return m_state->waiting;
}

void CConnectionThreadPool::Serve(const std::shared_ptr<State>& state, std::function<void()> task) {
  std::unique_lock<std::mutex> lock(state->mutex);
  while (task) {
    lock.unlock();
    // Each task starts as on a thread of its own.
    SetLastError(ERROR_SUCCESS);
    task();
    // What the task holds goes before the thread waits.
    task = nullptr;
    lock.lock();
    ++state->waiting;
    state->wake.wait_for(lock, state->idleTime, [&] { return !state->tasks.empty() || state->stopping; });
    --state->waiting;
    if (!state->tasks.empty()) {
      task = std::move(state->tasks.front());
      state->tasks.pop_front();
    }
  }
  --state->threads;
  state->ended.notify_all();
}

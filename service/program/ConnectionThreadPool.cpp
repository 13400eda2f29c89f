#include "service/program/ConnectionThreadPool.h"

#include <chrono>

#include "platform/WinError.h"

namespace {

void JoinAll(std::vector<std::thread>& threads) {
  for (std::thread& thread : threads) thread.join();
}

}  // namespace

CConnectionThreadPool::CConnectionThreadPool(DWORD idleMilliseconds) : m_idleTime(idleMilliseconds) {}

CConnectionThreadPool::~CConnectionThreadPool() { Stop(); }

void CConnectionThreadPool::Run(std::function<void()> task) {
  std::vector<std::thread> ended;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    ended = TakeEnded();
    if (m_waiting > m_tasks.size()) {
      m_tasks.push_back(std::move(task));
      m_wake.notify_one();
    } else {
      // Inserted under the lock the new thread takes first at its end: it always finds itself.
      std::thread thread(&CConnectionThreadPool::Serve, this, std::move(task));
      std::thread::id id = thread.get_id();
      m_threads.emplace(id, std::move(thread));
    }
  }
  JoinAll(ended);
}

void CConnectionThreadPool::Stop() {
  m_wakeList.Wake();
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopping = true;
    m_wake.notify_all();
    threads = TakeEnded();
    for (auto& [id, thread] : m_threads) threads.push_back(std::move(thread));
    m_threads.clear();
  }
  JoinAll(threads);
}

UINT CConnectionThreadPool::GetThreadCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return static_cast<UINT>(m_threads.size());
}

UINT CConnectionThreadPool::GetWaitingCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_waiting;
}

std::vector<std::thread> CConnectionThreadPool::TakeEnded() {
  std::vector<std::thread> ended;
  ended.swap(m_ended);
  return ended;
}

void CConnectionThreadPool::Serve(std::function<void()> task) {
  std::unique_lock<std::mutex> lock(m_mutex);
  while (task) {
    lock.unlock();
    // Each task starts as on a thread of its own.
    SetLastError(ERROR_SUCCESS);
    task();
    // What the task holds goes before the thread waits.
    task = nullptr;
    lock.lock();
    ++m_waiting;
    m_wake.wait_for(lock, std::chrono::milliseconds(m_idleTime), [&] { return !m_tasks.empty() || m_stopping; });
    --m_waiting;
    if (!m_tasks.empty()) {
      task = std::move(m_tasks.front());
      m_tasks.pop_front();
    }
  }
  // A thread the stop took is joined there; one that ended by its idle time waits for the next join.
  auto self = m_threads.find(std::this_thread::get_id());
  if (self == m_threads.end()) return;
  m_ended.push_back(std::move(self->second));
  m_threads.erase(self);
}

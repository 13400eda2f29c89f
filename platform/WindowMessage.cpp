/*
 * Carries messages between threads through one window table and one queue of pending messages,
 * both guarded by g_lock. A sender on another thread queues a record, calls the window's waker and
 * sleeps on g_changed until the record is marked done. The window's thread takes its records off
 * the queue, runs the handler with the lock released, then stores the result and notifies.
 * g_changed therefore announces both a newly queued message and an answered one.
 */
#include "platform/WindowMessage.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/WinError.h"

namespace {

// Held by shared_ptr so that a handler still running keeps its record when UnregisterMessageWindow
// erases the table entry.
struct TWindow {
  std::thread::id thread;
  WINDOW_MESSAGE_HANDLER handler;
  WINDOW_THREAD_WAKER waker;
};

struct TSentMessage {
  intptr_t window;
  std::thread::id thread;  // the window's
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result = 0;
  bool done = false;
};

// Every window and every message still waiting, under one lock; answered messages wake their senders.
std::mutex g_lock;
std::condition_variable g_changed;
std::map<intptr_t, std::shared_ptr<TWindow>> g_windows;
std::deque<std::shared_ptr<TSentMessage>> g_waiting;
// Handles count up from 1 and are not reused, so a null handle names no window and a stale one
// fails the lookup.
intptr_t g_lastHandle = 0;

// The first message waiting for a window of the calling thread, taken off the queue.
std::shared_ptr<TSentMessage> TakeForThisThread() {
  // Needs g_lock held. Scanning from the front serves one thread's messages in the order they were
  // sent.
  for (auto it = g_waiting.begin(); it != g_waiting.end(); ++it) {
    if ((*it)->thread != std::this_thread::get_id()) continue;
    std::shared_ptr<TSentMessage> sent = *it;
    g_waiting.erase(it);
    return sent;
  }
  return nullptr;
}

bool WaitingForThisThread() {
  for (const auto& sent : g_waiting) {
    if (sent->thread == std::this_thread::get_id()) return true;
  }
  return false;
}

}  // namespace

HWND RegisterMessageWindow(WINDOW_MESSAGE_HANDLER handler, WINDOW_THREAD_WAKER waker) {
  auto window = std::make_shared<TWindow>(TWindow{std::this_thread::get_id(), std::move(handler), std::move(waker)});
  std::lock_guard<std::mutex> hold(g_lock);
  g_windows[++g_lastHandle] = window;
  return reinterpret_cast<HWND>(g_lastHandle);
}

void UnregisterMessageWindow(HWND window) {
  intptr_t handle = reinterpret_cast<intptr_t>(window);
  std::lock_guard<std::mutex> hold(g_lock);
  g_windows.erase(handle);
  for (auto it = g_waiting.begin(); it != g_waiting.end();) {
    if ((*it)->window != handle) {
      ++it;
      continue;
    }
    (*it)->done = true;
    // No thread can find the record again, so the sender returns only because done is set; result
    // is still 0.
    it = g_waiting.erase(it);
  }
  g_changed.notify_all();
}

BOOL IsWindow(HWND window) {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_windows.count(reinterpret_cast<intptr_t>(window)) ? TRUE : FALSE;
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  intptr_t handle = reinterpret_cast<intptr_t>(window);
  std::unique_lock<std::mutex> hold(g_lock);
  auto found = g_windows.find(handle);
  if (found == g_windows.end()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  std::shared_ptr<TWindow> target = found->second;
  // Queueing here would make the thread wait for itself. The lock is released first because the
  // handler may call back into these functions and std::mutex is not recursive.
  if (target->thread == std::this_thread::get_id()) {
    hold.unlock();
    return target->handler(message, wParam, lParam);
  }
  auto sent = std::make_shared<TSentMessage>(TSentMessage{handle, target->thread, message, wParam, lParam});
  g_waiting.push_back(sent);
  g_changed.notify_all();  // a thread waiting in ServeSentMessagesUntil serves it
  hold.unlock();
  target->waker([] { ServeSentMessages(); });
  hold.lock();
  // The predicate is tested before sleeping, so an answer given while the waker ran is not missed.
  g_changed.wait(hold, [&] { return sent->done; });
  return sent->result;
}

int ServeSentMessages() {
  int served = 0;
  std::unique_lock<std::mutex> hold(g_lock);
  for (std::shared_ptr<TSentMessage> sent; (sent = TakeForThisThread());) {
    auto found = g_windows.find(sent->window);
    std::shared_ptr<TWindow> target = found == g_windows.end() ? nullptr : found->second;
    hold.unlock();
    LRESULT result = target ? target->handler(sent->message, sent->wParam, sent->lParam) : 0;
    hold.lock();
    sent->result = result;
    sent->done = true;
    ++served;
    g_changed.notify_all();
  }
  return served;
}

void ServeSentMessagesUntil(const std::function<bool()>& done) {
  for (;;) {
    ServeSentMessages();
    if (done()) return;
    std::unique_lock<std::mutex> hold(g_lock);
    // Nothing here signals a change in done(), so the timeout bounds how late it is noticed.
    g_changed.wait_for(hold, std::chrono::milliseconds(10), [] { return WaitingForThisThread(); });
  }
}

// The threads that accept the connections of one or more listeners and serve them, each connection on
// the thread that accepted it. Handing every connection from one accepting thread to another that
// serves it cost two sleeps and wake-ups a connection, and the one accepting thread was the service's
// limit for short connections (the mobile API takes a connection for each request).
//
// Every thread waits on the listeners in an epoll of its own, where each listener is exclusive
// (EPOLLEXCLUSIVE): a new connection wakes one waiting thread, and a thread busy serving is not among
// them. The listeners become non-blocking, so a thread woken for a connection that another took first
// finds nothing and waits again. A thread that takes the last waiting place starts another before it
// serves, so a connection never waits for a busy one; a thread that waited for the idle time with
// enough others waiting ends. What a connection may take (a place in a budget) is decided by the serve
// function, on the accepting thread, before it serves.
//
// An accept that fails for want of descriptors (or memory) sets its listener aside for a pause that
// grows while the failures go on (10 ms, doubled up to a second): every thread takes the listener out
// of its epoll meanwhile, so the connection waiting in its queue is never spun on, and the other
// listeners go on. Failures are logged once a second per listener, with their count.
//
// StopAccepting wakes the waiting threads (an event descriptor in every epoll) and returns once no thread
// is in an accept, so that the listeners may close; a busy thread ends after its connection. Stop also
// shuts down the connections' sockets (the wake list: a thread blocked in a receive or a send wakes) and
// joins every thread, a busy one once it has served. No time bound: nothing of it outlives Stop.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "commonlibcpp/net/SocketWakeList.h"
#include "platform/Win32Types.h"
#include "platform/WinSock.h"

class CSock;

class CAcceptThreads {
 public:
  // Serves an accepted connection and closes its socket.
  using Serve = std::function<void(SOCKET accepted)>;

  // mainConnection and language are those of the arrival lines; idleMilliseconds is how long a thread
  // beyond the ones started waits for a connection before it ends.
  CAcceptThreads(UINT mainConnection, WORD language, DWORD idleMilliseconds);
  ~CAcceptThreads();
  CAcceptThreads(const CAcceptThreads&) = delete;
  CAcceptThreads& operator=(const CAcceptThreads&) = delete;

  // Before Start: a listening socket, open until StopAccepting returns, and what serves its connections.
  void AddListener(CSock& listener, Serve serve);
  // Starts the threads that always wait (one at least); FALSE when none could start.
  BOOL Start(UINT waiting);
  void StopAccepting();
  void Stop();
  CSocketWakeList& GetWakeList() { return m_wakeList; }
  // Threads that exist now (serving or waiting), and those waiting for a connection.
  UINT GetThreadCount() const;
  UINT GetWaitingCount() const;

  // The threads that always wait on the service's listeners: one for each two processors, two at least and
  // four at most.
  static UINT DefaultWaitingCount();

 private:
  struct Listener {
    Listener(CSock* listening, Serve serving) : socket(listening), serve(std::move(serving)) {}
    CSock* socket;
    Serve serve;
    // Set aside until then (ticks of GetTickCount64), after failures for want of resources.
    std::atomic<ULONGLONG> resumeAt{0};
    std::atomic<DWORD> pause{0};
    // Under m_failuresLock: failures since the last line, and when that line was.
    UINT failures = 0;
    ULONGLONG reported = 0;
  };

  // Starts a thread that counts as waiting from now on (none when the system has none to give); the caller
  // holds m_lock.
  void StartThread();
  void Run();
  // The thread's epoll with the stop descriptor and every listener; -1 with errno on a failure, and with
  // stopped set when the stop began before the thread (it then watches nothing).
  int SetUpWaiting(BOOL& stopped);
  // Waits for connections and serves them until the stop; TRUE when the thread left at its idle end.
  BOOL AcceptAndServe(int waiting);
  // Accepts one connection of the listener; INVALID_SOCKET when none was waiting, the stop began or the
  // accept failed.
  SOCKET Accept(Listener& listener);
  void AcceptFailed(Listener& listener, int error);
  // Puts the listener in the thread's epoll (watched) or takes it out, as its pause says; the
  // milliseconds until the next pause ends, -1 for none.
  int WatchListeners(int waiting, std::vector<char>& watched) const;
  BOOL Watch(int waiting, size_t listener) const;
  // The thread takes a connection, or is back from serving one.
  void TakeWaitingPlace();
  void GiveBackWaitingPlace();
  // The thread ends (not when onlySpare and it is one of the threads that always wait): its place goes,
  // and it is joined by the next thread that leaves or at the stop.
  BOOL Leave(BOOL onlySpare);
  std::vector<std::thread> TakeEnded();

  const UINT m_mainConnection;
  const WORD m_language;
  const DWORD m_idleTime;
  // A deque: the listeners never move once added.
  std::deque<Listener> m_listeners;
  std::mutex m_failuresLock;
  CSocketWakeList m_wakeList;
  // Written once at the stop: every epoll reports it from then on.
  int m_stopDescriptor = -1;
  std::atomic<bool> m_stopping{false};
  // Held shared by an accept, so that StopAccepting can wait for the accepts under way.
  std::shared_mutex m_accepting;
  mutable std::mutex m_lock;
  std::map<std::thread::id, std::thread> m_threads;
  std::vector<std::thread> m_ended;
  UINT m_waiting = 0;
  UINT m_alwaysWaiting = 1;
};

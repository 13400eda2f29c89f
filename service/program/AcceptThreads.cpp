#include "service/program/AcceptThreads.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <system_error>

#include "commonlibcpp/net/Sock.h"
#include "platform/SystemTime.h"
#include "platform/WinError.h"
#include "productcommon/common/TrovanelCommon.h"
#include "service/program/ServiceWorker.h"

namespace {

// The epoll item of the stop descriptor; listeners are numbered from 0.
const uint64_t kStopItem = UINT64_MAX;
// A listener's first pause after a failure for want of resources, and its longest.
const DWORD kFirstPause = 10;
const DWORD kLongestPause = 1000;

CString ErrnoText(int error) { return GetSocketErrorText(WSAErrorFromErrno(error)); }

// The accept failed for want of descriptors or memory: trying again at once fails again.
BOOL LacksResources(int error) { return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM; }

void JoinAll(std::vector<std::thread>& threads) {
  for (std::thread& thread : threads) thread.join();
}

}  // namespace

CAcceptThreads::CAcceptThreads(UINT mainConnection, WORD language, DWORD idleMilliseconds)
    : m_mainConnection(mainConnection), m_language(language), m_idleTime(idleMilliseconds) {}

CAcceptThreads::~CAcceptThreads() {
  Stop();
  if (m_stopDescriptor >= 0) close(m_stopDescriptor);
}

UINT CAcceptThreads::DefaultWaitingCount() {
  return std::clamp(std::thread::hardware_concurrency() / 2, 2u, 4u);
}

void CAcceptThreads::AddListener(CSock& listener, Serve serve) { m_listeners.emplace_back(&listener, std::move(serve)); }

BOOL CAcceptThreads::Start(UINT waiting) {
  m_stopDescriptor = eventfd(0, EFD_CLOEXEC);
  if (m_stopDescriptor < 0) {
    SVC_LOG(PRIORITY_ERROR, "No connection can be accepted (%s)", ErrnoText(errno).GetString());
    return FALSE;
  }
  for (Listener& listener : m_listeners) {
    SOCKET socket = listener.socket->GetSocket();
    fcntl(socket, F_SETFL, fcntl(socket, F_GETFL) | O_NONBLOCK);
  }
  std::lock_guard<std::mutex> lock(m_lock);
  m_alwaysWaiting = std::max(waiting, 1u);
  for (UINT i = 0; i < m_alwaysWaiting; ++i) StartThread();
  return m_waiting > 0;
}

void CAcceptThreads::StopAccepting() {
  if (m_stopping.exchange(true) || m_stopDescriptor < 0) return;
  uint64_t one = 1;
  if (write(m_stopDescriptor, &one, sizeof(one)) != static_cast<ssize_t>(sizeof(one))) {
    SVC_LOG(PRIORITY_ERROR, "The accepting threads could not be woken: they end within their idle time (%s)",
            ErrnoText(errno).GetString());
  }
  // The accepts under way end before the listeners may close.
  std::unique_lock<std::shared_mutex> accepts(m_accepting);
}

void CAcceptThreads::Stop() {
  StopAccepting();
  m_wakeList.Wake();
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    threads = TakeEnded();
    for (auto& [id, thread] : m_threads) threads.push_back(std::move(thread));
    m_threads.clear();
  }
  JoinAll(threads);
}

UINT CAcceptThreads::GetThreadCount() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return static_cast<UINT>(m_threads.size());
}

UINT CAcceptThreads::GetWaitingCount() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_waiting;
}

void CAcceptThreads::StartThread() {
  std::thread thread;
  try {
    thread = std::thread(&CAcceptThreads::Run, this);
  } catch (const std::system_error& error) {
    // The threads there go on; a connection waits in the listener's queue for one of them.
    SVC_LOG(PRIORITY_ERROR, "No thread could start for the next connection (%s)", error.what());
    return;
  }
  // Counted and inserted under the lock that the new thread takes to leave: it always finds itself.
  ++m_waiting;
  std::thread::id id = thread.get_id();
  m_threads.emplace(id, std::move(thread));
}

void CAcceptThreads::Run() {
  BOOL stopped = FALSE;
  int waiting = SetUpWaiting(stopped);
  if (waiting < 0 && !stopped) {
    SVC_LOG(PRIORITY_ERROR, "An accepting thread cannot wait for connections (%s)", ErrnoText(errno).GetString());
  }
  BOOL left = waiting >= 0 && AcceptAndServe(waiting);
  if (waiting >= 0) close(waiting);
  if (!left) Leave(FALSE);
}

int CAcceptThreads::SetUpWaiting(BOOL& stopped) {
  // Under the accepts' lock, which StopAccepting waits for: a thread that comes after the stop began
  // watches nothing, as the listeners may be closed by then.
  std::shared_lock<std::shared_mutex> setUp(m_accepting);
  stopped = m_stopping;
  if (stopped) return -1;
  int waiting = epoll_create1(EPOLL_CLOEXEC);
  BOOL watching = waiting >= 0;
  epoll_event stop{};
  stop.events = EPOLLIN;
  stop.data.u64 = kStopItem;
  watching = watching && epoll_ctl(waiting, EPOLL_CTL_ADD, m_stopDescriptor, &stop) == 0;
  for (size_t i = 0; watching && i < m_listeners.size(); ++i) watching = Watch(waiting, i);
  if (watching) return waiting;
  int error = errno;
  if (waiting >= 0) close(waiting);
  errno = error;
  return -1;
}

BOOL CAcceptThreads::Watch(int waiting, size_t listener) const {
  epoll_event wanted{};
  wanted.events = EPOLLIN | EPOLLEXCLUSIVE;
  wanted.data.u64 = listener;
  return epoll_ctl(waiting, EPOLL_CTL_ADD, m_listeners[listener].socket->GetSocket(), &wanted) == 0;
}

int CAcceptThreads::WatchListeners(int waiting, std::vector<char>& watched) const {
  ULONGLONG now = GetTickCount64();
  int next = -1;
  for (size_t i = 0; i < m_listeners.size(); ++i) {
    ULONGLONG resumeAt = m_listeners[i].resumeAt.load(std::memory_order_relaxed);
    bool paused = resumeAt > now;
    if (paused && watched[i]) {
      watched[i] = epoll_ctl(waiting, EPOLL_CTL_DEL, m_listeners[i].socket->GetSocket(), nullptr) != 0;
    } else if (!paused && !watched[i]) {
      watched[i] = Watch(waiting, i);
    }
    if (paused) next = std::min(next < 0 ? INT_MAX : next, static_cast<int>(resumeAt - now));
  }
  return next;
}

BOOL CAcceptThreads::AcceptAndServe(int waiting) {
  epoll_event ready[4];
  std::vector<char> watched(m_listeners.size(), 1);
  ULONGLONG lastConnection = GetTickCount64();
  while (!m_stopping) {
    int resume = WatchListeners(waiting, watched);
    ULONGLONG now = GetTickCount64(), idleEnd = lastConnection + m_idleTime;
    int wait = static_cast<int>(idleEnd > now ? idleEnd - now : 0);
    if (resume >= 0) wait = std::min(wait, resume);
    int count = epoll_wait(waiting, ready, 4, wait);
    if (count < 0 && errno != EINTR) {
      SVC_LOG(PRIORITY_ERROR, "An accepting thread cannot wait for connections (%s)", ErrnoText(errno).GetString());
      return FALSE;
    }
    if (count <= 0 && GetTickCount64() >= idleEnd) {
      if (Leave(TRUE)) return TRUE;
      lastConnection = GetTickCount64();
    }
    for (int i = 0; i < count && !m_stopping; ++i) {
      if (ready[i].data.u64 == kStopItem) break;
      Listener& listener = m_listeners[ready[i].data.u64];
      SOCKET accepted = Accept(listener);
      if (accepted == INVALID_SOCKET) continue;
      TakeWaitingPlace();
      // Each connection starts as on a thread of its own.
      SetLastError(ERROR_SUCCESS);
      listener.serve(accepted);
      GiveBackWaitingPlace();
      lastConnection = GetTickCount64();
    }
  }
  return FALSE;
}

SOCKET CAcceptThreads::Accept(Listener& listener) {
  std::shared_lock<std::shared_mutex> accepts(m_accepting);
  if (m_stopping || listener.resumeAt.load(std::memory_order_relaxed) > GetTickCount64()) return INVALID_SOCKET;
  const CSock& socket = *listener.socket;
  // Not CSock::Accept: it keeps its status in the listener, which every thread shares.
  SOCKET accepted = accept4(socket.GetSocket(), nullptr, nullptr, SOCK_CLOEXEC);
  int error = errno;
  // Nothing waiting is no failure: another thread took the connection first.
  if (accepted == INVALID_SOCKET && (error == EAGAIN || error == EWOULDBLOCK)) return INVALID_SOCKET;
  if (accepted == INVALID_SOCKET) {
    AcceptFailed(listener, error);
    return INVALID_SOCKET;
  }
  if (listener.pause.load(std::memory_order_relaxed) != 0) listener.pause = 0;
  SVC_LOG(PRIORITY_INFO, "%s", CTrovanelCommon::FormatMessageNoLevel(m_language, 75, m_mainConnection,
                                                                      socket.GetName().GetString()));
  SVC_LOG(PRIORITY_DEBUG, "Accept socket id:%u", static_cast<unsigned>(accepted));
  return accepted;
}

void CAcceptThreads::AcceptFailed(Listener& listener, int error) {
  std::lock_guard<std::mutex> lock(m_failuresLock);
  ULONGLONG now = GetTickCount64();
  if (LacksResources(error) && listener.resumeAt.load() <= now) {
    DWORD pause = listener.pause ? std::min(listener.pause * 2, kLongestPause) : kFirstPause;
    listener.pause = pause;
    listener.resumeAt = now + pause;
  }
  ++listener.failures;
  if (listener.reported != 0 && now - listener.reported < 1000) return;
  CString name = listener.socket->GetName();
  SVC_LOG(PRIORITY_ERROR, "%s", CTrovanelCommon::FormatMessageNoLevel(m_language, 76, m_mainConnection, name.GetString(),
                                                                       ErrnoText(error).GetString()));
  if (listener.failures > 1 || listener.pause != 0) {
    SVC_LOG(PRIORITY_WARN, "[%u] %u connection(s) could not be accepted on %s since the last line; accepting there "
            "pauses %u ms", m_mainConnection, listener.failures, name.GetString(), static_cast<unsigned>(listener.pause));
  }
  listener.reported = now;
  listener.failures = 0;
}

void CAcceptThreads::TakeWaitingPlace() {
  std::lock_guard<std::mutex> lock(m_lock);
  // The last waiting thread starts the next one before it serves.
  if (--m_waiting == 0 && !m_stopping) StartThread();
}

void CAcceptThreads::GiveBackWaitingPlace() {
  std::lock_guard<std::mutex> lock(m_lock);
  ++m_waiting;
}

BOOL CAcceptThreads::Leave(BOOL onlySpare) {
  std::vector<std::thread> ended;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (onlySpare && m_waiting <= m_alwaysWaiting) return FALSE;
    --m_waiting;
    // Those that left before have nothing left to run: joined here, so that a burst's threads do not
    // keep their stacks until the stop.
    ended = TakeEnded();
    // A thread the stop took is joined there.
    auto self = m_threads.find(std::this_thread::get_id());
    if (self != m_threads.end()) {
      m_ended.push_back(std::move(self->second));
      m_threads.erase(self);
    }
  }
  JoinAll(ended);
  return TRUE;
}

std::vector<std::thread> CAcceptThreads::TakeEnded() {
  std::vector<std::thread> ended;
  ended.swap(m_ended);
  return ended;
}

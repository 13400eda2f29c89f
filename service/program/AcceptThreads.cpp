#include "service/program/AcceptThreads.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

#include "commonlibcpp/net/Sock.h"
#include "platform/WinError.h"
#include "productcommon/common/TrovanelCommon.h"
#include "service/program/ServiceWorker.h"

namespace {

// The epoll item of the stop descriptor; listeners are numbered from 0.
const uint64_t kStopItem = UINT64_MAX;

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

void CAcceptThreads::AddListener(CSock& listener, Serve serve) { m_listeners.push_back({&listener, std::move(serve)}); }

BOOL CAcceptThreads::Start(UINT waiting) {
  m_stopDescriptor = eventfd(0, EFD_CLOEXEC);
  if (m_stopDescriptor < 0) {
    SVC_LOG(PRIORITY_ERROR, "No connection can be accepted (%s)", CSock::GetLastSocketErrorText().GetString());
    return FALSE;
  }
  for (const Listener& listener : m_listeners) {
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
    SVC_LOG(PRIORITY_ERROR, "%s", "The accepting threads could not be woken: they end within their idle time");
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
  int waiting = epoll_create1(EPOLL_CLOEXEC);
  BOOL watching = waiting >= 0;
  epoll_event stop{};
  stop.events = EPOLLIN;
  stop.data.u64 = kStopItem;
  watching = watching && epoll_ctl(waiting, EPOLL_CTL_ADD, m_stopDescriptor, &stop) == 0;
  for (size_t i = 0; watching && i < m_listeners.size(); ++i) {
    epoll_event wanted{};
    wanted.events = EPOLLIN | EPOLLEXCLUSIVE;
    wanted.data.u64 = i;
    watching = epoll_ctl(waiting, EPOLL_CTL_ADD, m_listeners[i].socket->GetSocket(), &wanted) == 0;
  }
  if (!watching) {
    SVC_LOG(PRIORITY_ERROR, "An accepting thread cannot wait for connections (%s)",
            CSock::GetLastSocketErrorText().GetString());
  }
  BOOL left = watching && AcceptAndServe(waiting);
  if (waiting >= 0) close(waiting);
  if (!left) Leave(FALSE);
}

BOOL CAcceptThreads::AcceptAndServe(int waiting) {
  epoll_event ready[4];
  while (!m_stopping) {
    int count = epoll_wait(waiting, ready, 4, static_cast<int>(m_idleTime));
    if (count < 0 && errno != EINTR) return FALSE;
    if (count == 0 && Leave(TRUE)) return TRUE;
    for (int i = 0; i < count && !m_stopping; ++i) {
      if (ready[i].data.u64 == kStopItem) break;
      const Listener& listener = m_listeners[ready[i].data.u64];
      SOCKET accepted = Accept(listener);
      if (accepted == INVALID_SOCKET) continue;
      TakeWaitingPlace();
      // Each connection starts as on a thread of its own.
      SetLastError(ERROR_SUCCESS);
      listener.serve(accepted);
      GiveBackWaitingPlace();
    }
  }
  return FALSE;
}

SOCKET CAcceptThreads::Accept(const Listener& listener) {
  std::shared_lock<std::shared_mutex> accepts(m_accepting);
  if (m_stopping) return INVALID_SOCKET;
  const CSock& socket = *listener.socket;
  // Not CSock::Accept: it keeps its status in the listener, which every thread shares.
  SOCKET accepted = accept4(socket.GetSocket(), nullptr, nullptr, SOCK_CLOEXEC);
  int error = errno;
  // Nothing waiting is no failure: another thread took the connection first.
  if (accepted == INVALID_SOCKET && (error == EAGAIN || error == EWOULDBLOCK)) return INVALID_SOCKET;
  SVC_LOG(PRIORITY_INFO, "%s", CTrovanelCommon::FormatMessageNoLevel(m_language, 75, m_mainConnection,
                                                                      socket.GetName().GetString()));
  if (accepted == INVALID_SOCKET) {
    SVC_LOG(PRIORITY_ERROR, "%s", CTrovanelCommon::FormatMessageNoLevel(
                                      m_language, 76, m_mainConnection, socket.GetName().GetString(),
                                      GetSocketErrorText(WSAErrorFromErrno(error)).GetString()));
    return INVALID_SOCKET;
  }
  SVC_LOG(PRIORITY_DEBUG, "Accept socket id:%u", static_cast<unsigned>(accepted));
  return accepted;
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

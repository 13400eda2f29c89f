#include "commonlibcpp/net/SockAsync.h"

#include <cstdint>

#include "commonlibcpp/net/NetLog.h"

namespace {

const int kDefaultBufferSize = 500;
const int kMaxReadErrors = 11;
// The thread polls the socket every 10 ms: a stop request is seen within that time, without spinning.
const int kPollMicroseconds = 10000;

#define ASYNC_LOG(level, method, ...) NET_LOG(GetSockLogger(), level, method, __VA_ARGS__)

}  // namespace

CSockAsync::CSockAsync(LPCTSTR name) : CSock(name) {
  SetBufferSize(kDefaultBufferSize);
  ASYNC_LOG(PRIORITY_TRACE, Trace, "%s Async::CSockAsync()", GetName().GetString());
}

CSockAsync::CSockAsync(SOCKET socket, LPCTSTR name) : CSock(socket, name) {
  SetBufferSize(kDefaultBufferSize);
  ASYNC_LOG(PRIORITY_TRACE, Trace, "%s Async::CSockAsync(SOCKET)", GetName().GetString());
}

CSockAsync::~CSockAsync() {
  ASYNC_LOG(PRIORITY_TRACE, Trace, "%s Async::~CSockAsync()", GetName().GetString());
  Close();
}

void CSockAsync::SetBufferSize(int size) {
  m_bufferSize = size > 0 ? size : 0;
  m_buffer.assign(static_cast<size_t>(m_bufferSize) * 2, 0);
}

void CSockAsync::OnAccept(ULONG_PTR, CSockAsync*) { ASYNC_LOG(PRIORITY_TRACE, Trace, "CSockAsync::OnAccept\n"); }

void CSockAsync::OnClose(ULONG_PTR) { ASYNC_LOG(PRIORITY_TRACE, Trace, "CSockAsync::OnClose\n"); }

void CSockAsync::OnReceive(ULONG_PTR, BYTE*, int) { ASYNC_LOG(PRIORITY_TRACE, Trace, "CSockAsync::OnReceive\n"); }

BOOL CSockAsync::StartAsyncCallback(SOCKASYNC_CALLBACK callback, ULONG_PTR user) {
  DWORD status = 0;
  if (!IsOpen())
    status = WSAENOTSOCK;
  else if (m_running)
    status = SOCK_ERROR_ASYNC_STARTED;
  if (status == 0) {
    // A thread that ended by itself is collected before the next one starts.
    if (m_thread.joinable()) m_thread.join();
    m_callback = callback;
    m_user = user;
    m_stop = false;
    m_running = true;
    try {
      m_thread = std::thread(&CSockAsync::CallbackThreadProc, this);
      return TRUE;
    } catch (const std::system_error&) {
      m_running = false;
      status = SOCK_ERROR_ASYNC_CREATE;
    }
  }
  SetStatus(status);
  ASYNC_LOG(PRIORITY_ERROR, Error, "%s Async::StartAsyncCallback error %s", GetName().GetString(),
            GetErrorText().GetString());
  return FALSE;
}

void CSockAsync::CallbackThreadProc() {
  ASYNC_LOG(PRIORITY_TRACE, Trace, "%s Async::AsyncCallbackThreadProc started pParam=%08lXh", GetName().GetString(),
            static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this)));
  while (IsOpen() && !m_stop && NotifyOnce()) {
  }
  ASYNC_LOG(PRIORITY_TRACE, Trace, "%s Async::AsyncCallbackThreadProc terminated\n", GetName().GetString());
  m_running = false;
}

void CSockAsync::NotifyClose() {
  if (m_callback)
    m_callback(SOCKASYNC_EVENT_CLOSE, m_user, m_buffer.data(), 0);
  else
    OnClose(m_user);
  Close();
}

BOOL CSockAsync::NotifyOnce() {
  if (!WaitReadable(0, kPollMicroseconds)) return TRUE;
  if (m_stop) return FALSE;
  if (IsListening()) {
    CSockAsync* accepted = new CSockAsync("Accept");
    Accept(*accepted, "");
    if (m_callback)
      m_callback(SOCKASYNC_EVENT_ACCEPT, m_user, accepted, 0);
    else
      OnAccept(m_user, accepted);
    return TRUE;
  }
  int count = 0;
  if (Recv(m_buffer.data(), m_bufferSize, &count)) {
    m_errorCount = 0;
    if (count == 0) {
      NotifyClose();
      return FALSE;
    }
    if (m_callback)
      m_callback(SOCKASYNC_EVENT_RECEIVE, m_user, m_buffer.data(), static_cast<DWORD>(count));
    else
      OnReceive(m_user, m_buffer.data(), count);
    return TRUE;
  }
  ASYNC_LOG(PRIORITY_ERROR, Error, "%s Async::AsyncCallbackThreadProc error %s", GetName().GetString(),
            GetErrorText().GetString());
  if (++m_errorCount < kMaxReadErrors) return TRUE;
  SetStatus(SOCK_ERROR_ASYNC_READ);
  ASYNC_LOG(PRIORITY_ERROR, Error, "%s Async::AsyncCallbackThreadProc error %s\n", GetName().GetString(),
            GetErrorText().GetString());
  NotifyClose();
  return FALSE;
}

BOOL CSockAsync::StopAsync() {
  ASYNC_LOG(PRIORITY_TRACE, Trace, "%s Async::StopAsync()", GetName().GetString());
  if (!m_thread.joinable()) return TRUE;
  ASYNC_LOG(PRIORITY_TRACE, Trace, "%s Async::StopAsync() m_hThreadAsync!=0", GetName().GetString());
  m_stop = true;
  // From the notification thread itself there is nothing to wait for: the owner collects it later.
  if (m_thread.get_id() == std::this_thread::get_id()) return TRUE;
  m_thread.join();
  ASYNC_LOG(PRIORITY_TRACE, Trace, "%s Async::StopAsync() thread terminated", GetName().GetString());
  return TRUE;
}

BOOL CSockAsync::Close() {
  ASYNC_LOG(PRIORITY_TRACE, Trace, "%s Async::Close()", GetName().GetString());
  // The thread stops before the socket closes: closing a descriptor does not wake a thread that waits
  // on it, and the thread must never wait on a closed (or reused) descriptor.
  BOOL own = m_thread.joinable() && m_thread.get_id() == std::this_thread::get_id();
  if (!own) StopAsync();
  BOOL closed = CSock::Close();
  if (own) StopAsync();
  return closed;
}

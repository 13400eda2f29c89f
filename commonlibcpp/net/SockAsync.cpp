/*
 * Runs a notification thread over a socket and hands its events to a window, a callback or the
 * virtual operations. Both start methods store the target and call Start, which launches
 * RunThread; that loops over NotifyOnce, which waits briefly, reads or accepts, and passes the
 * result to Notify. The atomic m_running and m_stop carry the state between the threads, while the
 * target fields and the buffer have no lock and must stay unchanged while the thread runs. Close
 * stops the thread before it closes the socket, except when called on that thread.
 */
#include "commonlibcpp/net/SockAsync.h"

#include <cstdint>

#include "commonlibcpp/net/NetLog.h"
#include "platform/WindowMessage.h"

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
  // A std::thread destroyed while still joinable ends the program, so the thread is collected
  // here.
  Close();
}

void CSockAsync::SetBufferSize(int size) {
  // A negative size counts as 0. Twice the usable size is allocated, 1000 bytes for 500, though a
  // read takes at most m_bufferSize. The assignment may move the storage, so a running thread must
  // not be using it.
  m_bufferSize = size > 0 ? size : 0;
  m_buffer.assign(static_cast<size_t>(m_bufferSize) * 2, 0);
}

void CSockAsync::OnAccept(ULONG_PTR, CSockAsync*) { ASYNC_LOG(PRIORITY_TRACE, Trace, "CSockAsync::OnAccept\n"); }

void CSockAsync::OnClose(ULONG_PTR) { ASYNC_LOG(PRIORITY_TRACE, Trace, "CSockAsync::OnClose\n"); }

void CSockAsync::OnReceive(ULONG_PTR, BYTE*, int) { ASYNC_LOG(PRIORITY_TRACE, Trace, "CSockAsync::OnReceive\n"); }

BOOL CSockAsync::StartAsyncCallback(SOCKASYNC_CALLBACK callback, ULONG_PTR user) {
  // A running thread reads these fields without a lock, so they are left alone and Start then
  // refuses the second start. Clearing m_window selects callback mode, as Notify tests it first.
  if (!m_running) {
    m_callback = callback;
    m_user = user;
    m_window = nullptr;
  }
  return Start("StartAsyncCallback", &CSockAsync::AsyncCallbackThreadProc);
}

BOOL CSockAsync::StartAsyncMessage(HWND window, UINT receiveMessage, UINT closeMessage, UINT acceptMessage) {
  if (!m_running) {
    m_window = window;
    m_receiveMessage = receiveMessage;
    m_closeMessage = closeMessage;
    m_acceptMessage = acceptMessage;
  }
  return Start("StartAsyncMessage", &CSockAsync::AsyncMessageThreadProc);
}

BOOL CSockAsync::Start(const char* operation, void (CSockAsync::*threadProc)()) {
  DWORD status = 0;
  if (!IsOpen())
    status = WSAENOTSOCK;
  else if (m_running)
    status = SOCK_ERROR_ASYNC_STARTED;
  if (status == 0) {
    // A thread that ended by itself is collected before the next one starts.
    if (m_thread.joinable()) m_thread.join();
    m_stop = false;
    // Set before the thread exists: set afterwards, it could overwrite the false of a thread that
    // ended at once and leave the object marked as running.
    m_running = true;
    try {
      m_thread = std::thread(threadProc, this);
      return TRUE;
    } catch (const std::system_error&) {
      m_running = false;
      status = SOCK_ERROR_ASYNC_CREATE;
    }
  }
  SetStatus(status);
  ASYNC_LOG(PRIORITY_ERROR, Error, "%s Async::%s error %s", GetName().GetString(), operation,
            GetErrorText().GetString());
  return FALSE;
}

void CSockAsync::AsyncCallbackThreadProc() { RunThread("AsyncCallbackThreadProc", ""); }

void CSockAsync::AsyncMessageThreadProc() { RunThread("AsyncMessageThreadProc", "\n"); }

void CSockAsync::RunThread(const char* procName, const char* lineEnd) {
  m_procName = procName;
  m_lineEnd = lineEnd;
  ASYNC_LOG(PRIORITY_TRACE, Trace, "%s Async::%s started pParam=%08lXh%s", GetName().GetString(), procName,
            static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this)), lineEnd);
  while (IsOpen() && !m_stop && NotifyOnce()) {
  }
  ASYNC_LOG(PRIORITY_TRACE, Trace, "%s Async::%s terminated\n", GetName().GetString(), procName);
  // Cleared last, after the final log line, because StopAsync in message mode serves the window
  // until this is false. The thread stays joinable until Start or StopAsync collects it.
  m_running = false;
}

void CSockAsync::Notify(int event, void* pointer, DWORD count) {
  if (m_window) {
    UINT message = event == SOCKASYNC_EVENT_RECEIVE ? m_receiveMessage
                   : event == SOCKASYNC_EVENT_CLOSE ? m_closeMessage
                                                    : m_acceptMessage;
    SendMessage(m_window, message, event == SOCKASYNC_EVENT_RECEIVE ? count : 0,
                event == SOCKASYNC_EVENT_CLOSE ? 0 : reinterpret_cast<LPARAM>(pointer));
  } else if (m_callback) {
    m_callback(event, m_user, pointer, count);
  } else if (event == SOCKASYNC_EVENT_RECEIVE) {
    OnReceive(m_user, static_cast<BYTE*>(pointer), static_cast<int>(count));
  } else if (event == SOCKASYNC_EVENT_CLOSE) {
    OnClose(m_user);
  } else {
    OnAccept(m_user, static_cast<CSockAsync*>(pointer));
  }
}

// The window hears of the close once the socket is closed; a callback before.
void CSockAsync::NotifyClose() {
  // In callback mode the Close comes after Notify returns, so the callback must not delete this
  // object.
  if (m_window) Close();
  Notify(SOCKASYNC_EVENT_CLOSE, m_buffer.data(), 0);
  if (!m_window) Close();
}

BOOL CSockAsync::NotifyOnce() {
  if (!WaitReadable(0, kPollMicroseconds)) return TRUE;
  // A stop during the wait leaves arrived data unread, so no notification starts once the stop is
  // seen.
  if (m_stop) return FALSE;
  if (IsListening()) {
    CSockAsync* accepted = new CSockAsync("Accept");
    Accept(*accepted, "");
    Notify(SOCKASYNC_EVENT_ACCEPT, accepted, 0);
    return TRUE;
  }
  int count = 0;
  if (Recv(m_buffer.data(), m_bufferSize, &count)) {
    m_errorCount = 0;
    if (count == 0) {
      NotifyClose();
      return FALSE;
    }
    Notify(SOCKASYNC_EVENT_RECEIVE, m_buffer.data(), static_cast<DWORD>(count));
    return TRUE;
  }
  ASYNC_LOG(PRIORITY_ERROR, Error, "%s Async::%s error %s%s", GetName().GetString(), m_procName,
            GetErrorText().GetString(), m_lineEnd);
  // The eleventh failed read without a successful one between ends the thread; the failures before
  // it only log and try again.
  if (++m_errorCount < kMaxReadErrors) return TRUE;
  // Replaces the socket's own code, already logged above, so that a close callback finds this
  // status.
  SetStatus(SOCK_ERROR_ASYNC_READ);
  ASYNC_LOG(PRIORITY_ERROR, Error, "%s Async::%s error %s\n", GetName().GetString(), m_procName,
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
  // The thread may be waiting for this thread's window to take a message.
  if (m_window) ServeSentMessagesUntil([this] { return !m_running; });
  // Also collects a thread that ended by itself; the join then returns at once.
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
  // On the notification thread this marks the stop so that the loop ends, and leaves the join to
  // another thread, since a thread cannot join itself.
  if (own) StopAsync();
  return closed;
}

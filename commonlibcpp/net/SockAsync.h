// CSockAsync: a CSock with its own notification thread, which waits on the socket and reports
// accepted connections, received data and the peer's close to a callback function or to the virtual
// operations. The owner must not receive on the socket while the thread runs; the notifications run
// on the thread, and the buffer is reused as soon as one returns. A class that overrides the virtual
// operations closes in its own destructor, so that the thread is stopped before its part goes.
// Nothing in the system starts the thread.
#pragma once

#include <atomic>
#include <thread>
#include <vector>

#include "commonlibcpp/net/Sock.h"

// Callback events.
#define SOCKASYNC_EVENT_RECEIVE 1
#define SOCKASYNC_EVENT_CLOSE 3
#define SOCKASYNC_EVENT_ACCEPT 4

class CSockAsync;
// (event, user value, buffer or the accepted CSockAsync, byte count)
typedef void (*SOCKASYNC_CALLBACK)(int event, ULONG_PTR user, void* pointer, DWORD count);

class CSockAsync : public CSock {
 public:
  explicit CSockAsync(LPCTSTR name = "");
  CSockAsync(SOCKET socket, LPCTSTR name);
  virtual ~CSockAsync();

  void SetBufferSize(int size);
  // A null callback makes the thread call the virtual operations.
  BOOL StartAsyncCallback(SOCKASYNC_CALLBACK callback, ULONG_PTR user);
  // From another thread, waits until the notification thread has returned.
  BOOL StopAsync();
  BOOL Close();

  // The receiver owns the accepted object and deletes it.
  virtual void OnAccept(ULONG_PTR user, CSockAsync* accepted);
  virtual void OnClose(ULONG_PTR user);
  virtual void OnReceive(ULONG_PTR user, BYTE* buffer, int count);

 private:
  void CallbackThreadProc();
  // One turn of the thread's loop; FALSE when the loop ends.
  BOOL NotifyOnce();
  void NotifyClose();

  std::thread m_thread;
  std::atomic<bool> m_running{false};
  std::atomic<bool> m_stop{false};
  std::vector<BYTE> m_buffer;
  int m_bufferSize = 0;
  int m_errorCount = 0;
  SOCKASYNC_CALLBACK m_callback = nullptr;
  ULONG_PTR m_user = 0;
};

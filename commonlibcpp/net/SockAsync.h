// CSockAsync: a CSock with its own notification thread, which waits on the socket and reports
// accepted connections, received data and the peer's close to a callback function or to the virtual
// operations (callback mode), or as messages sent to a window of the toolkit (message mode, through the
// platform's SendMessage: the handler runs on the window's thread while the notification thread waits).
// The owner must not receive on the socket while the thread runs; the buffer is reused as soon as a
// notification returns. A stop from the window's thread serves the messages the thread is still
// sending meanwhile. A class that overrides the virtual operations closes in its own destructor, so
// that the thread is stopped before its part goes. Nothing in the system starts the thread.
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
  // Accepted: acceptMessage (0, the new CSockAsync, which the window owns); data: receiveMessage (count,
  // buffer); the peer's close: the socket closed, then closeMessage (0, 0).
  BOOL StartAsyncMessage(HWND window, UINT receiveMessage, UINT closeMessage, UINT acceptMessage);
  // From another thread, waits until the notification thread has returned.
  BOOL StopAsync();
  BOOL Close();

  // The receiver owns the accepted object and deletes it.
  virtual void OnAccept(ULONG_PTR user, CSockAsync* accepted);
  virtual void OnClose(ULONG_PTR user);
  virtual void OnReceive(ULONG_PTR user, BYTE* buffer, int count);

 private:
  BOOL Start(const char* operation, void (CSockAsync::*threadProc)());
  void AsyncCallbackThreadProc();
  void AsyncMessageThreadProc();
  void RunThread(const char* procName, const char* lineEnd);
  // One turn of the thread's loop; FALSE when the loop ends.
  BOOL NotifyOnce();
  void Notify(int event, void* pointer, DWORD count);
  void NotifyClose();

  std::thread m_thread;
  std::atomic<bool> m_running{false};
  std::atomic<bool> m_stop{false};
  std::vector<BYTE> m_buffer;
  int m_bufferSize = 0;
  int m_errorCount = 0;
  SOCKASYNC_CALLBACK m_callback = nullptr;
  ULONG_PTR m_user = 0;
  HWND m_window = nullptr;  // message mode
  UINT m_receiveMessage = 0, m_closeMessage = 0, m_acceptMessage = 0;
  const char* m_procName = "AsyncCallbackThreadProc";
  const char* m_lineEnd = "";  // of the message thread's error line
};

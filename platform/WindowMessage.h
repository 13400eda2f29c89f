// SendMessage to the windows of the program's toolkit. A window registers its handler from its own
// thread, with a function that makes that thread's event loop call ServeSentMessages soon. A message
// sent from another thread waits until the window's thread has run the handler (whose result it
// returns), as the Windows call does; from the window's own thread the handler runs at once. A thread
// that must wait for a thread that may be sending to its windows waits in ServeSentMessagesUntil,
// which serves those messages meanwhile, so the two never wait for each other.
#pragma once

#include <functional>

#include "platform/Win32Types.h"

typedef std::function<LRESULT(UINT message, WPARAM wParam, LPARAM lParam)> WINDOW_MESSAGE_HANDLER;
// Queues a call for the window's thread (the toolkit's event loop runs it).
typedef std::function<void(std::function<void()> call)> WINDOW_THREAD_WAKER;

// From the window's thread; the handle names the window until it is unregistered.
HWND RegisterMessageWindow(WINDOW_MESSAGE_HANDLER handler, WINDOW_THREAD_WAKER waker);
// A message still waiting for the window is answered 0.
void UnregisterMessageWindow(HWND window);
BOOL IsWindow(HWND window);
// 0 with ERROR_INVALID_WINDOW_HANDLE when no window has the handle.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Runs the handlers of the messages sent to the calling thread's windows; the number served.
int ServeSentMessages();
// Serves them until done() holds (tested at least every 10 ms).
void ServeSentMessagesUntil(const std::function<bool()>& done);

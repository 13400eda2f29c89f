// The handle by which a window of the toolkit takes SendMessage (platform/WindowMessage.h). A window
// keeps one as a member, made on its thread (the toolkit's main thread) with the window's handler: for
// every message sent to the handle from another thread the handler runs there, from the event loop,
// while the sender waits; the handle names nothing once the member is gone.
#pragma once

#include "platform/WindowMessage.h"

class CMessageWindow {
 public:
  explicit CMessageWindow(WINDOW_MESSAGE_HANDLER handler);
  ~CMessageWindow();
  CMessageWindow(const CMessageWindow&) = delete;
  CMessageWindow& operator=(const CMessageWindow&) = delete;

  HWND GetHWND() const { return m_handle; }

 private:
  HWND m_handle;
};

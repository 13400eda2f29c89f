// The windows of remote-desktop clients on the user's X display, found through EWMH (the window
// manager's _NET_CLIENT_LIST, else the root's children) by the class part of WM_CLASS: the session
// windows of the ICA client and of the Remote Desktop clients, xfreerdp's included. Without a display
// there are none.
#pragma once

#include "platform/Win32Types.h"

class CRemoteClientWindows {
 public:
  // The class rules, compared without case: a prefix "WF" or "wMF" or one of the clients' own
  // classes, less the ICA client's helper windows.
  static BOOL IsRemoteClientClass(LPCTSTR windowClass);
  // TRUE when a top-level window of such a class exists, visible or not.
  static BOOL IsRemoteClientWindowOpen();
};

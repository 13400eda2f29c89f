// The top-level windows of the X display, for the reader's and the tray program's windows: listed from
// the window manager's _NET_CLIENT_LIST and the root's children (a withdrawn window is only there), read by WM_CLASS, title
// (_NET_WM_NAME, else WM_NAME) and _NET_WM_PID, and shown through EWMH requests to the root window
// (_NET_ACTIVE_WINDOW, _NET_WM_STATE) and the ICCCM iconify request. One connection per object, used by
// one thread; without an X display nothing is open and every list is empty.
#pragma once

#include <vector>

#include "platform/String.h"
#include "platform/Win32Types.h"

#ifndef SW_HIDE
#define SW_HIDE 0
#endif
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_SHOWNA 8
#define SW_RESTORE 9

class CX11Windows {
 public:
  CX11Windows();
  ~CX11Windows();
  CX11Windows(const CX11Windows&) = delete;
  CX11Windows& operator=(const CX11Windows&) = delete;

  BOOL IsOpen() const { return m_display != nullptr; }
  std::vector<HWND> TopLevelWindows() const;
  // TRUE when the window's WM_CLASS class or instance is the name, without regard to case.
  BOOL HasClass(HWND window, LPCTSTR name) const;
  // The class part of WM_CLASS, "" when the window has none.
  CString GetClassName(HWND window) const;
  CString GetTitle(HWND window) const;
  // 0 when the window does not say.
  DWORD GetPid(HWND window) const;
  // The first top-level window of the class, else none.
  HWND FindWindowOfClass(LPCTSTR name) const;
  // TRUE when the window is mapped.
  BOOL IsWindowVisible(HWND window) const;
  // SW_RESTORE (mapped and activated), SW_SHOWMAXIMIZED (maximised both ways and activated),
  // SW_SHOWMINIMIZED (iconified), SW_HIDE (withdrawn), SW_SHOWNA (mapped, not activated).
  void ShowWindow(HWND window, int command) const;

 private:
  void SendToRoot(HWND window, const char* type, long first, long second, long third) const;

  void* m_display = nullptr;
};

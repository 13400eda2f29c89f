// The windows of other programs that the tray program watches on the user's X display (CX11Windows):
// the session windows of the remote-desktop clients, found by the class part of WM_CLASS (the ICA
// client's, the Remote Desktop clients', xfreerdp's, and the class the setting IcaClientWindowClass
// names), and the Foxit reader's main window, hidden and shown again. Without a display there are no
// windows and nothing is done.
#pragma once

#include "client/agent/X11Windows.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

class CRemoteClientWindows {
 public:
  // What an enumeration looks for and what it found.
  struct TSearch {
    CString extraClass;
    BOOL found = FALSE;
  };

  // The class rules, compared without case: a prefix "WF" or "wMF" or one of the clients' own
  // classes, less the ICA client's helper windows; the extra class (when given) always counts.
  static BOOL IsRemoteClientClass(LPCTSTR windowClass, LPCTSTR extraClass = "");
  // FALSE (the enumeration stops) once the window is a remote-desktop client's; TRUE to go on.
  static BOOL EnumRemoteClientWindowsProc(const CX11Windows& windows, HWND window, TSearch* search);
  // TRUE when a top-level window of such a class exists, visible or not.
  static BOOL IsRemoteClientWindowOpen();

  // The first window of class "classFoxitReader": hidden when visible, shown without activation
  // when hidden.
  static void HideFoxitWindow();
  static void ShowFoxitWindow();
  // With AutoHideFoxit machine-wide: shown while DisableHideFoxit or Preview is set, else hidden.
  static void ApplyFoxitSettings();
};

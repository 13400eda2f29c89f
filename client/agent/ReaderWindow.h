// The reader's window after a preview or a print: waited for, then restored and maximised in front of
// the user, or minimised out of the way, through the X display's window manager (CX11Windows). Without
// an X display there are no windows to handle: a Debug line says so and nothing waits. Also the search
// of the tray program's window. No state between calls; two threads may call at once.
#pragma once

#include "client/agent/ClientContext.h"
#include "client/agent/X11Windows.h"

class CReaderWindow {
 public:
  explicit CReaderWindow(const CClientContext& context) : m_context(context) {}

  // from: "preview", "dde" or "print".
  void ShowReaderWindow(LPCTSTR from, int delay, BOOL minimise) const;
  // The reader's main window (class "AdobeAcrobat", else "AcrobatSDIWindow"), or none.
  HWND FindReaderWindow(const CX11Windows& windows) const;
  static HWND FindFoxitWindow(const CX11Windows& windows);
  // FALSE (the enumeration stops) at the first window whose title begins with "TrovanelTray" and whose
  // class is "#32770" (both without case), which goes into found.
  static BOOL FindFirstAppWindowProc(const CX11Windows& windows, HWND window, HWND* found);
  // "SW_SHOWNORMAL" ..., or "ShowValue:%d".
  static CString GetShowWindowName(int value);

 private:
  void LogDebugMessage(UINT id, LPCTSTR from = nullptr) const;

  const CClientContext& m_context;
};

/*
 * Finds the PDF reader's main window by its window class, polling until a deadline, then restores
 * it and either maximises or minimises it. The work goes through a window list opened for each
 * call, so nothing is kept from one call to the next. The remaining functions are small helpers:
 * one tests a window during an enumeration, the other names show values.
 */
#include "client/agent/ReaderWindow.h"

#include "client/agent/ClientMessages.h"
#include "commonlibcpp/base/SystemUtils.h"
#include "platform/SystemTime.h"

namespace {

const char kTrayTitle[] = "TrovanelTray";
const char kTrayClass[] = "#32770";
// Between two looks for the reader's window.
const DWORD kLookPause = 20;

}  // namespace

// The message is looked up and formatted only when debugging is on.
void CReaderWindow::LogDebugMessage(UINT id, LPCTSTR from) const {
  if (m_context.IsDebug()) {
    m_context.Log(PRIORITY_DEBUG, "%s", CClientMessages::FormatMessageNoLevel(m_context.GetLanguage(), id, from));
  }
}

void CReaderWindow::ShowReaderWindow(LPCTSTR from, int delay, BOOL minimise) const {
  LogDebugMessage(minimise ? 134 : 132, from);
  CX11Windows windows;
  if (GetEnvVar("DISPLAY").IsEmpty() || !windows.IsOpen()) {
    m_context.Log(PRIORITY_DEBUG, "No X display: the reader's window is left alone");
    return;
  }
  Sleep(1000);
  // The deadline is counted from the end of the fixed one-second sleep: a delay of 3000 gives up
  // about 4 s after the call. A zero or negative delay still gets the one look below.
  ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(delay > 0 ? delay : 0);
  HWND window = FindReaderWindow(windows);
  while (!window && GetTickCount64() < deadline) {
    Sleep(kLookPause);
    window = FindReaderWindow(windows);
  }
  if (!window) {
    m_context.Log(PRIORITY_WARN, "%s", CClientMessages::FormatMessageNoLevel(m_context.GetLanguage(), 136));
    return;
  }
  m_context.Log(PRIORITY_DEBUG, "Reader window 0x%lx of process %u", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(window)),
                static_cast<UINT>(windows.GetPid(window)));
  // Both outcomes restore the window first and pause before the final state is requested.
  windows.ShowWindow(window, SW_RESTORE);
  if (minimise) {
    Sleep(500);
    windows.ShowWindow(window, SW_SHOWMINIMIZED);
  } else {
    Sleep(100);
    windows.ShowWindow(window, SW_SHOWMAXIMIZED);
    Sleep(100);
  }
  LogDebugMessage(minimise ? 135 : 133);
}

HWND CReaderWindow::FindReaderWindow(const CX11Windows& windows) const {
  m_context.Log(PRIORITY_DEBUG, "%s", CClientMessages::FormatMessageNoLevel(m_context.GetLanguage(), 137));
  HWND window = windows.FindWindowOfClass("AdobeAcrobat");
  return window ? window : windows.FindWindowOfClass("AcrobatSDIWindow");
}

HWND CReaderWindow::FindFoxitWindow(const CX11Windows& windows) { return windows.FindWindowOfClass("classFoxitReader"); }

// found is written only on a match, so a caller must set it to null beforehand to see that no
// window was found.
BOOL CReaderWindow::FindFirstAppWindowProc(const CX11Windows& windows, HWND window, HWND* found) {
  // Title and class are read up to 400 characters, as the window list of the other platform gives them.
  CString title = windows.GetTitle(window).Left(400);
  // sizeof counts the closing NUL, so one is taken off: 13 bytes give a prefix of 12 characters.
  const int prefix = static_cast<int>(sizeof(kTrayTitle) - 1);
  if (title.GetLength() >= prefix && title.Left(prefix).CompareNoCase(kTrayTitle) == 0 && windows.HasClass(window, kTrayClass)) {
    *found = window;
    return FALSE;
  }
  return TRUE;
}

CString CReaderWindow::GetShowWindowName(int value) {
  // A value without a case of its own is given as its number: 9 becomes "ShowValue:9".
  switch (value) {
    case 0:
      return "SW_HIDE";
    case 1:
      return "SW_SHOWNORMAL";
    case 2:
      return "SW_SHOWMINIMIZED";
    case 3:
      return "SW_SHOWMAXIMIZED";
    case 7:
      return "SW_SHOWMINNOACTIVE";
    case 8:
      return "SW_SHOWNA";
    case 10:
      return "SW_SHOWDEFAULT";
  }
  CString name;
  name.Format("ShowValue:%d", value);
  return name;
}

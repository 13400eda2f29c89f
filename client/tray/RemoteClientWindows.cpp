/*
 * Finds windows of other programs by their X class name, first to tell whether a remote session is
 * open, second to hide or show the Foxit window as the settings ask. IsRemoteClientWindowOpen
 * passes a TSearch through EnumRemoteClientWindowsProc, which notes a match and so ends the loop.
 * Nothing is kept between calls: each search opens the display connection anew.
 */
#include "client/tray/RemoteClientWindows.h"

#include <strings.h>

#include <cstring>

#include "client/agent/ClientSettings.h"
#include "client/agent/ReaderWindow.h"

namespace {

const char* const kPrefixes[] = {"WF", "wMF"};
const char* const kClasses[] = {"Transparent Windows Client", "TSSHELLWND", "TscShellContainerClass", "xfreerdp"};
const char* const kExcluded[] = {"WfcRun32Class", "WFServiceUI", "WFShell", "WFShellWnd"};

}  // namespace

BOOL CRemoteClientWindows::IsRemoteClientClass(LPCTSTR windowClass, LPCTSTR extraClass) {
  // Tested before the exclusions, so a configured class counts even when it is one of the helper
  // names. An empty setting is skipped, as it would otherwise equal an empty class name.
  if (extraClass && *extraClass && strcasecmp(windowClass, extraClass) == 0) return TRUE;
  // Must come before the prefix test: "WFShellWnd" begins with "WF" and would otherwise pass as a
  // session window.
  for (const char* name : kExcluded) {
    if (strcasecmp(windowClass, name) == 0) return FALSE;
  }
  for (const char* name : kClasses) {
    if (strcasecmp(windowClass, name) == 0) return TRUE;
  }
  for (const char* prefix : kPrefixes) {
    if (strncasecmp(windowClass, prefix, std::strlen(prefix)) == 0) return TRUE;
  }
  return FALSE;
}

BOOL CRemoteClientWindows::EnumRemoteClientWindowsProc(const CX11Windows& windows, HWND window, TSearch* search) {
  // The class as a fixed buffer of the Windows call would hold it.
  CString windowClass = windows.GetClassName(window).Left(199);
  if (!IsRemoteClientClass(windowClass, search->extraClass)) return TRUE;
  search->found = TRUE;
  return FALSE;
}

BOOL CRemoteClientWindows::IsRemoteClientWindowOpen() {
  CX11Windows windows;
  TSearch search;
  search.extraClass = RegGetTrovanelClientIcaWindowClass();
  for (HWND window : windows.TopLevelWindows()) {
    if (!EnumRemoteClientWindowsProc(windows, window, &search)) break;
  }
  return search.found;
}

void CRemoteClientWindows::HideFoxitWindow() {
  CX11Windows windows;
  HWND foxit = CReaderWindow::FindFoxitWindow(windows);
  if (foxit && windows.IsWindowVisible(foxit)) windows.ShowWindow(foxit, SW_HIDE);
}

void CRemoteClientWindows::ShowFoxitWindow() {
  CX11Windows windows;
  HWND foxit = CReaderWindow::FindFoxitWindow(windows);
  if (foxit && !windows.IsWindowVisible(foxit)) windows.ShowWindow(foxit, SW_SHOWNA);
}

void CRemoteClientWindows::ApplyFoxitSettings() {
  // Without the machine-wide setting the window is left as it is, neither hidden nor shown.
  if (!RegGetHKLMTrovanelClientHideFoxit()) return;
  if (RegGetHKCUTrovanelClientDisableHideFoxit() || RegGetHKCUTrovanelClientPreview()) {
    ShowFoxitWindow();
  } else {
    HideFoxitWindow();
  }
}

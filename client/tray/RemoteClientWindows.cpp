#include "client/tray/RemoteClientWindows.h"

#include <strings.h>

#include <cstring>
#include <vector>

// Last: Xlib's macros (None, Status, Bool) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

const char* const kPrefixes[] = {"WF", "wMF"};
const char* const kClasses[] = {"Transparent Windows Client", "TSSHELLWND", "TscShellContainerClass", "xfreerdp"};
const char* const kExcluded[] = {"WfcRun32Class", "WFServiceUI", "WFShell", "WFShellWnd"};

std::vector<Window> TopLevelWindows(Display* display) {
  Window root = DefaultRootWindow(display);
  Atom clientList = XInternAtom(display, "_NET_CLIENT_LIST", True);
  std::vector<Window> windows;
  if (clientList != 0) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, root, clientList, 0, 4096, False, XA_WINDOW, &type, &format, &count, &remaining,
                           &data) == Success &&
        data) {
      if (format == 32) {
        const auto* list = reinterpret_cast<const Window*>(data);
        windows.assign(list, list + count);
      }
      XFree(data);
    }
    if (!windows.empty()) return windows;
  }
  Window rootReturn = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, root, &rootReturn, &parent, &children, &count) && children) {
    windows.assign(children, children + count);
    XFree(children);
  }
  return windows;
}

BOOL HasRemoteClientClass(Display* display, Window window) {
  XClassHint hint{};
  if (!XGetClassHint(display, window, &hint)) return FALSE;
  BOOL found = hint.res_class && CRemoteClientWindows::IsRemoteClientClass(hint.res_class);
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return found;
}

}  // namespace

BOOL CRemoteClientWindows::IsRemoteClientClass(LPCTSTR windowClass) {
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

BOOL CRemoteClientWindows::IsRemoteClientWindowOpen() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return FALSE;
  BOOL found = FALSE;
  for (Window window : TopLevelWindows(display)) {
    if (HasRemoteClientClass(display, window)) {
      found = TRUE;
      break;
    }
  }
  XCloseDisplay(display);
  return found;
}

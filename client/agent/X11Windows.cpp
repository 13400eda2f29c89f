/*
 * Finds, describes and shows top-level windows over one Xlib connection, opened in the constructor
 * and closed in the destructor. TopLevelWindows supplies the handles, which FindWindowOfClass
 * filters with HasClass; the other readers fetch one property or attribute of a given window.
 * ShowWindow acts through Xlib calls and, for activating and maximising, through SendToRoot, which
 * leaves the change to the window manager. Without a connection the readers return empty values
 * and ShowWindow does nothing.
 */
#include "client/agent/X11Windows.h"

#include <algorithm>
#include <cstdint>

// Last: Xlib's macros (None, Status, Bool) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

const long kNetWmStateAdd = 1;
const long kSourceApplication = 1;

Display* Dpy(void* display) { return static_cast<Display*>(display); }
// An HWND here is the X window's number carried in a pointer, never an address to follow; window 0
// becomes the null handle.
Window Win(HWND window) { return static_cast<Window>(reinterpret_cast<uintptr_t>(window)); }
HWND Handle(Window window) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(window)); }

// A property of 32-bit items (returned as longs, as Xlib does), or empty.
std::vector<unsigned long> CardinalProperty(Display* display, Window window, const char* name, Atom type) {
  std::vector<unsigned long> items;
  Atom actualType = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The 4096 is a length in 32-bit units, so at most 4096 items are read. A missing property still
  // returns Success, but with format 0, and gives an empty list.
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4096, False, type, &actualType,
                         &format, &count, &after, &data) == Success &&
      data && format == 32) {
    // Xlib stores format 32 items as longs, which take 8 bytes each on 64-bit Linux; reading them
    // as 32-bit integers would split every item in two.
    auto* values = reinterpret_cast<unsigned long*>(data);
    items.assign(values, values + count);
  }
  if (data) XFree(data);
  return items;
}

}  // namespace

// A null name takes the display from the DISPLAY variable; on failure m_display stays null.
CX11Windows::CX11Windows() : m_display(XOpenDisplay(nullptr)) {}

CX11Windows::~CX11Windows() {
  if (m_display) XCloseDisplay(Dpy(m_display));
}

std::vector<HWND> CX11Windows::TopLevelWindows() const {
  std::vector<HWND> windows;
  if (!m_display) return windows;
  Display* display = Dpy(m_display);
  Window root = DefaultRootWindow(display);
  for (unsigned long window : CardinalProperty(display, root, "_NET_CLIENT_LIST", XA_WINDOW)) {
    windows.push_back(Handle(window));
  }
  // Then the root's children, oldest first: every window without a window manager, and with one the
  // withdrawn windows, which leave its list.
  Window rootReturn = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, root, &rootReturn, &parent, &children, &count)) {
    // A copy of the window manager's list, so each child is compared with that list only and not
    // with the children already added.
    std::vector<HWND> managed = windows;
    for (unsigned i = 0; i < count; ++i) {
      HWND child = Handle(children[i]);
      if (std::find(managed.begin(), managed.end(), child) == managed.end()) windows.push_back(child);
    }
    // Xlib allocates the list and the caller frees it; it is null when the root has no children.
    if (children) XFree(children);
  }
  return windows;
}

BOOL CX11Windows::HasClass(HWND window, LPCTSTR name) const {
  if (!m_display) return FALSE;
  XClassHint hint = {nullptr, nullptr};
  if (!XGetClassHint(Dpy(m_display), Win(window), &hint)) return FALSE;
  BOOL matches = (hint.res_class && CString(hint.res_class).CompareNoCase(name) == 0) ||
                 (hint.res_name && CString(hint.res_name).CompareNoCase(name) == 0);
  // XGetClassHint allocates both strings, so both are freed, after the last comparison has read
  // them.
  if (hint.res_class) XFree(hint.res_class);
  if (hint.res_name) XFree(hint.res_name);
  return matches;
}

CString CX11Windows::GetClassName(HWND window) const {
  if (!m_display) return CString();
  XClassHint hint = {nullptr, nullptr};
  if (!XGetClassHint(Dpy(m_display), Win(window), &hint)) return CString();
  CString name = hint.res_class ? hint.res_class : "";
  if (hint.res_class) XFree(hint.res_class);
  if (hint.res_name) XFree(hint.res_name);
  return name;
}

CString CX11Windows::GetTitle(HWND window) const {
  if (!m_display) return CString();
  Display* display = Dpy(m_display);
  CString title;
  Atom actualType = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The length is again in 32-bit units: 1024 of them allow a title of up to 4096 bytes, and a
  // longer one is cut there, possibly within a UTF-8 character.
  if (XGetWindowProperty(display, Win(window), XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(display, "UTF8_STRING", False), &actualType, &format, &count, &after,
                         &data) == Success &&
      data && format == 8) {
    title = CString(reinterpret_cast<const char*>(data), static_cast<int>(count));
  }
  // Freed apart from the test above, because Xlib may return a buffer for an empty property or one
  // of another format too.
  if (data) XFree(data);
  char* name = nullptr;
  // Reached also when _NET_WM_NAME is present but empty.
  if (title.IsEmpty() && XFetchName(display, Win(window), &name) && name) {
    title = name;
    XFree(name);
  }
  return title;
}

DWORD CX11Windows::GetPid(HWND window) const {
  if (!m_display) return 0;
  std::vector<unsigned long> pid = CardinalProperty(Dpy(m_display), Win(window), "_NET_WM_PID", XA_CARDINAL);
  return pid.empty() ? 0 : static_cast<DWORD>(pid[0]);
}

HWND CX11Windows::FindWindowOfClass(LPCTSTR name) const {
  for (HWND window : TopLevelWindows()) {
    // Windows in the window manager's list come first, so one of them wins over an unlisted window
    // of the same class.
    if (HasClass(window, name)) return window;
  }
  return nullptr;
}

// Does not check m_display itself; the caller must have done so.
void CX11Windows::SendToRoot(HWND window, const char* type, long first, long second, long third) const {
  Display* display = Dpy(m_display);
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = Win(window);
  event.xclient.message_type = XInternAtom(display, type, False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = first;
  event.xclient.data.l[1] = second;
  event.xclient.data.l[2] = third;
  // This is the source field of _NET_WM_STATE; _NET_ACTIVE_WINDOW has its source in the first
  // item, which is why ShowWindow passes it there as well.
  event.xclient.data.l[3] = kSourceApplication;
  // The window manager selects these events on the root, so the mask is what gets the message to
  // it.
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

BOOL CX11Windows::IsWindowVisible(HWND window) const {
  XWindowAttributes attributes = {};
  if (!m_display || !window || !XGetWindowAttributes(Dpy(m_display), Win(window), &attributes)) return FALSE;
  // A mapped window whose ancestor is unmapped is IsUnviewable and still counts as visible.
  return attributes.map_state != IsUnmapped;
}

void CX11Windows::ShowWindow(HWND window, int command) const {
  if (!m_display || !window) return;
  Display* display = Dpy(m_display);
  if (command == SW_HIDE) {
    // Unlike a plain unmap, this also sends the root a synthetic UnmapNotify, so the window
    // manager notices even when the window is already iconified.
    XWithdrawWindow(display, Win(window), DefaultScreen(display));
  } else if (command == SW_SHOWNA) {
    XMapWindow(display, Win(window));
  } else if (command == SW_SHOWMINIMIZED) {
    XIconifyWindow(display, Win(window), DefaultScreen(display));
  } else {
    if (command == SW_SHOWMAXIMIZED) {
      SendToRoot(window, "_NET_WM_STATE", kNetWmStateAdd,
                 static_cast<long>(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False)),
                 static_cast<long>(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False)));
    } else {
      // Mapping also brings an iconified or withdrawn window back, and comes before the request to
      // activate it. Any command not named above ends up here too.
      XMapRaised(display, Win(window));
    }
    SendToRoot(window, "_NET_ACTIVE_WINDOW", kSourceApplication, CurrentTime, 0);
  }
  // Xlib buffers requests; without the flush they could wait until a later call on this
  // connection.
  XFlush(display);
}

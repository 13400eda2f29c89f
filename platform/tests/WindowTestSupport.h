// Helpers of the window tests (label gui): the toolkit started once on the test's own X server, a
// window's pixels kept as a PNG in TROVANEL_SCREENSHOT_DIR, clicks, and actions run inside a modal loop.
#pragma once

// Ours first: the toolkit's headers then keep their own _T.
#include "platform/Win32Types.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/timer.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

// Last: Xlib's macros (None, Status, Bool) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace window_test {

// The toolkit on $DISPLAY, started at the first call and kept for the process.
inline bool StartToolkit() {
  if (wxTheApp) return true;
  if (!std::getenv("DISPLAY")) return false;
  static char name[] = "trovanel-test";
  static char* argv[] = {name, nullptr};
  int argc = 1;
  wxApp::SetInstance(new wxApp());
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) return false;
  wxInitAllImageHandlers();
  return true;
}

// Lets the toolkit paint for a moment.
inline void Settle(wxWindow& window) {
  for (int i = 0; i < 10; ++i) {
    window.Refresh();
    window.Update();
    wxTheApp->Yield(true);
    wxMilliSleep(30);
  }
}

// A part of the screen as the X server shows it, saved as <dir>/<name>.png.
inline bool SaveScreenArea(const wxRect& rect, const std::string& name) {
  std::filesystem::create_directories(TROVANEL_SCREENSHOT_DIR);
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  XImage* image = XGetImage(display, DefaultRootWindow(display), rect.x, rect.y, static_cast<unsigned>(rect.width),
                            static_cast<unsigned>(rect.height), AllPlanes, ZPixmap);
  bool saved = false;
  if (image) {
    wxImage picture(rect.width, rect.height);
    for (int y = 0; y < rect.height; ++y) {
      for (int x = 0; x < rect.width; ++x) {
        unsigned long pixel = XGetPixel(image, x, y);
        picture.SetRGB(x, y, (pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
      }
    }
    XDestroyImage(image);
    saved = picture.SaveFile(std::string(TROVANEL_SCREENSHOT_DIR) + "/" + name + ".png", wxBITMAP_TYPE_PNG);
  }
  XCloseDisplay(display);
  return saved;
}

// The window as the X server shows it, saved as <dir>/<name>.png.
inline bool SaveScreenshot(wxWindow& window, const std::string& name) {
  Settle(window);
  return SaveScreenArea(window.GetScreenRect(), name);
}

inline void Click(wxWindow& button) {
  wxCommandEvent click(wxEVT_BUTTON, button.GetId());
  click.SetEventObject(&button);
  button.GetEventHandler()->ProcessEvent(click);
}

// The dialog of the id, else none.
inline wxDialog* FindDialog(int id) {
  for (wxWindow* window : wxTopLevelWindows) {
    auto* dialog = dynamic_cast<wxDialog*>(window);
    if (dialog && dialog->GetId() == id) return dialog;
  }
  return nullptr;
}

// A control of the dialog by its id.
template <class T>
T* Control(wxDialog& dialog, int id) {
  for (wxWindow* child : dialog.GetChildren()) {
    if (child->GetId() == id) return dynamic_cast<T*>(child);
  }
  return nullptr;
}

// Runs the action inside the modal loop once a dialog the test names is on screen; a dialog that never
// shows is a failure after 10 s. The dialog still modal afterwards is cancelled.
class WhenShown {
 public:
  WhenShown(std::function<wxDialog*()> find, std::function<void(wxDialog&)> action)
      : m_find(std::move(find)), m_action(std::move(action)) {
    m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); });
    m_timer.Start(50);
  }
  WhenShown(int id, std::function<void(wxDialog&)> action)
      : WhenShown([id] { return FindDialog(id); }, std::move(action)) {}
  bool Ran() const { return m_ran; }

 private:
  void Tick() {
    wxDialog* dialog = m_find();
    ++m_ticks;
    if (dialog && dialog->IsShownOnScreen() && ++m_shownTicks >= 6) {
      m_timer.Stop();
      m_ran = true;
      m_action(*dialog);
      if (dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
    } else if (m_ticks > 200) {
      m_timer.Stop();
      ADD_FAILURE() << "dialog not shown";
      if (dialog && dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
    }
  }

  std::function<wxDialog*()> m_find;
  std::function<void(wxDialog&)> m_action;
  wxTimer m_timer;
  int m_ticks = 0;
  int m_shownTicks = 0;
  bool m_ran = false;
};

// The shown top-level dialog, if any (the modal one a test waits for).
inline wxDialog* ShownDialog() {
  for (wxWindow* window : wxTopLevelWindows) {
    auto* dialog = dynamic_cast<wxDialog*>(window);
    if (dialog && dialog->IsShown()) return dialog;
  }
  return nullptr;
}

}  // namespace window_test

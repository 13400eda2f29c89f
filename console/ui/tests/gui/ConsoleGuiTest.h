// The fixture of the console's window tests: one virtual X server for the process, the toolkit started
// on it, and a test root of its own for each test. Include it last: it brings Xlib, whose macros (None,
// Status, Bool) would break the toolkit's headers.
#pragma once

#include <gtest/gtest.h>
#include <wx/window.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/ui/ListCtrlEx.h"

#include "platform/tests/ScopedEnv.h"
#include "platform/tests/TempRoot.h"
#include "platform/tests/XvfbServer.h"
#include "platform/tests/WindowTestSupport.h"

class ConsoleGuiTest : public ::testing::Test {
 protected:
  // One X server for the process: the toolkit stays on the display it started on.
  static XvfbServer& X() {
    static XvfbServer server;
    return server;
  }
  ConsoleGuiTest() : m_display("DISPLAY", X().Display().c_str()) {}
  void SetUp() override {
    ASSERT_FALSE(X().Display().empty()) << "Xvfb did not start";
    ASSERT_TRUE(window_test::StartToolkit());
  }

  // The columns of the window's shown lists narrower than their titles, as "list id: title".
  static std::vector<std::string> NarrowColumns(wxWindow& window);
  // The empty height below the lowest shown control of a dialog's client area.
  static int EmptySpaceBelow(wxWindow& dialog);

  TempRoot m_root;
  ScopedEnv m_display;
};

inline std::vector<std::string> ConsoleGuiTest::NarrowColumns(wxWindow& window) {
  std::vector<std::string> narrow;
  auto* list = dynamic_cast<CListCtrlEx*>(&window);
  if (list && list->IsShownOnScreen()) {
    for (int i = 0; i < list->GetColumnCount() && i < list->Cells().GetColumnCount(); ++i) {
      const CString& title = list->Cells().GetColumn(i).title;
      if (list->Cells().GetColumn(i).width == 0) continue;
      if (list->GetColumnWidth(i) < list->GetTextExtent(wxString::FromUTF8(title.GetString())).x) {
        narrow.push_back(std::to_string(list->GetId()) + ": " + title.GetString());
      }
    }
  }
  for (wxWindow* child : window.GetChildren()) {
    for (const std::string& item : NarrowColumns(*child)) narrow.push_back(item);
  }
  return narrow;
}

inline int ConsoleGuiTest::EmptySpaceBelow(wxWindow& dialog) {
  int lowest = 0;
  for (wxWindow* child : dialog.GetChildren()) {
    if (!child->IsShown() || child->IsTopLevel()) continue;
    lowest = std::max(lowest, child->GetRect().GetBottom());
  }
  return dialog.GetClientSize().y - lowest;
}

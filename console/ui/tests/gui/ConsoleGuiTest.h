// The fixture of the console's window tests: one virtual X server for the process, the toolkit started
// on it, and a test root of its own for each test. Include it last: it brings Xlib, whose macros (None,
// Status, Bool) would break the toolkit's headers.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/window.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "console/ui/ListCtrlEx.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/TempRoot.h"
#include "platform/tests/XvfbServer.h"
#include "platform/tests/WindowTestSupport.h"

class ConsoleGuiTest : public ::testing::Test {
 private:
  static std::string Field(const GLogField& field) {
    const char* text = static_cast<const char*>(field.value);
    return field.length < 0 ? std::string(text) : std::string(text, static_cast<size_t>(field.length));
  }
  // A warning or critical is kept for the test's end, and every message is still written as GLib writes it.
  static GLogWriterOutput RecordWarning(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
    if (level & (G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL)) {
      std::string domain, message;
      for (gsize i = 0; i < count; ++i) {
        if (std::string(fields[i].key) == "GLIB_DOMAIN") domain = Field(fields[i]);
        if (std::string(fields[i].key) == "MESSAGE") message = Field(fields[i]);
      }
      ToolkitWarnings().push_back(domain + ": " + message);
    }
    return g_log_writer_default(level, fields, count, nullptr);
  }

  // The width the control's label needs: its text and the room the control draws around it; 0 for
  // controls whose label is not drawn on them.
  static int LabelWidth(wxWindow& control) {
    if (dynamic_cast<wxCheckBox*>(&control) || dynamic_cast<wxRadioButton*>(&control)) {
      return control.GetBestSize().x;
    }
    int room;
    if (dynamic_cast<wxStaticTextBase*>(&control)) {
      room = 0;
    } else if (dynamic_cast<wxButton*>(&control)) {
      // The browse buttons are drawn narrower than their "...", in every language.
      if (control.GetLabel() == "...") return 0;
      room = 8;
    } else if (dynamic_cast<wxStaticBox*>(&control)) {
      room = 16;
    } else {
      return 0;
    }
    wxString text = wxStripMenuCodes(control.GetLabel());
    int widest = 0;
    for (const wxString& line : wxSplit(text, '\n')) widest = std::max(widest, control.GetTextExtent(line).x);
    return widest == 0 ? 0 : widest + room;
  }

 protected:
  // One X server for the process: the toolkit stays on the display it started on.
  static XvfbServer& X() {
    static XvfbServer server;
    return server;
  }
  ConsoleGuiTest() : m_display("DISPLAY", X().Display().c_str()) {}
  // No window test ends with a warning of the toolkit (a control given less than its minimum size, ...).
  ~ConsoleGuiTest() override { EXPECT_EQ(std::vector<std::string>{}, ToolkitWarnings()); }
  void SetUp() override {
    ASSERT_FALSE(X().Display().empty()) << "Xvfb did not start";
    ASSERT_TRUE(window_test::StartToolkit());
    // GTK logs structured: its messages reach the process's one writer, not the domains' handlers.
    static std::once_flag recording;
    std::call_once(recording, [] { g_log_set_writer_func(RecordWarning, nullptr, nullptr); });
    ToolkitWarnings().clear();
  }

  // The toolkit's warnings and criticals since the test began, each as "<domain>: <message>".
  static std::vector<std::string>& ToolkitWarnings() {
    static std::vector<std::string> warnings;
    return warnings;
  }

  // The labels of the shown controls below the window that are wider than their control or than the
  // part of it its parent shows (clipped), each as "<id>: <label>".
  static std::vector<std::string> CutLabels(wxWindow& window) {
    std::vector<std::string> cut;
    for (wxWindow* child : window.GetChildren()) {
      if (!child->IsShown() || child->IsTopLevel()) continue;
      // The control's own width, or less where its parent clips it.
      int shown = std::min(child->GetSize().x, window.GetClientSize().x - child->GetPosition().x);
      if (LabelWidth(*child) > shown) {
        cut.push_back(std::to_string(child->GetId()) + ": " + child->GetLabel().utf8_string());
      }
      std::vector<std::string> below = CutLabels(*child);
      cut.insert(cut.end(), below.begin(), below.end());
    }
    return cut;
  }
  // The shown buttons, check boxes and radio buttons below the window without a label, by id.
  static std::vector<int> BlankLabels(wxWindow& window) {
    std::vector<int> blank;
    for (wxWindow* child : window.GetChildren()) {
      if (!child->IsShown() || child->IsTopLevel()) continue;
      bool labelled = dynamic_cast<wxButton*>(child) || dynamic_cast<wxCheckBox*>(child) ||
                      dynamic_cast<wxRadioButton*>(child);
      if (labelled && child->GetLabel().empty()) blank.push_back(child->GetId());
      std::vector<int> below = BlankLabels(*child);
      blank.insert(blank.end(), below.begin(), below.end());
    }
    return blank;
  }

  // The window kept as <name>.png (SaveScreenshot), with every shown label readable: none cut, none
  // blank, no list column narrower than its title.
  static void CheckedScreenshot(wxWindow& window, const std::string& name) {
    EXPECT_TRUE(window_test::SaveScreenshot(window, name)) << name;
    std::string cut;
    for (const std::string& label : CutLabels(window)) cut += "\n  " + label;
    EXPECT_EQ("", cut) << name;
    EXPECT_EQ(std::vector<int>(), BlankLabels(window)) << name;
    EXPECT_EQ(std::vector<std::string>(), NarrowColumns(window)) << name;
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
      if (list->Cells().GetColumn(i).width == 0) continue;
      // The title the header shows.
      wxListItem title;
      title.SetMask(wxLIST_MASK_TEXT);
      list->GetColumn(i, title);
      if (list->GetColumnWidth(i) < list->GetTextExtent(title.GetText()).x) {
        narrow.push_back(std::to_string(list->GetId()) + ": " + title.GetText().utf8_string());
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

// What the window tests check on a shown window besides its screenshot: labels cut by their control or
// its parent, buttons without a label, list columns narrower than their titles or running past the list,
// empty bands at a dialog's edges, and the toolkit's warnings and criticals (GLib's log writer).
#pragma once

// Ours first: the toolkit's headers then keep their own _T.
#include "platform/Win32Types.h"

#include <glib.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <dlfcn.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

// Last: it brings Xlib, whose macros (None, Status, Bool) would break the headers above.
#include "platform/tests/WindowTestSupport.h"

namespace window_test {

namespace detail {

inline std::string Field(const GLogField& field) {
  const char* text = static_cast<const char*>(field.value);
  return field.length < 0 ? std::string(text) : std::string(text, static_cast<size_t>(field.length));
}

inline std::vector<std::string>& Warnings() {
  static std::vector<std::string> warnings;
  return warnings;
}

// A warning or critical is kept for the test's end, and every message is still written as GLib writes it.
inline GLogWriterOutput RecordWarning(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
  if (level & (G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL)) {
    std::string domain, message;
    for (gsize i = 0; i < count; ++i) {
      if (std::string(fields[i].key) == "GLIB_DOMAIN") domain = Field(fields[i]);
      if (std::string(fields[i].key) == "MESSAGE") message = Field(fields[i]);
    }
    Warnings().push_back(domain + ": " + message);
  }
  return g_log_writer_default(level, fields, count, nullptr);
}

inline std::vector<wxWindow*> ShownChildren(wxWindow& window) {
  std::vector<wxWindow*> shown;
  for (wxWindow* child : window.GetChildren()) {
    if (child->IsShown() && !child->IsTopLevel()) shown.push_back(child);
  }
  return shown;
}

// Whether a button's label is cut, where its parent shows `shown` pixels of it. GTK gives the label
// what the button's frame (1 pixel) and padding leave: a label short of that room is drawn over the
// padding, one left without room (a "..." button of the other platform's 16 x 14 units) is not drawn at
// all. So the label is cut when it is wider or taller than the shown button inside its frame, or gets no
// room. GTK's headers are not the tests': its calls are looked up.
inline bool ButtonLabelCut(wxButton& button, int shown) {
  using Child = void* (*)(void* widget);
  using Preferred = void (*)(void* widget, int* least, int* natural);
  using Allocated = int (*)(void* widget);
  static auto child = reinterpret_cast<Child>(dlsym(RTLD_DEFAULT, "gtk_bin_get_child"));
  static auto width = reinterpret_cast<Preferred>(dlsym(RTLD_DEFAULT, "gtk_widget_get_preferred_width"));
  static auto height = reinterpret_cast<Preferred>(dlsym(RTLD_DEFAULT, "gtk_widget_get_preferred_height"));
  static auto allocatedWidth = reinterpret_cast<Allocated>(dlsym(RTLD_DEFAULT, "gtk_widget_get_allocated_width"));
  static auto allocatedHeight = reinterpret_cast<Allocated>(dlsym(RTLD_DEFAULT, "gtk_widget_get_allocated_height"));
  if (!child || !width || !height || !allocatedWidth || !allocatedHeight) {
    ADD_FAILURE() << "GTK's size calls not found";
    return false;
  }
  void* label = child(button.GetHandle());
  if (!label) return false;
  int leastWidth = 0, leastHeight = 0, natural = 0;
  width(label, &leastWidth, &natural);
  height(label, &leastHeight, &natural);
  wxSize inside(std::min(button.GetSize().x, shown) - 2, button.GetSize().y - 2);
  return leastWidth > inside.x || leastHeight > inside.y || allocatedWidth(label) <= 1 || allocatedHeight(label) <= 1;
}

// The width the label of a text or a group box needs (a group box's title: its text and the frame's
// corner on either side); 0 for other controls.
inline int TextLabelWidth(wxControl& control) {
  int room;
  if (dynamic_cast<wxStaticTextBase*>(&control)) {
    room = 0;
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

// Whether the window's label is cut: by the control itself, or by its parent, which shows only
// `shown` pixels of it.
inline bool LabelCut(wxWindow& window, int shown) {
  auto* control = dynamic_cast<wxControl*>(&window);
  if (!control || control->GetLabel().empty()) return false;
  if (auto* button = dynamic_cast<wxButton*>(control)) return ButtonLabelCut(*button, shown);
  if (dynamic_cast<wxCheckBox*>(control) || dynamic_cast<wxRadioButton*>(control)) return control->GetBestSize().x > shown;
  return TextLabelWidth(*control) > shown;
}

// The list's window of rows (the generic list makes it first, then the header), whose client area the
// columns share.
inline wxWindow& RowsWindow(wxListCtrl& list) {
  return list.GetChildren().IsEmpty() ? list : *list.GetChildren().GetFirst()->GetData();
}

inline wxString ColumnTitle(wxListCtrl& list, int column) {
  wxListItem title;
  title.SetMask(wxLIST_MASK_TEXT);
  list.GetColumn(column, title);
  return title.GetText();
}

inline std::string Named(wxWindow& window, const wxString& text) {
  return std::to_string(window.GetId()) + ": " + text.utf8_string();
}

}  // namespace detail

// Installs the recording writer once for the process (GTK logs structured: its messages reach the
// process's one writer, not the domains' handlers); call it before the first window.
inline void RecordToolkitWarnings() {
  static std::once_flag recording;
  std::call_once(recording, [] { g_log_set_writer_func(detail::RecordWarning, nullptr, nullptr); });
}

// The toolkit's warnings and criticals recorded since they were last cleared, each as "<domain>: <message>".
inline std::vector<std::string>& ToolkitWarnings() { return detail::Warnings(); }

// The labels of the shown controls below the window that their control or its parent cuts, each as
// "<id>: <label>".
inline std::vector<std::string> CutLabels(wxWindow& window) {
  std::vector<std::string> cut;
  for (wxWindow* child : detail::ShownChildren(window)) {
    // The control's own width, or less where its parent clips it.
    int shown = std::min(child->GetSize().x, window.GetClientSize().x - child->GetPosition().x);
    if (detail::LabelCut(*child, shown)) cut.push_back(detail::Named(*child, child->GetLabel()));
    std::vector<std::string> below = CutLabels(*child);
    cut.insert(cut.end(), below.begin(), below.end());
  }
  return cut;
}

// The shown buttons, check boxes and radio buttons below the window without a label, by id.
inline std::vector<int> BlankLabels(wxWindow& window) {
  std::vector<int> blank;
  for (wxWindow* child : detail::ShownChildren(window)) {
    bool labelled = dynamic_cast<wxButton*>(child) || dynamic_cast<wxCheckBox*>(child) ||
                    dynamic_cast<wxRadioButton*>(child);
    if (labelled && child->GetLabel().empty()) blank.push_back(child->GetId());
    std::vector<int> below = BlankLabels(*child);
    blank.insert(blank.end(), below.begin(), below.end());
  }
  return blank;
}

// The columns of the window's shown report lists narrower than their titles, as "<list id>: <title>";
// a column of width 0 is a hidden one.
inline std::vector<std::string> NarrowColumns(wxWindow& window) {
  std::vector<std::string> narrow;
  auto* list = dynamic_cast<wxListCtrl*>(&window);
  if (list && list->IsShownOnScreen() && list->InReportView()) {
    for (int i = 0; i < list->GetColumnCount(); ++i) {
      int width = list->GetColumnWidth(i);
      wxString title = detail::ColumnTitle(*list, i);
      if (width != 0 && width < list->GetTextExtent(title).x) narrow.push_back(detail::Named(*list, title));
    }
  }
  for (wxWindow* child : window.GetChildren()) {
    for (const std::string& item : NarrowColumns(*child)) narrow.push_back(item);
  }
  return narrow;
}

// The columns of the window's shown report lists that end beyond the client width of the list's rows
// (the list then scrolls sideways), as "<list id>: <title>".
inline std::vector<std::string> ColumnsBeyondList(wxWindow& window) {
  std::vector<std::string> beyond;
  auto* list = dynamic_cast<wxListCtrl*>(&window);
  if (list && list->IsShownOnScreen() && list->InReportView()) {
    int right = 0, room = detail::RowsWindow(*list).GetClientSize().x;
    for (int i = 0; i < list->GetColumnCount(); ++i) {
      right += list->GetColumnWidth(i);
      if (right > room) beyond.push_back(detail::Named(*list, detail::ColumnTitle(*list, i)));
    }
  }
  for (wxWindow* child : window.GetChildren()) {
    for (const std::string& item : ColumnsBeyondList(*child)) beyond.push_back(item);
  }
  return beyond;
}

// The empty width left of the leftmost shown control of a dialog's client area.
inline int EmptySpaceLeft(wxWindow& dialog) {
  int leftmost = dialog.GetClientSize().x;
  for (wxWindow* child : detail::ShownChildren(dialog)) leftmost = std::min(leftmost, child->GetPosition().x);
  return leftmost;
}

// The empty height below the lowest shown control of a dialog's client area.
inline int EmptySpaceBelow(wxWindow& dialog) {
  int lowest = 0;
  for (wxWindow* child : detail::ShownChildren(dialog)) lowest = std::max(lowest, child->GetRect().GetBottom());
  return dialog.GetClientSize().y - lowest;
}

// The window kept as <name>.png (SaveScreenshot), with every shown label readable (none cut, none
// blank) and every list column as wide as its title and inside its list.
inline void CheckedScreenshot(wxWindow& window, const std::string& name) {
  EXPECT_TRUE(SaveScreenshot(window, name)) << name;
  std::string cut;
  for (const std::string& label : CutLabels(window)) cut += "\n  " + label;
  EXPECT_EQ("", cut) << name;
  EXPECT_EQ(std::vector<int>(), BlankLabels(window)) << name;
  EXPECT_EQ(std::vector<std::string>(), NarrowColumns(window)) << name;
  EXPECT_EQ(std::vector<std::string>(), ColumnsBeyondList(window)) << name;
}

}  // namespace window_test

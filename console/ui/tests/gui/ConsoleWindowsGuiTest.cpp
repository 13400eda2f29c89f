// The console's windows under a virtual X server of the test's own; each window's screenshot is kept in
// TROVANEL_SCREENSHOT_DIR (<build>/artifacts/screenshots/<window>.png).
// Ours first: the toolkit's headers then keep their own _T.
#include "platform/Win32Types.h"

#include <gtest/gtest.h>
#include <wx/clipbrd.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/generic/msgdlgg.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include "commonlibcpp/base/Registry.h"
#include "console/ui/ComboBoxBandwidth.h"
#include "console/ui/ComboBoxClientCompatibility.h"
#include "console/ui/ComboBoxCompressionLevel.h"
#include "console/ui/ComboBoxDrive.h"
#include "console/ui/ComboBoxReader.h"
#include "console/ui/ListCtrlEx2.h"
#include "console/ui/WindowHelpers.h"
// Last: it brings Xlib, whose macros (None, Status, Bool) would break the headers above.
#include "console/ui/tests/gui/ConsoleGuiTest.h"

using namespace window_test;

namespace {

// Exercises combo boxes, window placement and activation, the message box and the sortable list as
// real shown windows, reading the results back through their own accessors. Frames are shown and
// settled or screenshotted before their geometry is relied on. At the end of a test Destroy() only
// marks the frame for deletion, and the Yield after it lets the toolkit carry that out. Message
// boxes block their caller, so a WhenShown handler is set up beforehand and copies out what the
// test compares later. The key below holds the rectangle that the placement test saves and
// restores.
constexpr const char* kPlaceKey = "Software\\Brevok\\Trovanel\\ConsoleTest";

using ConsoleWindowsGuiTest = ConsoleGuiTest;

TEST_F(ConsoleWindowsGuiTest, ComboBoxesShowAndReadBackTheirValues) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Console controls");
  auto* panel = new wxPanel(frame);
  auto* bandwidth = new CComboBoxBandwidth(panel, wxID_ANY);
  auto* compatibility = new CComboBoxClientCompatibility(panel, wxID_ANY);
  auto* compression = new CComboBoxCompressionLevel(panel, wxID_ANY);
  auto* drive = new CComboBoxDrive(panel, wxID_ANY);
  auto* reader = new CComboBoxReader(panel, wxID_ANY);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  // The list's type is spelled out because the five pointers have different classes, from which no
  // common element type can be deduced.
  for (wxWindow* box : std::initializer_list<wxWindow*>{bandwidth, compatibility, compression, drive, reader}) {
    sizer->Add(box, 0, wxEXPAND | wxALL, 4);
  }
  panel->SetSizer(sizer);
  // The boxes are filled before SetSizeHints, so the frame's minimum size is computed from
  // controls that already hold their entries.
  bandwidth->Fill(12, 100);
  compatibility->Fill(2);
  compression->Fill(9, 5);
  drive->Fill("/mnt/kept");
  reader->Fill(9, 99);
  sizer->SetSizeHints(frame);
  frame->Show();
  CheckedScreenshot(*frame, "ConsoleComboBoxes");

  EXPECT_EQ(100, bandwidth->GetSelectedBandwidth());
  EXPECT_EQ("illimitée", bandwidth->GetString(0).utf8_string());
  bandwidth->SetSelection(0);
  EXPECT_EQ(0, bandwidth->GetSelectedBandwidth());
  EXPECT_EQ(2, compatibility->GetSelectedCompatibility());
  EXPECT_EQ(5, compression->GetSelectedLevel());
  // The getter returns the level behind an entry, not its position: position 0 reads back as -1.
  compression->SetSelection(0);
  EXPECT_EQ(-1, compression->GetSelectedLevel());
  EXPECT_EQ("/mnt/kept", drive->GetValue().utf8_string());
  EXPECT_EQ(99, reader->GetSelectedReader());
  // A number the box does not take leaves the selection alone: after 50 the reader is still 99,
  // while 89 replaces it.
  reader->SelectReader(50);
  EXPECT_EQ(99, reader->GetSelectedReader());
  reader->SelectReader(89);
  EXPECT_EQ(89, reader->GetSelectedReader());
  frame->Destroy();
  wxTheApp->Yield(true);
}

TEST_F(ConsoleWindowsGuiTest, WindowPlaceTitleTopMostAndClipboard) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Trovanel place test", wxPoint(40, 50), wxSize(300, 200));
  frame->Show();
  // The window manager side of showing a frame is asynchronous, so the rectangle is saved only
  // once it has settled.
  Settle(*frame);
  ASSERT_TRUE(SaveWindowRect(*frame, kPlaceKey, HKEY_LOCAL_MACHINE));
  wxRect saved = frame->GetRect();
  {
    CRegistry key(HKEY_LOCAL_MACHINE, kPlaceKey);
    ASSERT_TRUE(key.Open());
    DWORD left = 0, right = 0;
    EXPECT_TRUE(key.QueryValue("Left", left));
    EXPECT_TRUE(key.QueryValue("Right", right));
    EXPECT_EQ(static_cast<DWORD>(saved.GetLeft()), left);
    // "Right" is the edge just past the window, left plus width. wxRect::GetRight() would be one
    // less: a frame at 40 that is 300 wide gives 340, not 339.
    EXPECT_EQ(static_cast<DWORD>(saved.GetLeft() + saved.GetWidth()), right);
  }
  // Changes both place and size, so the 300 x 200 expected after the restore cannot come from a
  // call that did nothing.
  frame->SetSize(200, 220, 250, 150);
  Settle(*frame);
  EXPECT_TRUE(RestoreWindowRect(*frame, kPlaceKey, HKEY_LOCAL_MACHINE));
  Settle(*frame);
  EXPECT_EQ(saved.GetSize(), frame->GetSize());

  // Only "Left" stored: nothing moves.
  const char* onlyLeft = "Software\\Brevok\\Trovanel\\ConsoleTestLeft";
  {
    CRegistry key(HKEY_LOCAL_MACHINE, onlyLeft);
    ASSERT_TRUE(key.Open(TRUE));
    ASSERT_TRUE(key.SetValue("Left", static_cast<DWORD>(5)));
  }
  // Taken before both refused restores, so the comparison after them covers the incomplete key and
  // the absent one.
  wxPoint before = frame->GetPosition();
  EXPECT_FALSE(RestoreWindowPosition(*frame, onlyLeft, HKEY_LOCAL_MACHINE));
  EXPECT_FALSE(RestoreWindowPosition(*frame, "Software\\Brevok\\Trovanel\\NoSuchKey", HKEY_LOCAL_MACHINE));
  EXPECT_EQ(before, frame->GetPosition());

  SetTopMost(*frame, TRUE);
  EXPECT_TRUE(frame->GetWindowStyleFlag() & wxSTAY_ON_TOP);
  SetTopMost(*frame, FALSE);
  EXPECT_FALSE(frame->GetWindowStyleFlag() & wxSTAY_ON_TOP);

  // Activation has to bring back a minimized window too, not just raise a visible one.
  frame->Iconize(true);
  EXPECT_TRUE(ActivateWindowByTitle("Trovanel place test", FALSE));
  EXPECT_FALSE(frame->IsIconized());
  // The title must match as a whole; a mere beginning of it finds no window.
  EXPECT_FALSE(ActivateWindowByTitle("Trovanel place", FALSE));

  ASSERT_TRUE(CopyTextToClipboard("copied text é"));
  ASSERT_TRUE(wxTheClipboard->Open());
  wxTextDataObject data;
  EXPECT_TRUE(wxTheClipboard->GetData(data));
  wxTheClipboard->Close();
  EXPECT_EQ("copied text é", data.GetText().utf8_string());

  wxString caption;
  // Must exist before ConsoleMessageBox, which returns only when the box has closed. The caption
  // is copied here because the dialog cannot be asked afterwards.
  WhenShown box(ShownDialog, [&](wxDialog& dialog) {
    caption = dialog.GetTitle();
    CheckedScreenshot(dialog, "ConsoleMessageBox");
  });
  ConsoleMessageBox(frame, "Save changes ?", wxYES_NO | wxICON_QUESTION, 12);
  EXPECT_TRUE(box.Ran());
  EXPECT_EQ("Trovanel Administration", caption.utf8_string());
  frame->Destroy();
  wxTheApp->Yield(true);
}

// A driver's long error (a database test's) is wrapped at its blanks: the box fits the screen, every
// word shown, and its message is the text as given.
TEST_F(ConsoleWindowsGuiTest, ALongMessageIsWrappedToFitTheScreen) {
  CString text = "Unable to connect to DBMS (query error: [ma-3.1.20][10.11.6-MariaDB-0+deb12u1]Table "
                 "'trovanel_archive.TROVANELARC_PARAMS' doesn't exist; SQLState 42S02, native error 1146, while "
                 "preparing SELECT PARAMVALUE FROM TROVANELARC_PARAMS WHERE PARAMNAME = ? on data source 'archive')";
  wxRect screen, shown;
  wxString message;
  WhenShown box(ShownDialog, [&](wxDialog& dialog) {
    screen = wxDisplay(&dialog).GetClientArea();
    shown = dialog.GetScreenRect();
    message = dynamic_cast<wxGenericMessageDialog&>(dialog).GetMessage();
    CheckedScreenshot(dialog, "ConsoleMessageBox-LongText");
  });
  ConsoleMessageBox(nullptr, text, wxOK | wxICON_ERROR, 9);
  // Stops here if the handler did not run, since the rectangles and the message would still be
  // empty.
  ASSERT_TRUE(box.Ran());
  EXPECT_TRUE(screen.Contains(shown)) << shown.x << "," << shown.y << " " << shown.width << "x" << shown.height;
  // Multiplied before dividing, as 3 / 4 alone would be 0 in integers; a client area 1024 wide
  // allows a box of 768.
  EXPECT_LE(shown.width, screen.width * 3 / 4);
  // The line breaks exist only in the display: the dialog's message must not contain any that the
  // caller did not give.
  EXPECT_EQ(text.GetString(), message.utf8_string());
}

TEST_F(ConsoleWindowsGuiTest, SortableListShowsCellsTogglesChecksAndSortsOnTitleClicks) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Console list", wxDefaultPosition, wxSize(360, 200));
  auto* list = new CListCtrlEx2(frame, wxID_ANY);
  list->InsertColumn(0, "Printer", wxLIST_FORMAT_LEFT, 150);
  list->InsertColumn(1, "Rights", wxLIST_FORMAT_LEFT, 150);
  frame->Show();
  CheckedScreenshot(*frame, "ConsoleListEmpty");

  // Rows are edited through this reference to the list's own cells; Refresh then repaints the
  // control from them.
  CListCells& cells = list->Cells();
  // Inserting at the current count appends, so the rows are 0 "office", 1 "Accounts" and 2 "lab".
  for (const char* name : {"office", "Accounts", "lab"}) cells.InsertItem(cells.GetItemCount(), name);
  cells.SetCellText(0, 1, "print");
  cells.SetCellChecked(0, 1, TRUE);
  cells.SetCellChecked(1, 1, FALSE);
  cells.SetCellChecked(2, 1, TRUE);
  cells.SetCellLocked(2, 1, 1);
  cells.SetItemBold(1, TRUE);
  cells.SetCellColors(2, 0, RGB(200, 0, 0), LISTCELL_DEFAULT_COLOR);
  list->Refresh();
  EXPECT_EQ(3, list->GetItemCount());
  EXPECT_EQ("office", list->GetItemText(0).utf8_string());
  CheckedScreenshot(*frame, "ConsoleList");

  std::vector<std::pair<int, long>> clicked;
  frame->Bind(wxEVT_LISTCTRLEX_CHECKBOX_CLICKED,
              [&](wxCommandEvent& event) { clicked.push_back({event.GetInt(), event.GetExtraLong()}); });
  // The rows are drawn in a window of their own inside the list, and mouse events have to be sent
  // to that one.
  wxWindow* rows = list->GetRowsWindow();
  ASSERT_NE(list, rows);
  wxRect first, second;
  ASSERT_TRUE(list->GetCellRect(1, 0, first));
  ASSERT_TRUE(list->GetCellRect(1, 1, second));
  // GetRight() is the last pixel inside the cell, so the next cell starts one further, with no gap
  // or overlap.
  EXPECT_EQ(first.GetRight() + 1, second.x);
  // The columns fit their titles and entries; the last one takes the rest of the width.
  const int left = list->GetColumnWidth(0);
  EXPECT_GE(left, list->GetTextExtent("Accounts").x);
  EXPECT_EQ(rows->GetClientSize().x - left, second.width);
  // Column 2 and row 3 are each one past the end and must be refused.
  EXPECT_FALSE(list->GetCellRect(1, 2, second));
  EXPECT_FALSE(list->GetCellRect(3, 0, second));
  // Presses the left button in the middle of a row's height. The x is relative to the rows window,
  // while the row's rectangle is in the list's coordinates, so its y is converted by way of the
  // screen. ProcessEvent handles the press before it returns, so the results can be checked at
  // once.
  auto click = [&](int item, int x) {
    wxRect rect;
    ASSERT_TRUE(list->GetItemRect(item, rect));
    wxPoint inRows = rows->ScreenToClient(list->ClientToScreen(rect.GetPosition()));
    wxMouseEvent down(wxEVT_LEFT_DOWN);
    down.SetPosition(wxPoint(x, inRows.y + rect.height / 2));
    down.SetEventObject(rows);
    rows->GetEventHandler()->ProcessEvent(down);
  };
  click(1, left + 8);
  click(2, left + 8);  // locked: selected, not toggled
  click(0, left + 60);  // on the cell's text, past its box
  EXPECT_EQ(0, cells.GetFirstSelectedItem());
  // Read-only boxes still let a click select the row, which the selection of row 1 below shows,
  // but its tick stays.
  list->SetCheckBoxesReadOnly(TRUE);
  click(1, left + 8);
  EXPECT_TRUE(cells.IsCellChecked(0, 1));
  EXPECT_TRUE(cells.IsCellChecked(1, 1));
  EXPECT_TRUE(cells.IsCellChecked(2, 1));
  EXPECT_EQ(1, cells.GetFirstSelectedItem());
  // Four clicks give one event: row 1 was toggled, row 2 is locked, row 0 was hit beside its box,
  // and the last click came while the boxes were read-only.
  EXPECT_EQ((std::vector<std::pair<int, long>>{{1, 1}}), clicked);
  list->SetCheckBoxesReadOnly(FALSE);

  list->EnableSort(TRUE);
  wxListEvent title(wxEVT_LIST_COL_CLICK, list->GetId());
  title.m_col = 0;
  title.SetEventObject(list);
  list->GetEventHandler()->ProcessEvent(title);
  EXPECT_EQ("Accounts", list->GetItemText(0).utf8_string());
  // The same title again reverses the order. "office" was also first before any sorting, so the
  // direction is checked as well.
  list->GetEventHandler()->ProcessEvent(title);
  EXPECT_EQ("office", list->GetItemText(0).utf8_string());
  EXPECT_FALSE(list->IsSortAscending());
  EXPECT_EQ(0, list->SetHighlightMode(3));
  frame->Destroy();
  wxTheApp->Yield(true);
}

}  // namespace

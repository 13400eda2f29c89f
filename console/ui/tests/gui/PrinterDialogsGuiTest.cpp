// The printer dialogs of the console under a virtual X server: the driver mapping dialog and list,
// the printer rights dialog, and the column drag of the sortable list's header. Each window's
// screenshot is kept in TROVANEL_SCREENSHOT_DIR.
// Ours first: the toolkit's headers then keep their own _T.
#include "platform/Win32Types.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include <set>
#include <string>

#include "console/ui/DriverMappingDlg.h"
#include "console/ui/ListCtrlDriverMappings.h"
#include "console/ui/ListCtrlRights.h"
#include "console/ui/ListCtrlPrinters.h"
#include "console/ui/PPUsersPrintersRights.h"
#include "console/ui/PrinterConfigDlg.h"
#include "console/ui/PrintersChoiceDlg.h"
#include "console/ui/PrintersChoiceWindow.h"
#include "console/ui/PSTrovanelAdm.h"
#include "console/ui/TreeCtrlPrinterRights.h"
#include "console/ui/UserPrinterRights.h"
#include "console/ui/UserPrinterRightsWindow.h"
#include "platform/Spooler.h"
#include "productcommon/common/PortConfig.h"
#include "productcommon/common/PrinterConfig.h"
#include "productcommon/settings/Settings.h"
// Last: it brings Xlib, whose macros (None, Status, Bool) would break the headers above.
#include "console/ui/tests/gui/ConsoleGuiTest.h"

using namespace window_test;

namespace {

using PrinterDialogsGuiTest = ConsoleGuiTest;

// The id must belong to a control inside the dialog, because the found pointer is used without a
// check. IsEnabled also answers false when a parent window is disabled, not just the control
// itself.
bool Enabled(wxDialog& dialog, int id) { return dialog.FindWindow(id)->IsEnabled(); }

// The handler is set up before DoModal, which blocks until the dialog ends, so the checks in the
// lambda run inside the modal loop. The later check of Ran() matters: without it a handler that
// was not called would let its checks drop out unnoticed.
TEST_F(PrinterDialogsGuiTest, DriverMappingDialogEnablesOkForTwoUsableNames) {
  CDriverMappingDlg dialog;
  dialog.SetServerDriver("Generic PCL");
  WhenShown shown(IDD_DRIVER_MAPPING, [](wxDialog& window) {
    EXPECT_EQ("Printer driver mapping", window.GetTitle().utf8_string());
    EXPECT_EQ("Workstation driver:", window.FindWindow(IDC_MAPPING_WORKSTATION_LABEL)->GetLabel().utf8_string());
    EXPECT_FALSE(Enabled(window, wxID_OK));
    auto* workstation = Control<wxTextCtrl>(window, IDC_MAPPING_WORKSTATION);
    // The two workstation names differ in one character, '!' against a space, so the change of OK
    // from off to on can come from that character alone. SetValue sends a text event, which gives
    // the dialog its chance to judge the name again.
    workstation->SetValue("HP!LaserJet");
    EXPECT_FALSE(Enabled(window, wxID_OK));
    workstation->SetValue("HP LaserJet");
    EXPECT_TRUE(Enabled(window, wxID_OK));
    CheckedScreenshot(window, "DriverMappingDlg");
    Click(*window.FindWindow(wxID_OK));
  });
  EXPECT_EQ(wxID_OK, dialog.DoModal());
  EXPECT_TRUE(shown.Ran());
  EXPECT_EQ("HP LaserJet", dialog.GetWorkstationDriver());
  EXPECT_EQ("Generic PCL", dialog.GetServerDriver());
}

// The source names are deliberately out of alphabetical order, so a list that sorted its rows
// would fail the comparison at the end.
TEST_F(PrinterDialogsGuiTest, DriverMappingListKeepsRowsInOrder) {
  // The list is a child of the frame, so destroying the frame deletes it too. A top level window
  // is deleted on a later round of events, hence the Yield that follows Destroy.
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Driver mappings", wxDefaultPosition, wxSize(520, 200));
  auto* list = new CListCtrlDriverMappings(frame, 1211);
  list->InitColumns(9);
  CTrovanelCommon::CDriverMappings mappings, read;
  for (const char* source : {"Zeta", "Alpha", "Mid"}) {
    CTrovanelCommon::CDriverMapping mapping;
    mapping.Source = source;
    mapping.Substitute = CString(source) + " server";
    mappings.Add(mapping);
  }
  list->FillFromArray(mappings);
  // The filled rows are 0 to 2, so HP becomes row 3. SetEntry(1) then replaces Alpha with Beta,
  // and index 9 is past the last row, which has to be reported as FALSE and leave the rows alone.
  list->AddEntry("HP", "Generic");
  ASSERT_TRUE(list->SetEntry(1, "Beta", "Beta server"));
  EXPECT_FALSE(list->SetEntry(9, "x", "y"));
  // The columns were set up for language 9. Going to 12 has to change the titles to French,
  // checked on column 1, while the rows read back afterwards stay as they were.
  list->Relocalize(12);
  frame->Show();
  CheckedScreenshot(*frame, "ListCtrlDriverMappings");
  list->ReadIntoArray(read);
  std::string rows;
  for (const auto& mapping : read) rows += mapping.Source.str() + "=" + mapping.Substitute.str() + ";";
  EXPECT_EQ("Zeta=Zeta server;Beta=Beta server;Mid=Mid server;HP=Generic;", rows);
  wxListItem title;
  title.SetMask(wxLIST_MASK_TEXT);
  ASSERT_TRUE(list->GetColumn(1, title));
  EXPECT_EQ("Pilote du serveur", title.GetText().utf8_string());
  EXPECT_EQ(4, list->GetItemCount());
  frame->Destroy();
  wxTheApp->Yield(true);
}

// The same four arrays carry the input and the result: they are filled before DoModal and read
// again after OK. Deleting one user has to show in the users array, while the subnets array comes
// back with its one entry.
TEST_F(PrinterDialogsGuiTest, RightsDialogEditsTheListsAndOkGivesThemBack) {
  CUserPrinterRights dialog;
  dialog.SetPrinterName("Laser");
  dialog.GetArray(RIGHTS_USERS).Add("alice");
  dialog.GetArray(RIGHTS_USERS).Add("bob");
  dialog.GetArray(RIGHTS_SUBNETS).Add("10.0.1.0/24");
  dialog.GetArray(RIGHTS_ADOUS).Add("LDAP://OU=Sales,DC=example,DC=com");
  dialog.GetArray(RIGHTS_WORKSTATIONS).Add("WS-1");
  WhenShown shown(IDD_USER_PRINTER_RIGHTS, [](wxDialog& window) {
    // The cast is unchecked and relies on the watched dialog id belonging to this window class.
    auto& rights = static_cast<CUserPrinterRightsWindow&>(window);
    EXPECT_EQ("Laser's rights", window.GetTitle().utf8_string());
    EXPECT_EQ("&Users list:", window.FindWindow(IDC_RIGHTS_USERS_LABEL)->GetLabel().utf8_string());
    EXPECT_EQ(2, rights.GetList(RIGHTS_USERS)->GetItemCount());
    // Delete needs a selected row and Add does not, so with nothing selected yet just Add is on.
    EXPECT_FALSE(Enabled(window, IDC_RIGHTS_USERS_DEL));
    EXPECT_TRUE(Enabled(window, IDC_RIGHTS_USERS_ADD));
    rights.GetList(RIGHTS_USERS)->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    // Pending events run here, so that the buttons are read after the window has had its chance to
    // react to the selection.
    wxTheApp->Yield(true);
    EXPECT_TRUE(Enabled(window, IDC_RIGHTS_USERS_DEL));
    EXPECT_TRUE(Enabled(window, IDC_RIGHTS_USERS_EDIT));
    // The subnets list has a row but no selection. Its Delete button staying off shows that each
    // list's selection counts for its own buttons.
    EXPECT_FALSE(Enabled(window, IDC_RIGHTS_SUBNETS_DEL));
    CheckedScreenshot(window, "UserPrinterRights");
    // Row 0 is alice, so bob is the one left. The selection goes with the deleted row, which has
    // to turn Delete off again.
    Click(*window.FindWindow(IDC_RIGHTS_USERS_DEL));
    EXPECT_EQ(1, rights.GetList(RIGHTS_USERS)->GetItemCount());
    EXPECT_FALSE(Enabled(window, IDC_RIGHTS_USERS_DEL));
    Click(*window.FindWindow(wxID_OK));
  });
  EXPECT_EQ(wxID_OK, dialog.DoModal());
  EXPECT_TRUE(shown.Ran());
  // A fatal check, because the next line reads element 0 and must not do so on an empty array.
  ASSERT_EQ(1, dialog.GetArray(RIGHTS_USERS).GetSize());
  EXPECT_EQ("bob", dialog.GetArray(RIGHTS_USERS)[0]);
  EXPECT_EQ(1, dialog.GetArray(RIGHTS_SUBNETS).GetSize());
}

// With the rights unread, OK would write back lists that nobody has seen, so the dialog has to
// keep it off.
TEST_F(PrinterDialogsGuiTest, RightsDialogWithoutItsListsHasNoOk) {
  CUserPrinterRights dialog;
  dialog.SetPrinterName("Laser");
  dialog.SetReadFailed("Connection closed by remote host");
  WhenShown shown(IDD_USER_PRINTER_RIGHTS, [](wxDialog& window) {
    EXPECT_FALSE(Enabled(window, wxID_OK));
    // Clicking the disabled button must have no effect. IsModal proves that the click did not end
    // the dialog, and the result after DoModal is then a cancel.
    Click(*window.FindWindow(wxID_OK));
    EXPECT_TRUE(window.IsModal());
  });
  EXPECT_EQ(wxID_CANCEL, dialog.DoModal());
  EXPECT_TRUE(shown.Ran());
}

// The rights page lists the printers the Ports / Printers page lists: those on the monitor's ports and
// the printer the raw port feeds (the first run's file printer); another monitor's printer only with
// "Display all printers". Neither the filter nor Refresh is a change of the configuration.
TEST_F(PrinterDialogsGuiTest, RightsPageShowsTheProductsPrintersAndItsFilterChangesNothing) {
  // The level 2 passed below tells the call which structure it gets. The casts are there because
  // the structure's string fields are not const. The printers refer to the driver by its name, so
  // it is registered before them.
  DRIVER_INFO_2 driver{3, const_cast<LPTSTR>("Raw Driver"), nullptr, const_cast<LPTSTR>("raw.so"), nullptr, nullptr};
  ASSERT_TRUE(AddPrinterDriver(nullptr, 2, reinterpret_cast<LPBYTE>(&driver)));
  // The port variable starts empty and receives the name of the new port, which then places Laser
  // on the monitor's own port.
  CString port;
  ASSERT_TRUE(CPortConfig::AddPort(port, TROVANEL_MONITOR_NAME));
  ASSERT_TRUE(CPrinterConfig::CreatePrinter("Laser", "client", "", port, "Raw Driver", "", FALSE, FALSE, "", ""));
  // File and Other are made alike, both on a Local Port, so the raw port's redirect setting below
  // is the one thing that can tell them apart on the page.
  for (const char* name : {"File", "Other"}) {
    std::string file = m_root / (std::string(name) + ".prn");
    ASSERT_TRUE(CPortConfig::AddPortForceName(file.c_str(), "Local Port"));
    ASSERT_TRUE(CPrinterConfig::CreatePrinter(name, "", "", file.c_str(), "Raw Driver", "", FALSE, FALSE, "", ""));
  }
  ASSERT_TRUE(RegSetHKLMTrovanelSvcLPDActivated(TRUE));
  ASSERT_TRUE(RegSetHKLMTrovanelSvcLPDRedirectPrinter("File"));
  CStringArray users, none;
  users.Add("alice");
  CString error;
  // This right gives Laser a child entry in the tree, which is checked further down with its
  // suffix.
  ASSERT_TRUE(CPrinterConfig::SetPrinterSpecialRights("Laser", users, none, none, none, error));

  CPSTrovanelAdm sheet("", nullptr, 0);
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Printers' rights", wxDefaultPosition, wxSize(520, 360));
  auto* page = new CPPUsersPrintersRights();
  ASSERT_TRUE(page->CreatePage(sheet, frame));
  // Labelled as the sheet labels it: the page has no texts of its own.
  sheet.RelabelPage(*page, "CPPUsersPrintersRights");
  EXPECT_EQ("Displa&y all printers", page->FindWindow(IDC_RIGHTS_ALL_PRINTERS)->GetLabel().utf8_string());
  EXPECT_FALSE(page->IsModified());
  CTreeCtrlPrinterRights& tree = *page->GetTree();
  // Just the entries directly below the root are collected. A set makes the comparison independent
  // of the tree's order, but it would also hide a printer listed twice.
  auto printers = [&tree] {
    std::set<std::string> names;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId item = tree.GetFirstChild(tree.GetRootItem(), cookie); item.IsOk();
         item = tree.GetNextChild(tree.GetRootItem(), cookie)) {
      names.insert(tree.GetItemText(item).utf8_string());
    }
    return names;
  };
  EXPECT_EQ((std::set<std::string>{"File", "Laser"}), printers());
  // The search runs backwards from the last printer and ends on an invalid item if there is no
  // Laser, which the check after it catches.
  wxTreeItemId laser = tree.GetLastChild(tree.GetRootItem());
  while (laser.IsOk() && tree.GetItemText(laser) != "Laser") laser = tree.GetPrevSibling(laser);
  ASSERT_TRUE(laser.IsOk());
  EXPECT_EQ(RIGHTS_IMAGE_PRINTER, tree.GetItemImage(laser));
  EXPECT_EQ("alice (Trovanel specific)", tree.GetItemText(tree.GetLastChild(laser)).utf8_string());
  tree.ExpandAll();
  // As large as the page asks, as the sheet makes it.
  wxSize size = frame->GetClientSize();
  // IncTo raises a dimension that is too small and leaves a larger one alone, so the frame can
  // grow here but not shrink.
  size.IncTo(page->GetBestSize());
  frame->SetClientSize(size);
  frame->Show();
  CheckedScreenshot(*frame, "PPUsersPrintersRights");
  // Every entry whole without scrolling.
  int right = tree.GetClientSize().x;
  // The walk covers the rows on screen, so the tree must already be expanded and the frame shown.
  // The rectangle is that of the text alone, and its right edge must not pass the tree's client
  // width.
  for (wxTreeItemId item = tree.GetFirstVisibleItem(); item.IsOk(); item = tree.GetNextVisible(item)) {
    wxRect text;
    ASSERT_TRUE(tree.GetBoundingRect(item, text, true));
    EXPECT_LE(text.GetRight(), right) << tree.GetItemText(item).utf8_string();
  }
  auto* all = dynamic_cast<wxCheckBox*>(page->FindWindow(IDC_RIGHTS_ALL_PRINTERS));
  ASSERT_NE(nullptr, all);
  // SetValue changes the box without sending an event, so the click event is built by hand with
  // the new state. ProcessEvent runs the handlers at once, so the tree can be read as soon as tick
  // returns.
  auto tick = [all] {
    all->SetValue(!all->GetValue());
    wxCommandEvent click(wxEVT_CHECKBOX, all->GetId());
    click.SetEventObject(all);
    click.SetInt(all->GetValue());
    all->GetEventHandler()->ProcessEvent(click);
  };
  tick();
  EXPECT_EQ((std::set<std::string>{"File", "Laser", "Other"}), printers());
  tick();
  EXPECT_EQ((std::set<std::string>{"File", "Laser"}), printers());
  Click(*page->FindWindow(IDC_RIGHTS_REFRESH));
  // Counted without the grandchildren, so alice is left out. Unlike the set above, the count would
  // show a printer that Refresh had listed a second time.
  EXPECT_EQ(2u, tree.GetChildrenCount(tree.GetRootItem(), false));
  EXPECT_FALSE(page->IsModified());
  EXPECT_FALSE(sheet.IsModified()) << "Quit has nothing to ask";
  frame->Destroy();
  wxTheApp->Yield(true);
}

// The service cannot be reached: a new printer's dialog opens empty, its OK stays off.
TEST_F(PrinterDialogsGuiTest, PrinterDialogOpensEmptyWithoutItsService) {
  TServerLink link;
  int connections = 0;
  // The callback stands in for the network and reports failure. The counter is captured by
  // reference, so it has to outlive the dialog; it ends at 1, which means that neither opening nor
  // typing a name led to a second attempt.
  link.connect = [&connections](CTrovanelSockZ&) {
    ++connections;
    return FALSE;
  };
  // The empty name asks for a new printer, which is why the title says 'New printer'.
  CPrinterConfigDlg dialog(link, "");
  WhenShown shown(IDD_PRINTER_CONFIG, [](wxDialog& window) {
    EXPECT_EQ("'New printer' printer properties", window.GetTitle().utf8_string());
    EXPECT_EQ("Printer name:", window.FindWindow(IDC_PRINTER_NAME_LABEL)->GetLabel().utf8_string());
    EXPECT_EQ("Local Name:", window.FindWindow(IDC_PRINTER_LOCAL_LABEL)->GetLabel().utf8_string());
    EXPECT_EQ(0u, Control<wxChoice>(window, IDC_PRINTER_PORT)->GetCount());
    EXPECT_FALSE(Enabled(window, IDC_PRINTER_LOCAL_NAME));
    // A name alone must not be enough for OK while the port choice is empty.
    Control<wxTextCtrl>(window, IDC_PRINTER_NAME)->SetValue("Desk");
    EXPECT_FALSE(Enabled(window, wxID_OK));
    CheckedScreenshot(window, "PrinterConfigDlg");
  });
  EXPECT_EQ(wxID_CANCEL, dialog.DoModal());
  EXPECT_TRUE(shown.Ran());
  EXPECT_EQ(1, connections);
}

TEST_F(PrinterDialogsGuiTest, PrintersChoiceTakesTheDoubleClickedRow) {
  CPrinterArray printers;
  for (const char* name : {"Front", "Back"}) {
    TPrinter printer;
    printer.PrinterName = name;
    printer.Location = "hall";
    printers.Add(printer);
  }
  CPrintersChoiceDlg dialog(printers, 9);
  dialog.SetHostText("remote");
  WhenShown shown(IDD_PRINTERS_CHOICE, [](wxDialog& window) {
    auto& choice = static_cast<CPrintersChoiceWindow&>(window);
    EXPECT_EQ("Printer choice 'remote'", window.GetTitle().utf8_string());
    EXPECT_EQ("&Printers list:", window.FindWindow(IDC_PRINTERS_CHOICE_LABEL)->GetLabel().utf8_string());
    EXPECT_FALSE(Enabled(window, wxID_OK));
    // Column 1 stays in the list with a width of zero, so it takes no room on screen.
    EXPECT_EQ(0, choice.GetList()->GetColumnWidth(1));
    CheckedScreenshot(window, "PrintersChoiceDlg");
    // A real double click selects the row before activating it, so both steps are played. Row 1 is
    // Back; taking the second row rules out a dialog that simply returns the first.
    choice.GetList()->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    wxListEvent activated(wxEVT_LIST_ITEM_ACTIVATED, choice.GetList()->GetId());
    activated.SetEventObject(choice.GetList());
    activated.m_itemIndex = 1;
    choice.GetList()->GetEventHandler()->ProcessEvent(activated);
    // The dialog may need a few rounds of events to close. The loop stops as soon as it is no
    // longer modal and gives up after five, so an ignored activation cannot hang the test.
    for (int i = 0; i < 5 && window.IsModal(); ++i) wxTheApp->Yield(true);
  });
  EXPECT_EQ(wxID_OK, dialog.DoModal());
  EXPECT_TRUE(shown.Ran());
  EXPECT_EQ("Back", dialog.GetChosenPrinter());
}

// The header's mouse events as the toolkit delivers them.
void Mouse(wxWindow& header, wxEventType type, int x, bool leftDown) {
  // The event goes straight to the header's handlers and is finished when this returns; the real
  // pointer does not move. Motion events need leftDown set, or they would count as plain movement
  // rather than a drag.
  wxMouseEvent event(type);
  event.SetEventObject(&header);
  event.m_x = x;
  event.m_y = 5;
  event.m_leftDown = leftDown;
  header.GetEventHandler()->ProcessEvent(event);
}

TEST_F(PrinterDialogsGuiTest, HeaderDragMovesAColumnToTheEnd) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Header drag", wxDefaultPosition, wxSize(400, 160));
  auto* list = new CListCtrlEx2(frame, wxID_ANY);
  const char* titles[] = {"Name", "Size", "Date"};
  // Each column asks for 100 pixels, so Name begins as the stretch from 0 to 99, where both drags
  // below press the button.
  for (int column = 0; column < 3; ++column) list->InsertColumn(column, titles[column], wxLIST_FORMAT_LEFT, 100);
  int row = list->Cells().InsertItem(0, "report.pdf");
  list->Cells().SetCellText(row, 1, "12");
  list->Cells().SetCellText(row, 2, "2026-12-16");
  list->Refresh();
  frame->Show();
  Settle(*frame);
  wxWindow& header = *list->GetHeaderWindow();
  // Drag not enabled: nothing moves.
  Mouse(header, wxEVT_LEFT_DOWN, 50, true);
  // A short move comes before the long one, as in a real drag, so the gesture would count if
  // dragging were allowed.
  Mouse(header, wxEVT_MOTION, 60, true);
  Mouse(header, wxEVT_MOTION, 350, true);
  Mouse(header, wxEVT_LEFT_UP, 350, false);
  EXPECT_EQ("Name", list->Cells().GetColumn(0).title);
  list->EnableHeaderDrag(TRUE);
  // The last column takes the rest of the width: the end is past the header's right edge (the drag
  // holds the mouse).
  const int end = header.GetClientSize().x + 10;
  Mouse(header, wxEVT_LEFT_DOWN, 20, true);
  Mouse(header, wxEVT_MOTION, 30, true);
  Mouse(header, wxEVT_MOTION, end, true);
  // Taken before the button is released, so the picture shows the drag in progress.
  CheckedScreenshot(*frame, "HeaderCtrlEx2");
  Mouse(header, wxEVT_LEFT_UP, end, false);
  // Name, Size, Date becomes Size, Date, Name: the dragged column goes to index 2 and the others
  // move one to the left.
  EXPECT_EQ("Size", list->Cells().GetColumn(0).title);
  EXPECT_EQ("Name", list->Cells().GetColumn(2).title);
  // The cells must travel with their titles, so the file name is now in column 2 and the size 12
  // in column 0. The second check reads through the list control itself, which has to agree with
  // its cells.
  EXPECT_EQ("report.pdf", list->Cells().GetCellText(0, 2));
  EXPECT_EQ("12", list->GetItemText(0, 0).utf8_string());
  // A capture kept after the release would go on sending the mouse to the header.
  EXPECT_FALSE(header.HasCapture());
  frame->Destroy();
  wxTheApp->Yield(true);
}

}  // namespace

// The servers window and its dialogs under the test's X server: the stored tree loaded, sorted and
// saved back, the buttons and the context menu by the selected kind, the dialogs' OK rules, drag and
// drop, label editing, and discovery and Administrate against a running TrovanelSvc.
// Ours first: the toolkit's headers then keep their own _T.
#include "platform/Win32Types.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/generic/msgdlgg.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "commonlibcpp/base/SystemUtils.h"
#include "console/config/ConsoleSettings.h"
#include "console/ui/ExportConfigParametersDlg.h"
#include "console/ui/GetTextDlg.h"
#include "console/ui/PSTrovanelAdm.h"
#include "console/ui/ServerPropertiesDlg.h"
#include "console/ui/ServersManagementDlg.h"
#include "console/ui/TreeCtrlEx.h"
#include "console/ui/TreeCtrlServers.h"
#include "console/ui/TrovanelSConfigDlg.h"
#include "platform/tests/CupsServer.h"
#include "productcommon/settings/ModuleFlags.h"
#include "productcommon/settings/Settings.h"
#include "service/program/tests/support/ServiceProcess.h"
// Last: it brings Xlib, whose macros (None, Status, Bool) would break the headers above.
#include "console/ui/tests/gui/ConsoleGuiTest.h"

using namespace window_test;

namespace {

// Answers every message box the window shows with the answer, keeping their texts.
class BoxAnswerer {
 public:
  // The timer is its own event owner, so its ticks arrive in whatever event loop is running,
  // including the nested loop of a modal box that is blocking the test. The answerer must
  // therefore exist before the call that may show a box, and it stops with the object.
  explicit BoxAnswerer(int answer = wxID_OK) : m_answer(answer) {
    m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); });
    m_timer.Start(40);
  }
  std::vector<std::string> m_texts;

 private:
  void Tick() {
    // Only wxGenericMessageDialog is matched, so the window's other dialogs are left to the test's
    // own handlers. The IsModal check skips a box that has been ended but is still in the
    // top-level list, which keeps its text from being recorded twice.
    for (wxWindow* window : wxTopLevelWindows) {
      auto* box = dynamic_cast<wxGenericMessageDialog*>(window);
      if (box && box->IsModal()) {
        m_texts.push_back(box->GetMessage().utf8_string());
        box->EndModal(m_answer);
      }
    }
  }
  int m_answer;
  wxTimer m_timer;
};

// The titles below the item, each child's own children in braces.
std::string Titles(CTreeCtrlServers& tree, const wxTreeItemId& item) {
  std::string text;
  // Each recursion level needs its own cookie, because the cookie holds the position of that
  // level's walk.
  wxTreeItemIdValue cookie;
  for (wxTreeItemId child = tree.GetFirstChild(item, cookie); child.IsOk(); child = tree.GetNextChild(item, cookie)) {
    if (!text.empty()) text += ", ";
    text += tree.GetItemText(child).utf8_string();
    if (tree.ItemHasChildren(child)) text += " {" + Titles(tree, child) + "}";
  }
  return text;
}

// Searches below the item, not the item itself, parents before their children, and returns the
// first exact match. The title is the displayed one, so a group needs its brackets and a server
// its host in parentheses. No match gives an invalid id, which callers test with IsOk.
wxTreeItemId FindTitle(CTreeCtrlServers& tree, const wxTreeItemId& item, const std::string& title) {
  wxTreeItemIdValue cookie;
  for (wxTreeItemId child = tree.GetFirstChild(item, cookie); child.IsOk(); child = tree.GetNextChild(item, cookie)) {
    if (tree.GetItemText(child).utf8_string() == title) return child;
    wxTreeItemId found = FindTitle(tree, child, title);
    if (found.IsOk()) return found;
  }
  return wxTreeItemId();
}

wxPoint CentreOf(CTreeCtrlServers& tree, const wxTreeItemId& item) {
  wxRect rect;
  // The last argument limits the rectangle to the label text, so the centre falls on the item
  // itself and not on the empty rest of its row.
  tree.GetBoundingRect(item, rect, true);
  return rect.GetPosition() + wxPoint(rect.GetWidth() / 2, rect.GetHeight() / 2);
}

void Type(wxDialog& dialog, int id, const char* text) {
  // SetValue, unlike ChangeValue, sends the text event, so the dialog re-evaluates its OK button
  // as it would after real typing. The assertion leaves only this helper; the calling handler goes
  // on.
  auto* edit = Control<wxTextCtrl>(dialog, id);
  ASSERT_NE(nullptr, edit) << id;
  edit->SetValue(wxString::FromUTF8(text));
}

bool OkEnabled(wxDialog& dialog) { return dialog.FindWindow(wxID_OK)->IsEnabled(); }

// Deliberately out of display order: a server precedes the site, and a nested server precedes a
// nested group and site. The Printer element is one the loader does not know, and alpha follows it
// to show that loading continues past it.
constexpr const char* kFixture =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><TrovanelAdm version=\"1.0\">"
    "<Server name=\"zeta\" host=\"zeta:4600\"/>"
    "<Site name=\"Paris\"><Server name=\"b-srv\" host=\"b\"/><Group name=\"Floor\"><Server name=\"A-srv\" host=\"a\"/>"
    "</Group><Site name=\"annex\"/></Site>"
    "<Printer name=\"P\"/>"
    "<Group name=\"alpha\"/>"
    "</TrovanelAdm>";

// Common ground for the window tests: each stores a tree text, opens a window on it and then looks
// items up by their displayed title. The service tests further down derive from it.
class ServersWindowGuiTest : public ConsoleGuiTest {
 protected:
  void SetUp() override {
    ConsoleGuiTest::SetUp();
    // The expected texts are English. The export dialog test passes the same 9 for English and 12
    // for French.
    ASSERT_TRUE(RegSetHKLMTrovanelLanguage(9));
  }
  void TearDown() override {
    // A top-level window is not deleted inside Destroy but queued for it, so the yield afterwards
    // lets pending events run before the next test. The pointer is null when a test never opened a
    // window or has already destroyed it.
    if (m_window) m_window->Destroy();
    wxTheApp->Yield(true);
  }
  // A window on the stored text, loaded and shown; the boxes of the load answered and kept.
  void Open(const char* stored, BoxAnswerer& boxes) {
    // The text is stored before the window exists, so that the load finds it. The boxes parameter
    // only obliges the caller to have an answerer alive: a load can put up a modal box, and
    // without an answer this function would not return.
    ASSERT_TRUE(RegSetHKLMTrovanelAdmConfigServer(stored));
    m_window = new CServersManagementDlg();
    m_window->OnInitDialog();
    m_window->Show();
    Settle(*m_window);
    (void)boxes;
  }
  CTreeCtrlServers& Tree() { return m_window->GetTree(); }
  // Looks the title up afresh on each call. Renames, moves and discovery change titles and
  // positions, so tests ask again instead of keeping ids across commands.
  wxTreeItemId Item(const std::string& title) { return FindTitle(Tree(), Tree().GetRootItem(), title); }
  void Select(const std::string& title) {
    wxTreeItemId item = Item(title);
    ASSERT_TRUE(item.IsOk()) << title;
    Tree().SelectItem(item);
  }
  // Reads the setting itself and not the window, so it shows what was really written.
  std::string Stored() { return RegGetHKLMTrovanelAdmConfigServer().GetString(); }

  // The window is released through Destroy, not delete. A test that destroys it early must set
  // this to null, or TearDown would destroy it again.
  CServersManagementDlg* m_window = nullptr;
};

TEST_F(ServersWindowGuiTest, LoadsTheStoredTreeSortedAndSavesItBackInTreeOrder) {
  // Yes is the answer that makes OnQuit save at the end.
  BoxAnswerer boxes(wxID_YES);
  Open(kFixture, boxes);
  ASSERT_EQ(1u, boxes.m_texts.size());
  EXPECT_EQ("Unknown object 'Printer'", boxes.m_texts[0]);
  // Sites come first, then groups, then servers, at each level: annex, Floor and b-srv inside
  // Paris, although the stored text has them in the reverse order.
  EXPECT_EQ("[Paris] {[annex], [Floor] {A-srv (a)}, b-srv (b)}, [alpha], zeta (zeta:4600)",
            Titles(Tree(), Tree().GetRootItem()));
  std::string title = "TrovanelAdm - Servers management [" + std::string(GetLocalComputerName().GetString()) +
                      "] - Ver 4.7.0220";
  EXPECT_EQ(title, m_window->GetTitle().utf8_string());
  // Sorting the stored tree and skipping the unknown element do not count as changes.
  EXPECT_FALSE(m_window->IsModified());
  EXPECT_EQ(wxColour(0, 0, 192), Tree().GetItemTextColour(Item("zeta (zeta:4600)")));

  // Discovered twice, or under a host or a claimed name the tree has: added once.
  m_window->AddDiscoveredServer("10.0.0.9", "newbie");
  m_window->AddDiscoveredServer("10.0.0.9", "newbie");
  // Host "a" already belongs to A-srv two levels down, so the check covers the whole tree and not
  // just the top level. In the next call the claimed name "ZETA:4600" matches the host of zeta
  // although the case differs.
  m_window->AddDiscoveredServer("a", "other");
  m_window->AddDiscoveredServer("10.9.9.9", "ZETA:4600");
  EXPECT_EQ("[Paris] {[annex], [Floor] {A-srv (a)}, b-srv (b)}, [alpha], newbie (10.0.0.9) [discovered], "
            "zeta (zeta:4600)",
            Titles(Tree(), Tree().GetRootItem()));
  EXPECT_EQ(wxColour(192, 0, 192), Tree().GetItemTextColour(Item("newbie (10.0.0.9) [discovered]")));
  // The marker goes in front of the first " [", the one that opens the computer name, giving
  // "management [*] [computer]". The insert changes title in place, so it no longer holds the
  // unmodified form after this line.
  EXPECT_EQ(title.insert(title.find(" ["), " [*]"), m_window->GetTitle().utf8_string());
  CheckedScreenshot(*m_window, "ServersWindow");

  m_window->OnQuit();
  ASSERT_EQ(2u, boxes.m_texts.size());
  EXPECT_EQ("Do you want to save the new configuration ?", boxes.m_texts[1]);
  // The saved text follows the sorted tree, not the order of the fixture. The Printer element is
  // gone, and newbie is saved as an ordinary server without its discovered mark.
  EXPECT_EQ(
      "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"
      "<TrovanelAdm version=\"1.0\" >\r\n"
      "\t<Site name=\"Paris\" >\r\n"
      "\t\t<Site name=\"annex\" />\r\n"
      "\t\t<Group name=\"Floor\" >\r\n"
      "\t\t\t<Server name=\"A-srv\" host=\"a\" />\r\n"
      "\t\t</Group>\r\n"
      "\t\t<Server name=\"b-srv\" host=\"b\" />\r\n"
      "\t</Site>\r\n"
      "\t<Group name=\"alpha\" />\r\n"
      "\t<Server name=\"newbie\" host=\"10.0.0.9\" />\r\n"
      "\t<Server name=\"zeta\" host=\"zeta:4600\" />\r\n"
      "</TrovanelAdm>",
      Stored());
  EXPECT_FALSE(m_window->IsModified());
}

TEST_F(ServersWindowGuiTest, AnUnchangedTreeIsNeverWritten) {
  struct Case {
    const char* stored;
    const char* titles;
    std::vector<std::string> boxes;
  } const cases[] = {
      {"", "", {}},
      {"<?xml version=\"1.0\"?><Servers><Server name=\"a\" host=\"a\"/></Servers>", "",
       {"Configuration format not recognized"}},
  };
  std::string computer = GetLocalComputerName().GetString();
  for (const Case& c : cases) {
    // The answer is Yes so that an unexpected save question would do damage the test can see: its
    // text would appear in the list and the stored value would change.
    BoxAnswerer boxes(wxID_YES);
    Open(c.stored, boxes);
    // With nothing stored, the window offers the local computer as both label and host. That name
    // differs between machines, so the expectation is built here and the row's titles field is not
    // used. The offered entry does not count as a change either.
    std::string titles = *c.stored ? c.titles : computer + " (" + computer + ")";
    EXPECT_EQ(titles, Titles(Tree(), Tree().GetRootItem())) << c.stored;
    m_window->OnQuit();
    EXPECT_EQ(c.boxes, boxes.m_texts) << c.stored;
    EXPECT_EQ(c.stored, Stored());
    m_window->Destroy();
    // Each row opens its own window. Clearing the pointer keeps TearDown from destroying the last
    // one a second time.
    m_window = nullptr;
  }
}

TEST_F(ServersWindowGuiTest, ButtonsAndContextMenuFollowTheItemKind) {
  BoxAnswerer boxes;
  Open(kFixture, boxes);
  struct Case {
    const char* title;  // "" for no selection
    // Compared as a sequence, so the ids must be listed in the order of the buttons array below.
    std::vector<int> enabled;
    std::vector<std::string> menu;
  } const cases[] = {
      {"", {IDC_ADD_SITE, IDC_ADD_GROUP, IDC_ADD_SERVER, IDC_DISCOVER}, {"Add site...", "Add group...", "Add server..."}},
      {"[Paris]",
       {IDC_ADD_SITE, IDC_DEL_SITE, IDC_EDIT_SITE, IDC_ADD_GROUP, IDC_ADD_SERVER, IDC_DISCOVER},
       {"Add site...", "Add group...", "Add server...", "Site's properties...", "Remove site..."}},
      {"[Floor]",
       {IDC_ADD_SITE, IDC_ADD_GROUP, IDC_DEL_GROUP, IDC_EDIT_GROUP, IDC_ADD_SERVER, IDC_DISCOVER},
       {"Add site...", "Add group...", "Add server...", "Group's properties...", "Remove group..."}},
      {"b-srv (b)",
       {IDC_ADD_SITE, IDC_DEL_SERVER, IDC_EDIT_SERVER, IDC_ADMINISTRATE, IDC_EXPORT_CONFIG, IDC_IMPORT_CONFIG,
        IDC_DISCOVER},
       {"Add site...", "Admin. server...", "Server's properties...", "Remove server...", "Export config...",
        "Import config..."}},
  };
  const int buttons[] = {IDC_ADD_SITE,   IDC_DEL_SITE,    IDC_EDIT_SITE,     IDC_ADD_GROUP,     IDC_DEL_GROUP,
                         IDC_EDIT_GROUP, IDC_ADD_SERVER,  IDC_DEL_SERVER,    IDC_EDIT_SERVER,   IDC_ADMINISTRATE,
                         IDC_EXPORT_CONFIG, IDC_IMPORT_CONFIG, IDC_DISCOVER};
  for (const Case& c : cases) {
    // The row without a title yields an invalid id, which is also what BuildContextMenu receives
    // for a click on no item.
    wxTreeItemId item = *c.title ? Item(c.title) : wxTreeItemId();
    if (item.IsOk()) {
      Tree().SelectItem(item);
    } else {
      Tree().UnselectAll();
      // With nothing selected the refresh is requested directly; in the other branch it is left to
      // the selection change that SelectItem reports.
      m_window->UpdateButtons();
    }
    std::vector<int> enabled;
    for (int id : buttons) {
      if (m_window->FindWindow(id)->IsEnabled()) enabled.push_back(id);
    }
    EXPECT_EQ(c.enabled, enabled) << c.title;
    // The caller owns the returned menu, so each row frees its own.
    std::unique_ptr<wxMenu> menu(m_window->BuildContextMenu(item));
    EXPECT_EQ("Trovanel administrator", menu->GetTitle().utf8_string());
    std::vector<std::string> entries;
    for (wxMenuItem* entry : menu->GetMenuItems()) {
      // Separators and entries without a command id are left out, so only real commands are
      // compared. GetItemLabelText drops mnemonics and accelerators, whereas GetLabel on the Quit
      // button below keeps its ampersand.
      if (!entry->IsSeparator() && entry->GetId() != wxID_NONE) entries.push_back(entry->GetItemLabelText().utf8_string());
    }
    EXPECT_EQ(c.menu, entries) << c.title;
  }
  EXPECT_EQ("Admin. server...", m_window->FindWindow(IDC_ADMINISTRATE)->GetLabel().utf8_string());
  EXPECT_EQ("&Quit...", m_window->FindWindow(wxID_OK)->GetLabel().utf8_string());
}

TEST_F(ServersWindowGuiTest, ServerGroupAndSiteCommandsThroughTheirDialogs) {
  // Yes confirms both removal questions further down.
  BoxAnswerer boxes(wxID_YES);
  Open(kFixture, boxes);
  Select("[Floor]");
  {
    // OnAddServer blocks until its dialog closes, so the handler has to be in place before the
    // call. The braces end this watcher before the next dialog is awaited.
    WhenShown add(IDD_SERVER_PROPERTIES, [](wxDialog& dialog) {
      EXPECT_EQ("Server's properties", dialog.GetTitle().utf8_string());
      EXPECT_EQ("Server label:", dialog.FindWindow(IDC_SERVER_LABEL_TEXT)->GetLabel().utf8_string());
      EXPECT_FALSE(OkEnabled(dialog));
      Type(dialog, IDC_SERVER_LABEL, "Copier");
      // A label alone is not enough, and neither is a host alone, as clearing the label shows a
      // few lines later. The button is judged again on each change, in both directions.
      EXPECT_FALSE(OkEnabled(dialog));
      Type(dialog, IDC_SERVER_HOST, "copier:4601");
      EXPECT_TRUE(OkEnabled(dialog));
      Type(dialog, IDC_SERVER_LABEL, "");
      EXPECT_FALSE(OkEnabled(dialog));
      Type(dialog, IDC_SERVER_LABEL, "Copier");
      CheckedScreenshot(dialog, "ServerPropertiesDlg");
      Click(*dialog.FindWindow(wxID_OK));
    });
    m_window->OnAddServer();
    EXPECT_TRUE(add.Ran());
  }
  EXPECT_EQ("A-srv (a), Copier (copier:4601)", Titles(Tree(), Item("[Floor]")));
  // The new server becomes the selection, which is why OnEditServer below works on it without a
  // Select.
  EXPECT_TRUE(Tree().IsSelected(Item("Copier (copier:4601)")));
  {
    WhenShown edit(IDD_SERVER_PROPERTIES, [](wxDialog& dialog) {
      EXPECT_TRUE(OkEnabled(dialog));
      EXPECT_EQ("copier:4601", Control<wxTextCtrl>(dialog, IDC_SERVER_HOST)->GetValue().utf8_string());
      Type(dialog, IDC_SERVER_LABEL, "0-first");
      Click(*dialog.FindWindow(wxID_OK));
    });
    m_window->OnEditServer();
  }
  // A rename through the dialog sorts the item again: "0-first" now comes before "A-srv", where
  // "Copier" came after it.
  EXPECT_EQ("0-first (copier:4601), A-srv (a)", Titles(Tree(), Item("[Floor]")));

  Select("[Paris]");
  {
    WhenShown group(IDD_GET_TEXT, [](wxDialog& dialog) {
      EXPECT_EQ("Group's properties", dialog.GetTitle().utf8_string());
      EXPECT_EQ("Group", dialog.FindWindow(IDC_GET_TEXT_LABEL)->GetLabel().utf8_string());
      EXPECT_FALSE(OkEnabled(dialog));
      Type(dialog, IDC_GET_TEXT_VALUE, "B");
      EXPECT_TRUE(OkEnabled(dialog));
      Type(dialog, IDC_GET_TEXT_VALUE, "");
      EXPECT_FALSE(OkEnabled(dialog));
      Type(dialog, IDC_GET_TEXT_VALUE, "Basement");
      CheckedScreenshot(dialog, "GetTextDlg");
      Click(*dialog.FindWindow(wxID_OK));
    });
    m_window->OnAddGroup();
  }
  // Basement joins the groups in order, behind the site annex and ahead of Floor, and the contents
  // of Floor are untouched.
  EXPECT_EQ("[annex], [Basement], [Floor] {0-first (copier:4601), A-srv (a)}, b-srv (b)",
            Titles(Tree(), Item("[Paris]")));

  // Removing a group takes what is below it; a No keeps the site.
  Select("[Floor]");
  m_window->OnDelGroup();
  // The question quotes the bare label, without the brackets of the title. The server question
  // below likewise leaves out the host.
  EXPECT_EQ("Are you sure you want to remove group 'Floor' and all its dependencies...", boxes.m_texts.back());
  EXPECT_EQ("[annex], [Basement], b-srv (b)", Titles(Tree(), Item("[Paris]")));
  Select("b-srv (b)");
  m_window->OnDelServer();
  EXPECT_EQ("Are you sure you want to remove 'b-srv' server...", boxes.m_texts.back());
  EXPECT_FALSE(Item("b-srv (b)").IsOk());
  {
    WhenShown site(IDD_GET_TEXT, [](wxDialog& dialog) {
      EXPECT_EQ("Site's properties", dialog.GetTitle().utf8_string());
      Type(dialog, IDC_GET_TEXT_VALUE, "Berlin");
      Click(*dialog.FindWindow(wxID_OK));
    });
    m_window->OnAddSite();
  }
  // The new site lands at the top level and sorts ahead of Paris; both sites stay above the group
  // alpha.
  EXPECT_EQ("[Berlin], [Paris] {[annex], [Basement]}, [alpha], zeta (zeta:4600)", Titles(Tree(), Tree().GetRootItem()));
  EXPECT_TRUE(m_window->IsModified());
}

TEST_F(ServersWindowGuiTest, DropsFollowTheTreesRules) {
  BoxAnswerer boxes;
  Open(kFixture, boxes);
  // The rows share one tree and build on each other, so their order matters. A-srv leaves Floor in
  // the sixth row, which is why Floor arrives empty under alpha in the seventh.
  struct Case {
    const char* dragged;
    const char* target;  // "" for the empty space below the items
    const char* after;
  } const cases[] = {
      // A site cannot be dragged; a server takes no drop; not into the dragged item's own subtree, nor
      // onto its present parent.
      {"[Paris]", "[alpha]", "[Paris] {[annex], [Floor] {A-srv (a)}, b-srv (b)}, [alpha], zeta (zeta:4600)"},
      {"[alpha]", "zeta (zeta:4600)", "[Paris] {[annex], [Floor] {A-srv (a)}, b-srv (b)}, [alpha], zeta (zeta:4600)"},
      {"[Floor]", "A-srv (a)", "[Paris] {[annex], [Floor] {A-srv (a)}, b-srv (b)}, [alpha], zeta (zeta:4600)"},
      {"b-srv (b)", "[Paris]", "[Paris] {[annex], [Floor] {A-srv (a)}, b-srv (b)}, [alpha], zeta (zeta:4600)"},
      // A top-level item dropped on empty space stays; a nested one goes to the top level.
      {"zeta (zeta:4600)", "", "[Paris] {[annex], [Floor] {A-srv (a)}, b-srv (b)}, [alpha], zeta (zeta:4600)"},
      {"A-srv (a)", "", "[Paris] {[annex], [Floor], b-srv (b)}, [alpha], A-srv (a), zeta (zeta:4600)"},
      {"[Floor]", "[alpha]", "[Paris] {[annex], b-srv (b)}, [alpha] {[Floor]}, A-srv (a), zeta (zeta:4600)"},
  };
  for (const Case& c : cases) {
    wxTreeItemId dragged = Item(c.dragged);
    ASSERT_TRUE(dragged.IsOk()) << c.dragged;
    Tree().BeginDrag(dragged);
    // A point 5 pixels above the bottom edge stands for empty space. That holds only while the
    // items leave the lower part of the control free, so a much longer fixture would turn it into
    // a drop on an item.
    wxPoint point = *c.target ? CentreOf(Tree(), Item(c.target)) : wxPoint(20, Tree().GetClientSize().GetHeight() - 5);
    // BeginDrag may refuse, as it must for a site, and then there is nothing to move or end. An
    // accepted drag always goes through EndDrag, and the drop rules decide there whether the tree
    // changes.
    if (Tree().IsDragging()) {
      Tree().DragOver(point);
      Tree().EndDrag();
    }
    EXPECT_FALSE(Tree().IsDragging());
    EXPECT_EQ(c.after, Titles(Tree(), Tree().GetRootItem())) << c.dragged << " onto " << c.target;
  }
  // The moved item is selected at its new place.
  EXPECT_TRUE(Tree().IsSelected(Item("[Floor]")));
  // Escape ends a drag without a drop.
  Tree().BeginDrag(Item("zeta (zeta:4600)"));
  // The pointer rests on alpha, a target that accepted a drop in the last row, so only the cancel
  // explains why zeta stays where it was.
  Tree().DragOver(CentreOf(Tree(), Item("[alpha]")));
  Tree().CancelDrag();
  EXPECT_EQ("[Paris] {[annex], b-srv (b)}, [alpha] {[Floor]}, A-srv (a), zeta (zeta:4600)",
            Titles(Tree(), Tree().GetRootItem()));
}

TEST_F(ServersWindowGuiTest, LabelEditsRenameOnEnterOnly) {
  BoxAnswerer boxes;
  Open(kFixture, boxes);
  // The editor offers the label, not the title; Escape keeps the old label.
  Select("[Floor]");
  m_window->OnEditGroup();
  // Label editing starts through the event loop, so the yield comes before the edit control is
  // looked for.
  wxTheApp->Yield(true);
  ASSERT_NE(nullptr, Tree().GetEditControl());
  EXPECT_EQ("Floor", Tree().GetEditControl()->GetValue().utf8_string());
  Tree().GetEditControl()->SetValue("Attic");
  // The second argument discards the text, which is what Escape does; false further down keeps it,
  // as Enter does.
  Tree().EndEditLabel(Item("[Floor]"), true);
  wxTheApp->Yield(true);
  EXPECT_TRUE(Item("[Floor]").IsOk());
  EXPECT_FALSE(m_window->IsModified());

  Select("b-srv (b)");
  // OnEditGroup edits the label of the selected item whatever its kind; here that is a server.
  m_window->OnEditGroup();
  wxTheApp->Yield(true);
  ASSERT_NE(nullptr, Tree().GetEditControl());
  Tree().GetEditControl()->SetValue("0-renamed");
  Tree().EndEditLabel(Item("b-srv (b)"), false);
  wxTheApp->Yield(true);
  // The title is rebuilt from the new label and the unchanged host. The item stays last although
  // "0" precedes "[" in plain text order, because the kind is compared before the label.
  EXPECT_EQ("[annex], [Floor] {A-srv (a)}, 0-renamed (b)", Titles(Tree(), Item("[Paris]")));
  EXPECT_TRUE(m_window->IsModified());
}

TEST_F(ServersWindowGuiTest, ExportAndServerListDialogs) {
  {
    CExportConfigParametersDlg exporting(EXPORT_CONFIG_MODE_EXPORT, 9, nullptr);
    // Set before DoModal so that the path field starts filled and OK is enabled from the
    // beginning; the import dialog below has no path and starts with OK disabled.
    exporting.m_path = "/tmp/TrovanelConfig-x.tvx";
    WhenShown shown(IDD_EXPORT_CONFIG_PARAMETERS, [&exporting](wxDialog& dialog) {
      EXPECT_EQ("Configuration export parameters", dialog.GetTitle().utf8_string());
      EXPECT_EQ("Don't export printers", dialog.FindWindow(IDC_EXPORT_EXCLUDE_PRINTERS)->GetLabel().utf8_string());
      EXPECT_TRUE(OkEnabled(dialog));
      Type(dialog, IDC_EXPORT_PATH, "");
      EXPECT_FALSE(OkEnabled(dialog));
      // Called directly in place of a file chooser. It has to fill the path field as well as the
      // member, since OK comes back without any typing.
      exporting.OnFileChosen("/tmp/chosen.tvx");
      EXPECT_TRUE(OkEnabled(dialog));
      Control<wxCheckBox>(dialog, IDC_EXPORT_EXCLUDE_PRINTERS)->SetValue(true);
      CheckedScreenshot(dialog, "ExportConfigParametersDlg");
      Click(*dialog.FindWindow(wxID_OK));
    });
    EXPECT_EQ(wxID_OK, exporting.DoModal());
    // The field's last content is copied to the member on OK, so the chosen path replaces the one
    // set at the start.
    EXPECT_EQ("/tmp/chosen.tvx", exporting.m_path);
    EXPECT_TRUE(exporting.m_excludePrinters);
  }
  {
    CExportConfigParametersDlg importing(EXPORT_CONFIG_MODE_IMPORT, 12, nullptr);
    // The handler presses no button, and the modal call is then expected to return as a cancel.
    WhenShown shown(IDD_EXPORT_CONFIG_PARAMETERS, [](wxDialog& dialog) {
      EXPECT_EQ("Paramètres d'import de la configuration", dialog.GetTitle().utf8_string());
      EXPECT_FALSE(OkEnabled(dialog));
      EXPECT_EQ("&Annuler", dialog.FindWindow(wxID_CANCEL)->GetLabel().utf8_string());
    });
    EXPECT_EQ(wxID_CANCEL, importing.DoModal());
  }
  CTrovanelSConfigDlg server(nullptr, 9);
  WhenShown shown(IDD_TROVANELS_CONFIG, [](wxDialog& dialog) {
    EXPECT_EQ("Trovanel server properties", dialog.GetTitle().utf8_string());
    EXPECT_EQ("Host <Host1[:port]>[,<Backup1[:port]>,...]",
              dialog.FindWindow(IDC_TROVANELS_HOST_TEXT)->GetLabel().utf8_string());
    // A host list is not enough without a label, while the subnet may stay empty. The list with
    // its port and backup host comes back exactly as typed.
    Type(dialog, IDC_TROVANELS_HOST, "s1:4558,s2");
    EXPECT_FALSE(OkEnabled(dialog));
    Type(dialog, IDC_TROVANELS_LABEL, "Main");
    EXPECT_TRUE(OkEnabled(dialog));
    CheckedScreenshot(dialog, "TrovanelSConfigDlg");
    Click(*dialog.FindWindow(wxID_OK));
  });
  EXPECT_EQ(wxID_OK, server.DoModal());
  EXPECT_EQ("s1:4558,s2", server.m_host);
  EXPECT_EQ("Main", server.m_label);
  EXPECT_EQ("", server.m_subnet);
}

TEST_F(ServersWindowGuiTest, TreeHelpersFindCopyAndExpandBranches) {
  // The frame is the parent of both trees, so destroying it at the end releases them.
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Tree helpers");
  auto* tree = new CTreeCtrlEx(frame, wxID_ANY);
  auto* other = new CTreeCtrlEx(frame, wxID_ANY);
  wxTreeItemId root = tree->AddRoot("root");
  // The tree owns the data once it is attached to the leaf. The pointer is kept here only to be
  // searched for.
  auto* data = new wxTreeItemData();
  wxTreeItemId cafe = tree->AppendItem(root, wxString::FromUTF8("Café"));
  wxTreeItemId inner = tree->AppendItem(tree->AppendItem(cafe, "branch"), "leaf", -1, -1, data);
  {
    // The search text is in the ANSI code page: byte E9 is é in Windows-1252 but not valid UTF-8
    // on its own. The variable is restored at the end of the block, so the later searches do not
    // depend on it.
    ScopedEnv codePage("TROVANEL_ANSI_CODEPAGE", "WINDOWS-1252");
    EXPECT_EQ(cafe, tree->FindItemByText(root, "Caf\xE9", FALSE));
  }
  // FALSE looks only at the direct children of the root; TRUE goes down to the leaf two levels
  // further.
  EXPECT_FALSE(tree->FindItemByText(root, "leaf", FALSE).IsOk());
  EXPECT_EQ(inner, tree->FindItemByText(root, "leaf", TRUE));
  EXPECT_EQ(inner, tree->FindItemByData(root, data, TRUE));
  tree->ExpandBranch(root, TRUE, TRUE);
  EXPECT_TRUE(tree->IsItemExpanded(tree->GetItemParent(inner)));
  tree->ExpandBranch(root, FALSE, FALSE);
  EXPECT_FALSE(tree->IsItemExpanded(cafe));
  // With both flags FALSE the call collapses the root's child but leaves the branch below it
  // expanded, so opening the child again would show the branch as it was.
  EXPECT_TRUE(tree->IsItemExpanded(tree->GetItemParent(inner)));
  wxTreeItemId copy = tree->CopyBranch(cafe, other->AddRoot("other"), other);
  // Counted over all levels below the other tree's root: the copied item, its branch and its leaf.
  EXPECT_EQ(3u, other->GetChildrenCount(copy.IsOk() ? other->GetRootItem() : copy, true));
  tree->DeleteChildItems(cafe);
  EXPECT_FALSE(tree->ItemHasChildren(cafe));
  frame->Destroy();
}

// Against a running TrovanelSvc whose discovery socket hears the loopback broadcast: the service is
// discovered once under its sender address, and Administrate asks the version, then the sheet's
// configuration requests.
class ServersWindowServiceTest : public ServersWindowGuiTest {
 protected:
  void SetUp() override {
    // The base SetUp comes first, and all settings are written before the service starts, so that
    // it finds the ports and the discovery address in place.
    ServersWindowGuiTest::SetUp();
    ASSERT_TRUE(RegSetHKLMTrovanelThinInstalled(TRUE));
    ServicePorts ports = ConfigureServicePorts();
    m_port = std::to_string(ports.svc);
    // The service speaks its protocol and hears discovery on one port number.
    SetServiceSetting("TrovanelSvcDiscoverDListenAddr", "0.0.0.0:" + m_port);
    ASSERT_TRUE(RegSetHKLMTrovanelAdmDiscoverBroadcastAddr(("127.255.255.255:" + m_port).c_str()));
    // Points CUPS at port 1 on the loopback address, which keeps the service away from the
    // machine's own print server.
    m_service.Start({"-c"}, {"CUPS_SERVER=127.0.0.1:1"});
    // The service needs time to open its port. Failing here, with its output in the message, is
    // clearer than a discovery that finds nothing.
    ASSERT_TRUE(m_service.WaitForPort(ports.svc)) << m_service.Output();
  }

  // The service's log files, read whole (their folder is the one its output names).
  std::string ServiceLog() {
    std::string output = m_service.Output();
    size_t start = output.find("Log dir is '");
    // Without the folder line the plain output is returned, so a failing assertion still has
    // something to print.
    if (start == std::string::npos) return output;
    // 12 is the length of "Log dir is '", which moves start to the first character of the path;
    // the path then runs to the closing quote.
    start += 12;
    std::string folder = output.substr(start, output.find('\'', start) - start);
    std::string text;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      std::ifstream file(entry.path());
      text.append(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    return text;
  }

  std::string m_port;
  ServiceProcess m_service;
};

class ShiftedWindow : public CServersManagementDlg {
 protected:
  // Stands in for the real key state, so the test needs no simulated key press.
  BOOL IsShiftKeyDown() const override { return TRUE; }
};

TEST_F(ServersWindowServiceTest, DiscoveryAddsTheServiceOnceAndAdministrateAsksItsVersionFirst) {
  BoxAnswerer boxes;
  // An empty but recognised configuration loads without a box and without the local computer's
  // entry, so whatever the tree shows afterwards came from discovery.
  Open("<TrovanelAdm/>", boxes);
  m_window->OnDiscover();
  EXPECT_TRUE(CServersManagementDlg::IsDiscoveryRunning());
  EXPECT_FALSE(m_window->FindWindow(IDC_DISCOVER)->IsEnabled());
  // A second request while one is running must not add the service again; the checks after the
  // wait rely on that.
  m_window->OnDiscover();
  // Discovery goes on after OnDiscover returns. The yield inside the condition lets the window
  // handle its events, without which the wait could not see the search finish.
  ASSERT_TRUE(WaitUntil([] {
    wxTheApp->Yield(true);
    return !CServersManagementDlg::IsDiscoveryRunning();
  }));
  EXPECT_TRUE(m_window->FindWindow(IDC_DISCOVER)->IsEnabled());
  std::string titles = Titles(Tree(), Tree().GetRootItem());
  std::string host = "(127.0.0.1:" + m_port + ") [discovered]";
  ASSERT_NE(std::string::npos, titles.find(host)) << titles;
  // The first and last positions are equal only when the address occurs once. The absence of ", "
  // then shows that the tree holds a single entry.
  EXPECT_EQ(titles.find(host), titles.rfind(host)) << titles;
  EXPECT_EQ(std::string::npos, titles.find(", ")) << titles;
  EXPECT_TRUE(boxes.m_texts.empty());

  // The discovered label is not known in advance, so the server is taken by position; this is
  // sound because it is the only entry.
  wxTreeItemId server = Tree().GetFirstVisibleItem();
  Tree().SelectItem(server);
  // The sheet is recognised by its type, and the cast gives null for any other dialog.
  WhenShown sheet([]() -> wxDialog* { return dynamic_cast<CPSTrovanelAdm*>(ShownDialog()); },
                  [](wxDialog& dialog) {
                    EXPECT_EQ(0u, dialog.GetTitle().find("Trovanel Administrator version 4.7 ["));
                    CheckedScreenshot(dialog, "ServersWindowAdministrate");
                  });
  m_window->OnAdministrate();
  EXPECT_TRUE(sheet.Ran());
  std::string log = ServiceLog();
  size_t version = log.find("Command:'get version'");
  size_t config = log.find("command 'getServerConfig'");
  size_t ports = log.find("command 'getPortsPrintersConfig'");
  ASSERT_NE(std::string::npos, version) << log.substr(0, 20000);
  ASSERT_NE(std::string::npos, config) << log;
  ASSERT_NE(std::string::npos, ports) << log;
  // The version has to be asked before any configuration request, and the server's configuration
  // before that of ports and printers.
  EXPECT_LT(version, config);
  EXPECT_LT(config, ports);

  // With Shift held only the version box shows: no sheet, no configuration request.
  ShiftedWindow* shifted = new ShiftedWindow();
  shifted->OnInitDialog();
  wxTreeItemId item = shifted->GetTree().InsertServer("svc", ("127.0.0.1:" + m_port).c_str(),
                                                       shifted->GetTree().GetRootItem(), FALSE);
  // Makes the inserted server the one OnAdministrate acts on, without going through a selection.
  // This window is never shown and is not m_window, so the test destroys it itself.
  shifted->SetCurrentItem(item);
  shifted->OnAdministrate();
  shifted->Destroy();
  // The first Administrate showed no box, so this one can only come from the Shift variant. Its
  // text is matched only as far as the start of the uptime.
  ASSERT_EQ(1u, boxes.m_texts.size());
  EXPECT_NE(std::string::npos, boxes.m_texts[0].find("' : version 4.7.0220 (uptime: 20")) << boxes.m_texts[0];
  log = ServiceLog();
  // First and last position being equal means that the log still holds only the request of the
  // first Administrate.
  EXPECT_EQ(log.find("command 'getServerConfig'"), log.rfind("command 'getServerConfig'"));
}

}  // namespace

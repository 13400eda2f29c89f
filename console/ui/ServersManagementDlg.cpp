/*
 * Shows a frame with a tree of sites, groups and servers, edits and stores that tree, and opens a
 * property sheet, an export or an import for a server. Buttons and the context menu raise the same
 * commands, and those that need an item go by m_current, the item last selected or right-clicked.
 * Edits end in SetModified, and on leaving the user is asked whether to store them. m_closing
 * mutes tree handlers while the window fills or empties the tree. A worker thread searches for
 * servers and returns its results through CallAfter.
 */
#include "console/ui/ServersManagementDlg.h"

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/init.h>
#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <iterator>
#include <memory>

#include "commonlibcpp/base/DateTime.h"
#include "commonlibcpp/base/PathUtils.h"
#include "commonlibcpp/base/ShellFolders.h"
#include "commonlibcpp/base/SystemUtils.h"
#include "console/config/ConsoleMessages.h"
#include "console/config/ConsoleSettings.h"
#include "console/config/ServerConfigTransfer.h"
#include "console/config/ServersTreeXml.h"
#include "console/setup/SetupLog.h"
#include "console/setup/TrovanelAdmApp.h"
#include "console/ui/ConsoleText.h"
#include "console/ui/ExportConfigParametersDlg.h"
#include "console/ui/GetTextDlg.h"
#include "console/ui/PSTrovanelAdm.h"
#include "console/ui/ServerDiscovery.h"
#include "console/ui/ServerPropertiesDlg.h"
#include "console/ui/TreeCtrlServers.h"
#include "console/ui/WindowHelpers.h"
#include "productcommon/common/TrovanelSockZ.h"
#include "productcommon/controls/FittedMessageDialog.h"

// Shared by all windows of the process, so one discovery runs at a time. OnDiscover claims it;
// EndDiscovery releases it, or the destructor when the thread is still to be joined.
std::atomic<bool> CServersManagementDlg::s_discoveryRunning{false};

namespace {

const char kBoxCaption[] = "Trovanel Administrator";
constexpr int kDiscoverSeconds = 5;
constexpr DWORD kReplyTimeout = 60;

constexpr int kMsgTitle = 336;
constexpr int kMsgSiteTitle = 338;
constexpr int kMsgSite = 339;
constexpr int kMsgAddSite = 340;
constexpr int kMsgDelSite = 341;
constexpr int kMsgEditSite = 342;
constexpr int kMsgAskDelSite = 343;
constexpr int kMsgGroupTitle = 344;
constexpr int kMsgGroup = 345;
constexpr int kMsgAddGroup = 346;
constexpr int kMsgDelGroup = 347;
constexpr int kMsgEditGroup = 348;
constexpr int kMsgAskDelGroup = 349;
constexpr int kMsgAdminServer = 351;
constexpr int kMsgAddServer = 352;
constexpr int kMsgDelServer = 353;
constexpr int kMsgEditServer = 354;
constexpr int kMsgExport = 355;
constexpr int kMsgImport = 356;
constexpr int kMsgAskDelServer = 358;

// Menu images as the tree's: site, group, server.
enum { kImageSite, kImageGroup, kImageServer };

// The buttons of each box, in their order, with their texts.
const TControlText kServerButtons[] = {
    {IDC_ADMINISTRATE, kMsgAdminServer, FALSE}, {IDC_ADD_SERVER, kMsgAddServer, FALSE},
    {IDC_DEL_SERVER, kMsgDelServer, FALSE},     {IDC_EDIT_SERVER, kMsgEditServer, FALSE},
    {IDC_EXPORT_CONFIG, kMsgExport, FALSE},     {IDC_IMPORT_CONFIG, kMsgImport, FALSE},
    {IDC_DISCOVER, 357, FALSE}};
const TControlText kGroupButtons[] = {
    {IDC_ADD_GROUP, kMsgAddGroup, FALSE}, {IDC_DEL_GROUP, kMsgDelGroup, FALSE}, {IDC_EDIT_GROUP, kMsgEditGroup, FALSE}};
const TControlText kSiteButtons[] = {
    {IDC_ADD_SITE, kMsgAddSite, FALSE}, {IDC_DEL_SITE, kMsgDelSite, FALSE}, {IDC_EDIT_SITE, kMsgEditSite, FALSE}};
const TControlText kOtherLabels[] = {{IDC_SERVERS_LIST_TEXT, 337, FALSE}, {IDC_SERVER_BOX, 350, FALSE},
                                     {IDC_GROUP_BOX, kMsgGroup, FALSE},   {IDC_SITE_BOX, kMsgSite, FALSE},
                                     {IDC_SERVERS_QUIT, 22, FALSE}};

struct TMenuRow {
  int kinds;  // bit per kind the row is offered for: 1 the top level, 2 site, 4 group, 8 server
  int message;
  int command;
  int image;
};
constexpr int kOnTop = 1, kOnSite = 2, kOnGroup = 4, kOnServer = 8;
// The menu keeps the order of this table. A right click on a group gives the mask 4, which selects
// five rows: add site, add group, add server, edit group and delete group.
const TMenuRow kMenuRows[] = {
    {kOnTop | kOnSite | kOnGroup | kOnServer, kMsgAddSite, IDC_ADD_SITE, kImageSite},
    {kOnTop | kOnSite | kOnGroup, kMsgAddGroup, IDC_ADD_GROUP, kImageGroup},
    {kOnTop | kOnSite | kOnGroup, kMsgAddServer, IDC_ADD_SERVER, kImageServer},
    {kOnSite, kMsgEditSite, IDC_EDIT_SITE, kImageSite},
    {kOnSite, kMsgDelSite, IDC_DEL_SITE, kImageSite},
    {kOnGroup, kMsgEditGroup, IDC_EDIT_GROUP, kImageGroup},
    {kOnGroup, kMsgDelGroup, IDC_DEL_GROUP, kImageGroup},
    {kOnServer, kMsgAdminServer, IDC_ADMINISTRATE, kImageServer},
    {kOnServer, kMsgEditServer, IDC_EDIT_SERVER, kImageServer},
    {kOnServer, kMsgDelServer, IDC_DEL_SERVER, kImageServer},
    {kOnServer, kMsgExport, IDC_EXPORT_CONFIG, kImageServer},
    {kOnServer, kMsgImport, IDC_IMPORT_CONFIG, kImageServer},
};

// The buttons are children of the static box and start without text; OnInitDialog fills in the
// texts by control id, from the same tables that created them.
wxSizer* ButtonBox(wxWindow* parent, int boxId, const TControlText* rows, size_t count) {
  auto* box = new wxStaticBoxSizer(new wxStaticBox(parent, boxId, ""), wxVERTICAL);
  for (size_t i = 0; i < count; ++i) {
    box->Add(new wxButton(box->GetStaticBox(), rows[i].controlId, ""), 0, wxEXPAND | wxALL, 2);
  }
  return box;
}

}  // namespace

CServersManagementDlg::CServersManagementDlg()
    : wxFrame(nullptr, IDD_SERVERS_MANAGEMENT, ""),
      m_language(RegGetHKLMTrovanelLanguage()),
      m_menuImages(16, 16, true, 1) {
  // The order must match kImageSite, kImageGroup and kImageServer, because those values are used
  // as indexes into this list.
  for (const char* art : {wxART_GO_HOME, wxART_FOLDER, wxART_PRINT}) {
    m_menuImages.Add(wxArtProvider::GetBitmap(art, wxART_MENU, wxSize(16, 16)));
  }
  SetIcon(wxArtProvider::GetIcon(wxART_PRINT, wxART_FRAME_ICON));
  CreateControls();
}

CServersManagementDlg::~CServersManagementDlg() {
  // Set first, so that the deletions below are not taken for user edits: OnTreeItemDeleted would
  // otherwise call SetModified on a window that is going away.
  m_closing = TRUE;
  m_stopDiscovery = true;
  // The worker uses this window's pointer and must end before the window does; destroying a
  // joinable std::thread would also terminate the process. The wait is short, since Run checks the
  // stop flag between its pauses.
  if (m_discovery.joinable()) {
    m_discovery.join();
    // The EndDiscovery call queued by the worker no longer runs once the window is gone, so the
    // flag is released here. Without this, discovery would stay disabled for the rest of the
    // process. If the thread was already joined, the flag is left alone.
    s_discoveryRunning = false;
  }
  // Now, while this window still takes the tree's notifications.
  m_tree->DeleteAllItems();
}

void CServersManagementDlg::CreateControls() {
  auto* panel = new wxPanel(this);
  m_tree = new CTreeCtrlServers(panel);
  auto* left = new wxBoxSizer(wxVERTICAL);
  left->Add(new wxStaticText(panel, IDC_SERVERS_LIST_TEXT, ""), 0, wxBOTTOM, 4);
  left->Add(m_tree, 1, wxEXPAND);
  auto* right = new wxBoxSizer(wxVERTICAL);
  right->Add(ButtonBox(panel, IDC_SERVER_BOX, kServerButtons, std::size(kServerButtons)), 0, wxEXPAND | wxBOTTOM, 6);
  right->Add(ButtonBox(panel, IDC_GROUP_BOX, kGroupButtons, std::size(kGroupButtons)), 0, wxEXPAND | wxBOTTOM, 6);
  right->Add(ButtonBox(panel, IDC_SITE_BOX, kSiteButtons, std::size(kSiteButtons)), 0, wxEXPAND | wxBOTTOM, 6);
  right->AddStretchSpacer();
  right->Add(new wxButton(panel, WxControlId(IDC_SERVERS_QUIT), ""), 0, wxEXPAND);
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  sizer->Add(left, 1, wxEXPAND | wxALL, 8);
  sizer->Add(right, 0, wxEXPAND | wxTOP | wxRIGHT | wxBOTTOM, 8);
  panel->SetSizer(sizer);
  // Set before SetSizeHints, which works out the frame's minimum size from what the sizer
  // contains.
  m_tree->SetMinSize(wxSize(380, -1));
  sizer->SetSizeHints(this);

  BindCommand(WxControlId(IDC_SERVERS_QUIT), &CServersManagementDlg::OnQuit);
  BindCommand(IDC_ADMINISTRATE, &CServersManagementDlg::OnAdministrate);
  BindCommand(IDC_ADD_SERVER, &CServersManagementDlg::OnAddServer);
  BindCommand(IDC_DEL_SERVER, &CServersManagementDlg::OnDelServer);
  BindCommand(IDC_EDIT_SERVER, &CServersManagementDlg::OnEditServer);
  BindCommand(IDC_ADD_GROUP, &CServersManagementDlg::OnAddGroup);
  BindCommand(IDC_DEL_GROUP, &CServersManagementDlg::OnDelGroup);
  BindCommand(IDC_EDIT_GROUP, &CServersManagementDlg::OnEditGroup);
  BindCommand(IDC_ADD_SITE, &CServersManagementDlg::OnAddSite);
  BindCommand(IDC_DEL_SITE, &CServersManagementDlg::OnDelSite);
  BindCommand(IDC_EDIT_SITE, &CServersManagementDlg::OnEditSite);
  BindCommand(IDC_EXPORT_CONFIG, &CServersManagementDlg::OnExportConfig);
  BindCommand(IDC_IMPORT_CONFIG, &CServersManagementDlg::OnImportConfig);
  BindCommand(IDC_DISCOVER, &CServersManagementDlg::OnDiscover);
  m_tree->Bind(wxEVT_TREE_ITEM_ACTIVATED, &CServersManagementDlg::OnTreeDblClk, this);
  m_tree->Bind(wxEVT_RIGHT_DOWN, &CServersManagementDlg::ShowContextMenu, this);
  m_tree->Bind(wxEVT_TREE_SEL_CHANGED, &CServersManagementDlg::OnTreeSelChanged, this);
  m_tree->Bind(wxEVT_TREE_DELETE_ITEM, &CServersManagementDlg::OnTreeItemDeleted, this);
  Bind(wxEVT_TREEDD_DROPPED, &CServersManagementDlg::OnTreeItemDropped, this);
  Bind(wxEVT_TREEDD_LABELEDITED, &CServersManagementDlg::OnTreeLabelEdited, this);
  Bind(wxEVT_CLOSE_WINDOW, &CServersManagementDlg::OnClose, this);
  Bind(wxEVT_CHAR_HOOK, &CServersManagementDlg::OnCharHook, this);
}

// Binds one id to both event types, so a context menu entry and the button with the same id run
// the same handler. A new command needs one BindCommand call and a row in the matching table.
void CServersManagementDlg::BindCommand(int id, void (CServersManagementDlg::*handler)()) {
  auto call = [this, handler](wxCommandEvent&) { (this->*handler)(); };
  Bind(wxEVT_BUTTON, call, id);
  Bind(wxEVT_MENU, call, id);
}

// Gives a plain frame modal behaviour with an event loop of its own. Run returns when OnQuit calls
// Exit, and its code becomes the result. m_loop points to a local object, so it is reset as soon
// as the loop ends.
int CServersManagementDlg::DoModal() {
  OnInitDialog();
  Show();
  wxGUIEventLoop loop;
  m_loop = &loop;
  int code = loop.Run();
  m_loop = nullptr;
  return code;
}

void CServersManagementDlg::OnInitDialog() {
  UpdateTitle();
  ApplyControlTexts(*this, m_language, kServerButtons, std::size(kServerButtons));
  ApplyControlTexts(*this, m_language, kGroupButtons, std::size(kGroupButtons));
  ApplyControlTexts(*this, m_language, kSiteButtons, std::size(kSiteButtons));
  ApplyControlTexts(*this, m_language, kOtherLabels, std::size(kOtherLabels));
  ADM_LOG(PRIORITY_INFO, Info, "%s", "Initializing servers manager window...");
  m_tree->SetLanguage(m_language);
  LoadServersTree();
  // Needed here as well as in the selection handler, because an empty tree sends no selection
  // event that would set the first button states.
  UpdateButtons();
}

// ---- title, buttons, messages

void CServersManagementDlg::UpdateTitle() {
  SetTitle(WxText(FormatString("TrovanelAdm - %s%s [%s] - Ver %s",
                             CConsoleMessages::GetConsoleMessageText(m_language, 0, kMsgTitle).GetString(),
                             m_modified ? " [*]" : "", GetLocalComputerName().GetString(), TROVANEL_ADM_VERSION)));
}

void CServersManagementDlg::UpdateButtons() {
  // Goes by the selection and not by m_current, which a right click can move to another item while
  // the selection stays.
  const TServerTreeItem* record = m_tree->GetRecord(m_tree->GetSelection());
  // With no record the kind is 0: adding a site, a group or a server at the top level stays
  // possible, and the commands for an existing item are disabled.
  int kind = record ? record->kind : 0;
  struct {
    int id;
    bool enabled;
  } const states[] = {
      {IDC_ADD_SITE, true},
      {IDC_DEL_SITE, kind == SERVER_TREE_SITE},
      {IDC_EDIT_SITE, kind == SERVER_TREE_SITE},
      {IDC_ADD_GROUP, kind != SERVER_TREE_SERVER},
      {IDC_DEL_GROUP, kind == SERVER_TREE_GROUP},
      {IDC_EDIT_GROUP, kind == SERVER_TREE_GROUP},
      {IDC_ADD_SERVER, kind != SERVER_TREE_SERVER},
      {IDC_ADMINISTRATE, kind == SERVER_TREE_SERVER},
      {IDC_DEL_SERVER, kind == SERVER_TREE_SERVER},
      {IDC_EDIT_SERVER, kind == SERVER_TREE_SERVER},
      {IDC_EXPORT_CONFIG, kind == SERVER_TREE_SERVER},
      {IDC_IMPORT_CONFIG, kind == SERVER_TREE_SERVER},
      {IDC_DISCOVER, !s_discoveryRunning},
  };
  // The result of FindWindow is used directly, so each id in the table must belong to a control
  // that CreateControls has made.
  for (const auto& state : states) FindWindow(state.id)->Enable(state.enabled);
}

void CServersManagementDlg::SetModified() {
  // Every change to the tree by the user or by discovery ends here; the flag puts "[*]" in the
  // title and makes OnQuit ask about saving.
  m_modified = TRUE;
  UpdateTitle();
}

int CServersManagementDlg::MessageBox(const CString& text, long style) {
  CFittedMessageDialog box(this, WxText(text), kBoxCaption, style);
  return box.ShowModal();
}

void CServersManagementDlg::ShowResult(BOOL success, const CString& text) {
  ConsoleMessageBox(this, text, wxOK | (success ? wxICON_INFORMATION : wxICON_ERROR), m_language);
}

void CServersManagementDlg::SetCurrentItem(const wxTreeItemId& item) { m_current = item; }

// Copies the record's values out, so the caller holds no pointer into the tree while a dialog or a
// connection is open. On FALSE the three outputs are left as they were.
BOOL CServersManagementDlg::GetCurrentRecord(int& kind, CString& label, CString& host) const {
  const TServerTreeItem* record = m_tree->GetRecord(m_current);
  if (!record) return FALSE;
  kind = record->kind;
  label = record->label;
  host = record->host;
  return TRUE;
}

// Asks with the item's label in the question. FALSE covers both a missing record and any answer
// but Yes, so callers simply return.
BOOL CServersManagementDlg::AskRemoveCurrent(int message) {
  int kind = 0;
  CString label, host;
  if (!GetCurrentRecord(kind, label, host)) return FALSE;
  CString question = CConsoleMessages::Format(m_language, message, label.GetString());
  return MessageBox(question, wxYES_NO | wxICON_QUESTION) == wxID_YES;
}

// ---- the stored tree

void CServersManagementDlg::LoadServersTree() {
  TServerTreeNode top;
  std::vector<CString> errors;
  CString stored = RegGetHKLMTrovanelAdmConfigServer();
  BOOL recognised = CServersTreeXml::Read(stored, GetLocalComputerName(), top, errors);
  if (recognised) ADM_LOG(PRIORITY_INFO, Info, "%s", "Loading servers tree...");
  // Errors are shown even when the tree was recognised; in that case whatever Read put into top is
  // still inserted.
  for (const CString& error : errors) MessageBox(error, wxOK | wxICON_ERROR);
  if (!recognised) return;
  // Used here as a mute switch: selection events raised while the nodes go in must neither move
  // m_current nor update the buttons.
  m_closing = TRUE;
  m_tree->InsertNodes(top, m_tree->GetRootItem());
  m_closing = FALSE;
  m_tree->SortTree(m_tree->GetRootItem());
  m_tree->ExpandAll(m_tree->GetRootItem());
}

BOOL CServersManagementDlg::SaveServersTree() {
  ADM_LOG(PRIORITY_INFO, Info, "%s", "Saving servers tree...");
  TServerTreeNode top;
  m_tree->GetNodes(m_tree->GetRootItem(), top);
  CString text;
  // The registry is written only if the tree could be turned into text. Both failures show the
  // same message and leave m_modified set, so the changes still count as unsaved.
  if (!CServersTreeXml::Write(top, text) || !RegSetHKLMTrovanelAdmConfigServer(text)) {
    MessageBox("Unconsistent tree content", wxOK | wxICON_ERROR);
    return FALSE;
  }
  m_modified = FALSE;
  ADM_LOG(PRIORITY_INFO, Info, "%s", "Servers tree saved.");
  return TRUE;
}

// ---- leaving

void CServersManagementDlg::OnQuit() {
  ADM_LOG(PRIORITY_INFO, Info, "%s", "Exiting from servers manager window...");
  if (m_modified && MessageBox("Do you want to save the new configuration ?", wxYES_NO | wxICON_QUESTION) == wxID_YES) {
    SaveServersTree();
  }
  // From here on the tree's events are ignored, so emptying it does not count as an edit. It has
  // to follow the save, which reads the nodes from the tree.
  m_closing = TRUE;
  m_tree->DeleteAll();
  Hide();
  // m_loop is null unless DoModal is running.
  if (m_loop) m_loop->Exit(wxID_OK);
  ADM_LOG(PRIORITY_INFO, Info, "%s", "Exited from servers manager window");
}

void CServersManagementDlg::OnClose(wxCloseEvent& event) {
  // A close that cannot be refused, or one that comes after OnQuit has begun, takes the default
  // path. Any other close is vetoed and becomes a normal quit, so that the question about saving
  // is asked and DoModal returns to its caller, which destroys the window.
  if (m_closing || !event.CanVeto()) {
    event.Skip();
    return;
  }
  event.Veto();
  OnQuit();
}

// Enter and Escape leave the window, unless a label edit or a drag takes them.
void CServersManagementDlg::OnCharHook(wxKeyEvent& event) {
  int key = event.GetKeyCode();
  bool leaving = key == WXK_ESCAPE || key == WXK_RETURN || key == WXK_NUMPAD_ENTER;
  // Enter must still confirm a label edit and Escape must still cancel an edit or a drag, so in
  // those states, or when another window is active, the key is passed on.
  if (!leaving || m_tree->GetEditControl() || m_tree->IsDragging() || !IsActive()) {
    event.Skip();
    return;
  }
  OnQuit();
}

// ---- servers

BOOL CServersManagementDlg::IsShiftKeyDown() const { return wxGetKeyState(WXK_SHIFT); }

void CServersManagementDlg::OnAdministrate() {
  int kind = 0;
  CString label, host;
  if (!GetCurrentRecord(kind, label, host)) return;
  // This connection is a test: it asks for the version and is closed again before the sheet opens,
  // so an unreachable service is reported without building a sheet.
  CTrovanelSockZ sock;
  sock.SetTimeout(kReplyTimeout);
  if (!sock.Connect(host)) {
    MessageBox(FormatString("Unable to connect to '%s' (%s)", host.GetString(), sock.GetLastError().GetString()),
               wxOK | wxICON_ERROR);
    return;
  }
  CString version, fileDate, computerName;
  int upTime = 0;
  if (!sock.GetVersion(version, fileDate, computerName, upTime)) {
    MessageBox(FormatString("Unable to get server's version (%s)", sock.GetLastError().GetString()),
               wxOK | wxICON_ERROR);
    sock.Close();
    return;
  }
  sock.Close();
  // With Shift held the command stops at an information box and opens no sheet.
  if (IsShiftKeyDown()) {
    CDateTime started;
    started.SetNowLocal();
    // The box shows the moment the service started, not a duration: an upTime of 3600 read at
    // 15:00 gives 14:00.
    started.AddSeconds(-upTime);
    MessageBox(FormatString("'%s' : version %s (uptime: %s)", computerName.GetString(), version.GetString(),
                            started.Format(0).GetString()),
               wxOK | wxICON_INFORMATION);
    return;
  }
  OpenPropertySheet(label, host);
}

void CServersManagementDlg::OpenPropertySheet(const CString& label, const CString& host) {
  CPSTrovanelAdm sheet("", nullptr, 0);
  // RunServersManagementWindow searches for a title with this same beginning to detect a running
  // session, so the two formats must be changed together.
  sheet.SetSheetTitle(WxText(FormatString("Trovanel Administrator version %s [%s(%s)]", TROVANEL_ADM_SHORT_VERSION,
                                        label.GetString(), host.GetString())));
  sheet.SetServerHost(host);
  sheet.BuildPages();
  sheet.ShowModal();
}

void CServersManagementDlg::OnAddServer() {
  CServerPropertiesDlg dialog(this, m_language);
  if (dialog.DoModal() != IDOK) return;
  // With no current item the server goes to the top level.
  wxTreeItemId parent = m_current.IsOk() ? m_current : m_tree->GetRootItem();
  wxTreeItemId item = m_tree->InsertServer(dialog.m_label, dialog.m_host, parent, FALSE);
  m_tree->SortTree(parent);
  // Selecting the item also makes it current, because OnTreeSelChanged copies the selection into
  // m_current.
  m_tree->SelectItem(item);
  m_tree->EnsureVisible(item);
  SetModified();
}

void CServersManagementDlg::OnDelServer() {
  if (!AskRemoveCurrent(kMsgAskDelServer)) return;
  m_tree->DeleteItem(m_current);
  // The old id no longer names an item after the deletion, so the current item is taken from
  // whatever the tree has selected now.
  m_current = m_tree->GetSelection();
  SetModified();
}

void CServersManagementDlg::OnEditServer() {
  int kind = 0;
  CServerPropertiesDlg dialog(this, m_language);
  // The dialog exists before the record is read so that the stored texts can go straight into its
  // fields as starting values.
  if (!GetCurrentRecord(kind, dialog.m_label, dialog.m_host)) return;
  if (dialog.DoModal() != IDOK) return;
  // A copy, because the SelectItem call below can rewrite m_current through the selection handler.
  wxTreeItemId item = m_current;
  m_tree->UpdateServer(item, dialog.m_label, dialog.m_host);
  m_tree->SortTree(item);
  m_tree->SelectItem(item);
  m_tree->EnsureVisible(item);
  // A changed label can change the item's place among its siblings, so the parent is sorted too.
  m_tree->SortTree(m_tree->GetItemParent(item));
  SetModified();
}

// ---- groups and sites

void CServersManagementDlg::OnAddGroup() {
  CGetTextDlg dialog(this);
  dialog.m_caption = CConsoleMessages::GetConsoleMessageText(m_language, 0, kMsgGroupTitle);
  dialog.m_label = CConsoleMessages::GetConsoleMessageText(m_language, 0, kMsgGroup);
  if (dialog.DoModal() != IDOK) return;
  wxTreeItemId parent = m_current.IsOk() ? m_current : m_tree->GetRootItem();
  m_tree->InsertGroup(dialog.m_value, parent);
  m_tree->SortTree(parent);
  if (parent != m_tree->GetRootItem()) m_tree->Expand(parent);
  SetModified();
}

void CServersManagementDlg::OnDelGroup() {
  if (!AskRemoveCurrent(kMsgAskDelGroup)) return;
  m_tree->DeleteItemTree(m_current);
  m_current = m_tree->GetSelection();
  SetModified();
}

void CServersManagementDlg::OnEditGroup() {
  // EditLabel only opens the editor. The new text arrives later in OnTreeLabelEdited, which stores
  // it and marks the tree as modified; that is why SetModified is not called here.
  if (m_current.IsOk() && m_current != m_tree->GetRootItem()) m_tree->EditLabel(m_current);
}

void CServersManagementDlg::OnAddSite() {
  CGetTextDlg dialog(this);
  dialog.m_caption = CConsoleMessages::GetConsoleMessageText(m_language, 0, kMsgSiteTitle);
  dialog.m_label = CConsoleMessages::GetConsoleMessageText(m_language, 0, kMsgSite);
  if (dialog.DoModal() != IDOK) return;
  // Sites go under the root whatever item is current, unlike groups and servers, which go under
  // the current one.
  m_tree->InsertSite(dialog.m_value, m_tree->GetRootItem());
  m_tree->SortTree(m_tree->GetRootItem());
  SetModified();
}

void CServersManagementDlg::OnDelSite() {
  if (!AskRemoveCurrent(kMsgAskDelSite)) return;
  m_tree->DeleteItemTree(m_current);
  m_current = m_tree->GetSelection();
  m_tree->Refresh();
  m_tree->Update();
  SetModified();
}

void CServersManagementDlg::OnEditSite() {
  if (!m_current.IsOk() || m_current == m_tree->GetRootItem()) return;
  m_tree->EditLabel(m_current);
  m_tree->SortTree(m_tree->GetItemParent(m_current));
}

// ---- export and import

void CServersManagementDlg::OnExportConfig() {
  int kind = 0;
  CString label, host;
  if (!GetCurrentRecord(kind, label, host)) return;
  CExportConfigParametersDlg dialog(EXPORT_CONFIG_MODE_EXPORT, m_language, this);
  // Proposes a file in the user's documents folder before the dialog opens; for the label "Paris"
  // the name is "TrovanelConfig-Paris-", the current time and ".tvx".
  dialog.m_path = CombinePath(GetSpecialFolderPath(CSIDL_PERSONAL),
                              FormatString("TrovanelConfig-%s-%s.tvx", label.GetString(),
                                           GetCurrentTimeText(10).GetString()));
  if (dialog.DoModal() != IDOK) return;
  CString result;
  // The result text is shown for success and failure alike; the returned flag only chooses the
  // icon.
  BOOL success = ExportServerConfig(nullptr, m_language, host, dialog.m_path, dialog.m_excludePrinters, -1, result);
  ShowResult(success, result);
}

void CServersManagementDlg::OnImportConfig() {
  int kind = 0;
  CString label, host;
  if (!GetCurrentRecord(kind, label, host)) return;
  CExportConfigParametersDlg dialog(EXPORT_CONFIG_MODE_IMPORT, m_language, this);
  if (dialog.DoModal() != IDOK) return;
  CString result;
  // The file is applied to the host of the record read above, so a later change of the current
  // item does not redirect the import.
  BOOL success = ImportServerConfig(nullptr, m_language, host, dialog.m_path, dialog.m_excludePrinters, result);
  ShowResult(success, result);
}

// ---- discovery

void CServersManagementDlg::OnDiscover() {
  bool idle = false;
  // Test and claim are one atomic step: the exchange succeeds only while the flag is false, so a
  // second request during a run returns at once.
  if (!s_discoveryRunning.compare_exchange_strong(idle, true)) return;
  // Assigning to a std::thread that is still joinable terminates the process, so an earlier thread
  // is joined first.
  if (m_discovery.joinable()) m_discovery.join();
  // Reset before the thread starts; a stop flag left set would end the new run before its first
  // round.
  m_stopDiscovery = false;
  m_discovery = std::thread(DiscoverThreadProc, this);
  UpdateButtons();
}

// Runs on the worker thread and reaches the window's controls only through CallAfter, which queues
// each call for the interface thread. The lambdas copy host and name, because the references end
// with the callback. EndDiscovery is queued last and so runs after the servers found. The window
// pointer stays valid because the destructor joins this thread.
void DiscoverThreadProc(CServersManagementDlg* window) {
  CServerDiscovery discovery(RegGetHKLMTrovanelAdmDiscoverBroadcastAddr());
  discovery.Run(kDiscoverSeconds, window->m_stopDiscovery, [window](const CString& host, const CString& name) {
    window->CallAfter([window, host, name] { window->AddDiscoveredServer(host, name); });
  });
  window->CallAfter([window] { window->EndDiscovery(); });
}

void CServersManagementDlg::EndDiscovery() {
  // Queuing this call was the worker's last step, so the join hardly waits. The flag is released
  // after it, so a new run cannot start while the old thread is still unjoined.
  if (m_discovery.joinable()) m_discovery.join();
  s_discoveryRunning = false;
  UpdateButtons();
}

void CServersManagementDlg::AddDiscoveredServer(const CString& host, const CString& serverName) {
  ADM_LOG(PRIORITY_INFO, Info, "Checking if server '%s' existing from discover process...",
          FormatString("%s/%s", host.GetString(), serverName.GetString()).GetString());
  // A server may answer several of the five requests of one run, and later runs find it again;
  // this check keeps it from being added twice.
  if (m_tree->FindServer(host, serverName)) {
    ADM_LOG(PRIORITY_INFO, Info, "Server '%s' already existing", serverName.GetString());
    return;
  }
  // The sender's address is where the service is; the name it claims is only shown.
  m_tree->InsertServer(serverName.IsEmpty() ? host : serverName, host, m_tree->GetRootItem(), TRUE);
  m_tree->SortTree(m_tree->GetRootItem());
  SetModified();
}

// ---- tree notifications

void CServersManagementDlg::OnTreeDblClk(wxTreeEvent& event) {
  // Read again from the selection, since an earlier right click may have left m_current on another
  // item.
  m_current = m_tree->GetSelection();
  const TServerTreeItem* record = m_tree->GetRecord(m_current);
  if (record && record->kind == SERVER_TREE_SERVER) {
    OnAdministrate();
  } else {
    // For items other than servers the tree keeps its default reaction to a double click.
    event.Skip();
  }
}

void CServersManagementDlg::OnTreeSelChanged(wxTreeEvent& event) {
  event.Skip();
  if (m_closing) return;
  m_current = m_tree->GetSelection();
  UpdateButtons();
}

void CServersManagementDlg::OnTreeItemDeleted(wxTreeEvent& event) {
  event.Skip();
  if (m_closing) return;
  // An id of a deleted item must not stay current, or the next command would use it to look up a
  // record.
  if (event.GetItem() == m_current) m_current = wxTreeItemId();
  SetModified();
}

void CServersManagementDlg::OnTreeItemDropped(CTreeDDEvent& event) {
  // Work continues with the id that MoveItem returns; selecting it makes the moved item current.
  wxTreeItemId moved = m_tree->MoveItem(event.m_item, event.m_target, wxTreeItemId(), TRUE);
  m_tree->SelectItem(moved);
  SetModified();
}

void CServersManagementDlg::OnTreeLabelEdited(CTreeDDEvent& event) {
  m_tree->SetLabel(event.m_item, event.m_label);
  // Sorted again because the new label may belong elsewhere among its siblings.
  m_tree->SortTree(m_tree->GetItemParent(event.m_item));
  SetModified();
}

// The caller owns the returned menu, and the menu owns its entries once they are appended. An item
// without a record gets the top level's rows.
wxMenu* CServersManagementDlg::BuildContextMenu(const wxTreeItemId& item) {
  const TServerTreeItem* record = m_tree->GetRecord(item);
  int kind = record ? record->kind : 0;
  int mask = kind == SERVER_TREE_SITE ? kOnSite : kind == SERVER_TREE_GROUP ? kOnGroup
             : kind == SERVER_TREE_SERVER ? kOnServer : kOnTop;
  auto* menu = new wxMenu("Trovanel administrator");
  for (const TMenuRow& row : kMenuRows) {
    if (!(row.kinds & mask)) continue;
    auto* entry = new wxMenuItem(menu, row.command, ConsoleText(m_language, row.message));
    // wxWidgets expects the bitmap to be set before the entry is appended.
    entry->SetBitmap(m_menuImages.GetBitmap(row.image));
    menu->Append(entry);
  }
  return menu;
}

// The item under the cursor (none over empty space) becomes the current item; the selection stays.
void CServersManagementDlg::ShowContextMenu(wxMouseEvent& event) {
  int flags = 0;
  wxTreeItemId item = m_tree->HitTest(event.GetPosition(), flags);
  // The flags matter as well as the item: a click to the right of a label can return that row's
  // item without an ONITEM bit, and then counts as empty space. m_current is set before the menu
  // opens, so the chosen command acts on the clicked item.
  m_current = item.IsOk() && (flags & wxTREE_HITTEST_ONITEM) ? item : wxTreeItemId();
  std::unique_ptr<wxMenu> menu(BuildContextMenu(m_current));
  // The offset of 5 pixels places the menu's corner up and left of the cursor.
  PopupMenu(menu.get(), ScreenToClient(wxGetMousePosition()) - wxPoint(5, 5));
}

// ---- the windowed mode

BOOL RunServersManagementWindow() {
  // wxEntryStart takes writable strings, and the application goes on using the arguments after the
  // call, so both arrays are static.
  static char name[] = TROVANEL_ADM_NAME;
  static char* argv[] = {name, nullptr};
  int argc = 1;
  // The application object is registered before wxEntryStart, which otherwise looks for one made
  // by the usual application macro.
  wxApp::SetInstance(new wxApp());
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
    SetupMessageBox("Unable to open the servers window: no display", TROVANEL_ADM_NAME, MB_ICONERROR);
    return FALSE;
  }
  auto* window = new CServersManagementDlg();
  ADM_LOG(PRIORITY_DEBUG, Debug, "%s", "Searching for an existing session...");
  // If a window with this title is found it is activated, and the new frame is destroyed without
  // having been shown; the function still returns TRUE.
  if (!ActivateWindowByTitle(FormatString("Trovanel Administrator version %s", TROVANEL_ADM_SHORT_VERSION), FALSE)) {
    ADM_LOG(PRIORITY_INFO, Info, "%s", "Starting main dialog window...");
    window->DoModal();
  }
  window->Destroy();
  // Destroy only schedules the deletion of a top-level window. This idle pass carries it out, so
  // the destructor, with its thread join, runs before the library is shut down.
  wxTheApp->ProcessIdle();
  wxEntryCleanup();
  return TRUE;
}

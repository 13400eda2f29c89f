// The console's main window (dialog 164): the administrator's servers tree of sites, groups and print
// servers, kept in the setting ConfigServer (loaded at start, saved when the window is left and the
// administrator agrees), the commands on its items (buttons and the tree's context menu) and the
// discovery of print services by a UDP broadcast on a worker thread of its own (at most one run in the
// process). Administrate asks the chosen service its version, then opens its property sheet.
// Everything but the discovery run happens on the user-interface thread; the worker hands its results
// over as calls queued to the window.
#pragma once

// Ours first: the toolkit's headers then keep their own _T.
#include "platform/String.h"
#include "platform/Win32Types.h"

#include <wx/frame.h>
#include <wx/imaglist.h>
#include <wx/treebase.h>

#include <atomic>
#include <thread>

class CTreeCtrlServers;
class CTreeDDEvent;
class wxEventLoopBase;
class wxMenu;
class wxMouseEvent;
class wxTreeEvent;

#define IDD_SERVERS_MANAGEMENT 164
#define IDC_SERVERS_QUIT 1
#define IDC_ADD_SITE 1272
#define IDC_DEL_SITE 1273
#define IDC_EDIT_SITE 1274
#define IDC_SITE_BOX 1275
#define IDC_GROUP_BOX 1276
#define IDC_ADD_GROUP 1277
#define IDC_DEL_GROUP 1278
#define IDC_EDIT_GROUP 1279
#define IDC_SERVER_BOX 1280
#define IDC_ADD_SERVER 1281
#define IDC_DEL_SERVER 1282
#define IDC_EDIT_SERVER 1283
#define IDC_ADMINISTRATE 1284
#define IDC_EXPORT_CONFIG 1285
#define IDC_IMPORT_CONFIG 1287
#define IDC_DISCOVER 1288
#define IDC_SERVERS_LIST_TEXT 1271

class CServersManagementDlg : public wxFrame {
 public:
  CServersManagementDlg();
  ~CServersManagementDlg() override;

  // Shows the window and returns once it is left (wxID_OK).
  int DoModal();
  // Title, texts, the tree loaded from ConfigServer, the buttons' states.
  void OnInitDialog();

  void UpdateTitle();
  void UpdateButtons();
  void LoadServersTree();
  BOOL SaveServersTree();
  // A discovery reply: a server at the top level, unless a server anywhere already has its host or its
  // claimed name as host.
  void AddDiscoveredServer(const CString& host, const CString& serverName);

  // ---- commands (buttons and context menu) on the current item
  void OnQuit();
  void OnAdministrate();
  void OnAddServer();
  void OnDelServer();
  void OnEditServer();
  void OnAddGroup();
  void OnDelGroup();
  void OnEditGroup();
  void OnAddSite();
  void OnDelSite();
  void OnEditSite();
  void OnExportConfig();
  void OnImportConfig();
  void OnDiscover();
  // The context menu of the item (the top level when not ok) as it is shown.
  wxMenu* BuildContextMenu(const wxTreeItemId& item);

  CTreeCtrlServers& GetTree() { return *m_tree; }
  BOOL IsModified() const { return m_modified; }
  static BOOL IsDiscoveryRunning() { return s_discoveryRunning; }
  void SetCurrentItem(const wxTreeItemId& item);

 protected:
  // Administrate with Shift held shows only the version box.
  virtual BOOL IsShiftKeyDown() const;
  // Opens the service's property sheet, modal, after a successful version request.
  virtual void OpenPropertySheet(const CString& label, const CString& host);

 private:
  void CreateControls();
  void BindCommand(int id, void (CServersManagementDlg::*handler)());
  void SetModified();
  int MessageBox(const CString& text, long style);
  void ShowResult(BOOL success, const CString& text);
  void ShowContextMenu(wxMouseEvent& event);
  void OnTreeDblClk(wxTreeEvent& event);
  void OnTreeSelChanged(wxTreeEvent& event);
  void OnTreeItemDeleted(wxTreeEvent& event);
  void OnTreeItemDropped(CTreeDDEvent& event);
  void OnTreeLabelEdited(CTreeDDEvent& event);
  void OnClose(wxCloseEvent& event);
  void OnCharHook(wxKeyEvent& event);
  // The current item's record kind, label and host; FALSE without one.
  BOOL GetCurrentRecord(int& kind, CString& label, CString& host) const;
  // The removal question of the message about the current item's label; TRUE on Yes.
  BOOL AskRemoveCurrent(int message);
  void EndDiscovery();

  friend void DiscoverThreadProc(CServersManagementDlg* window);

  WORD m_language;
  BOOL m_modified = FALSE;
  BOOL m_closing = FALSE;
  CTreeCtrlServers* m_tree = nullptr;
  wxImageList m_menuImages;
  wxEventLoopBase* m_loop = nullptr;
  std::thread m_discovery;
  std::atomic<bool> m_stopDiscovery{false};
  static std::atomic<bool> s_discoveryRunning;
  // The tree item the commands act on (none: the top level).
  wxTreeItemId m_current;
};

// The discovery worker: one run of CServerDiscovery, its replies and its end queued to the window.
void DiscoverThreadProc(CServersManagementDlg* window);

// The console's windowed mode: the toolkit started on the display, the servers window run until it is
// left and destroyed. FALSE (with a message) when no display can be opened.
BOOL RunServersManagementWindow();

// The server property sheet: a tree property sheet (CTreePropSheet: "::" in a caption makes a level,
// the caption band of CMyPropPageFrameDefault above the page), one page a configuration area of
// the service's installed modules. It loads the service's configuration once (CServerSheetConfig), the
// pages edit their sections in place, Apply sends the whole object back. It relabels itself and its
// pages when TrovanelLanguage changes (checked every 500 ms) and keeps its position per user.
// User-interface thread only.
#pragma once

// Ours first: the toolkit's headers then keep their own _T.
#include "console/ui/ServerSheetConfig.h"
#include "console/ui/TreePropSheet.h"
#include "platform/Win32Types.h"

#include <wx/button.h>
#include <wx/timer.h>

#include <memory>
#include <vector>

class CPropertyPage;
class CTrovanelSockZ;

// The sheet's commands: Apply's button, the send posted behind it.
constexpr int ID_APPLY_NOW = 12321;
constexpr int ID_SEND_SERVER_CONFIG = 1267;

class CPSTrovanelAdm : public TreePropSheet::CTreePropSheet {
 public:
  // The page list comes with BuildPages; the window and its pages with Create (ShowModal creates it
  // when not done before).
  CPSTrovanelAdm(const wxString& caption, wxWindow* parent, UINT startPage);
  ~CPSTrovanelAdm() override;

  void SetSheetTitle(const wxString& title) { m_title = title; }
  // Loads the configuration, logs the installed modules and chooses the service's pages.
  void BuildPages();
  // TRUE when the configuration (and the ports and printers configuration where needed) was read; a
  // failure was shown.
  BOOL LoadServerConfig();
  // setServerConfig of the whole configuration; a failure is shown and the sheet stays modified.
  BOOL SendServerConfig();
  // Relabels the sheet and every added page in the language (initial: the first time, from Create).
  void Relocalize(BOOL initial);
  // The page's controls of the relabelling table's row for that page class, in the sheet's language.
  void RelabelPage(CPropertyPage& page, LPCTSTR pageName) const;
  bool Create();
  int ShowModal() override;

  // What the pages reach through the sheet.
  CServerSheetConfig& GetServerConfig() { return m_server; }
  CJSon& GetConfig() { return m_server.GetConfig(); }
  // The page's section "PP<pageName>" as a handle into the configuration.
  void GetSection(LPCTSTR pageName, CJSon& section) { m_server.GetSection(pageName, section); }
  WORD GetLanguage() const { return m_server.GetLanguage(); }
  const CString& GetServerHost() const { return m_server.GetServerHost(); }
  void SetServerHost(LPCTSTR host) { m_server.SetServerHost(host); }
  const ServerModules& GetModules() const { return m_server.GetModules(); }
  // Connects the caller's client (the caller sets its time-out): "Connection to '%s' ok!" logged, or
  // the box "Unable to connect to '%s' (%s)" and FALSE.
  BOOL ConnectToServer(CTrovanelSockZ& sock);
  BOOL DisconnectFromServer(CTrovanelSockZ& sock);
  // The ports page reloads its lists for the port, then for the printer (each only when given); TRUE
  // when the server options page has a window.
  BOOL RefreshPortsPage(LPCTSTR portName, LPCTSTR printerName);
  // The sheet's changed state as the pages leave it (the last call wins): PSM_CHANGED sets it,
  // PSM_UNCHANGED clears it.
  void OnWndMsg(UINT message);
  void SetModified(BOOL modified) { m_modified = modified; }
  BOOL IsModified() const { return m_modified; }

  // The class names of the pages chosen by BuildPages; the created pages, in the same order.
  const std::vector<CString>& GetPageNames() const { return m_pageNames; }
  CPropertyPage* FindPage(LPCTSTR className) const;
  // Expands the item of the page tree and every item below it.
  void ExpandPageTree(const wxTreeItemId& item);

 protected:
  // With a minimise box.
  long PreCreateWindow(long style) override;
  TreePropSheet::CPropPageFrame* CreatePageFrame(wxWindow* parent) override;

 private:
  void CreatePages();
  void LayoutButtons();
  // Never smaller than its pages need (GTK cuts a control given less than its minimum, and warns); grows
  // to that size when it is smaller.
  void KeepPagesWhole();
  void PlaceOnScreen();
  // Apply for every page that has a window; FALSE when one refused.
  BOOL ApplyPages();
  void Quit();
  void OnApplyNow(wxCommandEvent& event);
  void OnSendConfig(wxCommandEvent& event);
  void OnClose(wxCloseEvent& event);
  void OnMove(wxMoveEvent& event);
  void OnLanguageTimer(wxTimerEvent& event);

  CServerSheetConfig m_server;
  wxString m_title;
  BOOL m_modified = FALSE;
  BOOL m_trackPosition = FALSE;
  std::vector<CString> m_pageNames;
  std::vector<CPropertyPage*> m_pages;
  wxButton* m_quit = nullptr;
  wxButton* m_apply = nullptr;
  std::unique_ptr<wxTimer> m_languageTimer;
};

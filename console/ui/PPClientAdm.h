// The client administration page (dialog 145): the remote-desktop sessions of the console's own machine
// and, for the selected one, the client log fetched from the device over the product's virtual
// channel, shown in a CDisplayDlg. It reads and writes no configuration.
#pragma once

#include "console/ui/ClientAdmSessions.h"
#include "console/ui/PropertyPage.h"

class CListCtrlCLients;
class wxButton;

class CPPClientAdm : public CPropertyPage {
 public:
  static constexpr UINT kDialogId = 145;

  CPPClientAdm() : CPropertyPage(kDialogId) {}

  BOOL OnInitDialog() override;
  void OnRelocalize() override;

  CListCtrlCLients* GetList() const { return m_list; }

 private:
  void Fill();
  void UpdateControls();
  void OnClientLog();

  CClientAdmSessions m_sessions;
  CListCtrlCLients* m_list = nullptr;
  wxButton* m_log = nullptr;
  wxButton* m_shadow = nullptr;
};

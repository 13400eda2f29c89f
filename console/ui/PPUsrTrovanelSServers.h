// The user program print servers page (dialog 155): the print servers the per-session user program
// creates printers from, with their labels and subnets, the options of the automatic creation, the name
// format of the created printers, the printer filters, the backup of printer parameters and the driver
// mappings. Its values and rules are CUsrTrovanelSServersValues'.
#pragma once

#include <map>

#include "console/ui/MyPropertyPage.h"
#include "console/ui/UsrTrovanelSServersValues.h"

class CListCtrlDriverMappings;
class CListCtrlTrovanelServers;
class wxCheckBox;
class wxTextCtrl;

class CPPUsrTrovanelSServers : public CMyPropertyPage {
 public:
  static constexpr UINT kDialogId = 155;

  CPPUsrTrovanelSServers() : CMyPropertyPage(kDialogId) {}

  BOOL OnInitDialog() override;
  void Load() override;
  void Save() override;
  void OnRelocalize() override;
  // The controls read into the values, the dependent controls enabled, with the argument the page
  // marked modified.
  void UpdateControls(BOOL modified);

  const CUsrTrovanelSServersValues& GetValues() const { return m_values; }

 private:
  void CreateControls();
  void ReadControls();
  int SelectedMappings() const;
  // The server dialog on the row's texts (-1: a new row) until it is cancelled or gives texts the list
  // takes; the row then added or replaced.
  void EditServer(int row);
  void OnRemoveServers();
  void OnTestServer();
  void OnNameFormat();
  void OnAddMapping();
  void OnEditMapping();
  void OnRemoveMapping();

  CUsrTrovanelSServersValues m_values;
  CJSon m_section;
  CListCtrlTrovanelServers* m_servers = nullptr;
  CListCtrlDriverMappings* m_mappings = nullptr;
  std::map<int, wxCheckBox*> m_checks;
  wxTextCtrl* m_filters = nullptr;
  wxTextCtrl* m_backupDir = nullptr;
  wxTextCtrl* m_nameFormat = nullptr;
};

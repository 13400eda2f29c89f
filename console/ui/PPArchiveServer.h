// The archiving server page (dialog 147): the data source, user and password of the archive database
// and the archive folder, and the database test run from the console machine with the page's values.
// A stored password arrives as "********" and goes back so unless the administrator types another. When
// the service cannot reach its archive database, the group shows the service's reason.
#pragma once

#include "console/ui/ArchiveServerValues.h"
#include "console/ui/PropertyPage.h"

class wxComboBox;
class wxSizer;
class wxTextCtrl;

class CPPArchiveServer : public CPropertyPage {
 public:
  static constexpr UINT kDialogId = 147;

  CPPArchiveServer() : CPropertyPage(kDialogId) {}

  BOOL OnInitDialog() override;
  BOOL OnApply() override;
  const CArchiveServerValues& GetValues() const { return m_values; }

 private:
  void AddConnectionError(wxSizer* group);
  void ReadControls();
  void OnTest();

  CArchiveServerValues m_values;
  CJSon m_section;
  wxComboBox* m_dataSource = nullptr;
  wxTextCtrl* m_user = nullptr;
  wxTextCtrl* m_password = nullptr;
  wxTextCtrl* m_archiveDir = nullptr;
};

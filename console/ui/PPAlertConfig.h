// The alerts page (dialog 157): which alert types the print service mails, through which SMTP server,
// from and to whom, and a test mail sent from the console machine with the page's values. Its values
// and rules are CAlertConfigValues'.
#pragma once

#include "console/ui/AlertConfigValues.h"
#include "console/ui/PropertyPage.h"

class CListCtrlAlertsType;
class wxButton;
class wxTextCtrl;

class CPPAlertConfig : public CPropertyPage {
 public:
  static constexpr UINT kDialogId = 157;

  CPPAlertConfig() : CPropertyPage(kDialogId) {}

  BOOL OnInitDialog() override;
  BOOL OnApply() override;
  void OnRelocalize() override;

  const CAlertConfigValues& GetValues() const { return m_values; }

 private:
  void Load();
  // The controls read, the test button's state, the page modified.
  void UpdateControls();
  void OnTest();

  CAlertConfigValues m_values;
  CJSon m_section;
  wxTextCtrl* m_server = nullptr;
  wxTextCtrl* m_from = nullptr;
  wxTextCtrl* m_recipients = nullptr;
  wxButton* m_test = nullptr;
  CListCtrlAlertsType* m_types = nullptr;
};

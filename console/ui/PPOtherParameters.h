// The other parameters page, in every server property sheet (section "PPOtherParameters"): the
// administered server's language, its name, release and build date, and a link to the console
// machine's installation folder (enabled only when that machine is the one administered).
// User-interface thread only.
#pragma once

#include "console/ui/OtherParametersValues.h"
#include "console/ui/PropertyPage.h"
#include "productcommon/controls/ComboBoxLanguage.h"

class CHyperlink;
class wxChoice;
class wxStaticText;
class wxTextCtrl;

class CPPOtherParameters : public CPropertyPage {
 public:
  static constexpr UINT kDialogId = 162;

  CPPOtherParameters();

  BOOL OnInitDialog() override;
  BOOL OnApply() override;

  const COtherParametersValues& GetValues() const { return m_values; }

 private:
  void CreateControls();
  void ShowValues();
  void ReadLanguage();
  void OnChanged();

  COtherParametersValues m_values;
  CComboBoxLanguage m_languages;
  wxChoice* m_language = nullptr;
  CHyperlink* m_installFolder = nullptr;
  wxTextCtrl* m_serverName = nullptr;
  wxStaticText* m_version = nullptr;
  wxStaticText* m_buildDate = nullptr;
};

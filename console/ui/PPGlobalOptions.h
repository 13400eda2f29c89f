// The user program's server options page of the server property sheet (section "PPGlobalOptions"):
// the user program's default printer, Ghostscript and converter, its 'Send to' link, start options, PDF
// save folder, log folder and modes, and the logon script registration. A page that loads in Load and
// stores in Save (CMyPropertyPage). User-interface thread only.
#pragma once

#include "console/ui/GlobalOptionsValues.h"
#include "console/ui/MyPropertyPage.h"
#include "productcommon/controls/ComboBoxPrinter.h"

class wxCheckBox;
class wxChoice;
class wxTextCtrl;

class CPPGlobalOptions : public CMyPropertyPage {
 public:
  static constexpr UINT kDialogId = 133;

  CPPGlobalOptions() : CMyPropertyPage(kDialogId) {}

  BOOL OnInitDialog() override;
  void Load() override;
  void Save() override;

  const CGlobalOptionsValues& GetValues() const { return m_values; }

 private:
  void CreateControls();
  void ShowValues();
  void ReadValues();
  // The link label follows its check box; marks the page changed.
  void ApplyEnablingRule();
  void OnChanged();
  void OnChooseFolder(wxTextCtrl* edit, BOOL ruleOnCancel);

  CGlobalOptionsValues m_values;
  CComboBoxPrinter m_printers;
  BOOL m_filling = FALSE;
  wxChoice* m_printer = nullptr;
  wxTextCtrl *m_gsPath = nullptr, *m_converter = nullptr, *m_linkLabel = nullptr, *m_saveDir = nullptr,
             *m_logDir = nullptr;
  wxCheckBox *m_defaultPrinter = nullptr, *m_sendToLink = nullptr, *m_startHidden = nullptr,
             *m_startMinimized = nullptr, *m_useSaveDir = nullptr, *m_debugMode = nullptr, *m_forceLogoff = nullptr,
             *m_registered = nullptr;
};

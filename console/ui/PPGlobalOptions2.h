// The user program's client options page of the server property sheet (section "PPGlobalOptions2"):
// what the client device does with a PDF (print mode, preview, destination folder, reader, time-outs)
// and the client compatibility level, which decides what of it is enabled, and the bandwidth.
// User-interface thread only.
#pragma once

#include "console/ui/GlobalOptions2Values.h"
#include "console/ui/PropertyPage.h"

#include <vector>

class CComboBoxBandwidth;
class CComboBoxClientCompatibility;
class CComboBoxDrive;
class CComboBoxReader;
class wxCheckBox;
class wxRadioButton;
class wxTextCtrl;

class CPPGlobalOptions2 : public CPropertyPage {
 public:
  static constexpr UINT kDialogId = 134;

  CPPGlobalOptions2();

  BOOL OnInitDialog() override;
  BOOL OnApply() override;
  // Each time the page is shown: the enabling rules, which do not count as a change.
  void OnSetActive();

  const CGlobalOptions2Values& GetValues() const { return m_values; }

 private:
  void CreateControls();
  wxRadioButton* AddPrintMode(wxSizer* sizer, int id);
  void ShowValues();
  void ReadValues();
  // The controls the compatibility level leaves enabled.
  void ApplyEnablingRules(BOOL markModified);
  void OnChanged();

  CGlobalOptions2Values m_values;
  BOOL m_filling = FALSE;
  std::vector<wxRadioButton*> m_printModes;
  wxRadioButton* m_noPrintMode = nullptr;
  wxCheckBox *m_preview = nullptr, *m_createDestFolder = nullptr, *m_ddePrint = nullptr;
  wxTextCtrl *m_stationFolder = nullptr, *m_tempoPreview = nullptr, *m_tempoPrint = nullptr, *m_tempoARToTop = nullptr;
  CComboBoxDrive* m_drive = nullptr;
  CComboBoxReader* m_reader = nullptr;
  CComboBoxClientCompatibility* m_compatibility = nullptr;
  CComboBoxBandwidth* m_bandwidth = nullptr;
};

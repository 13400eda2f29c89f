// The monitor page of the server property sheet (section "PPMonitor"): the compression level of the
// port monitor's exchange, its log folder and trace mode, and links to the monitor's log file and
// folder of the console's own machine (enabled only when that machine is the one administered).
// User-interface thread only.
#pragma once

#include "console/ui/MonitorValues.h"
#include "console/ui/PropertyPage.h"

class CComboBoxCompressionLevel;
class CHyperlink;
class wxCheckBox;
class wxTextCtrl;

class CPPMonitor : public CPropertyPage {
 public:
  static constexpr UINT kDialogId = 140;

  CPPMonitor() : CPropertyPage(kDialogId) {}

  BOOL OnInitDialog() override;
  BOOL OnApply() override;
  // The level entries in the sheet's new language.
  void OnRelocalize() override;

  const CMonitorValues& GetValues() const { return m_values; }

 private:
  void CreateControls();
  void ShowValues();
  void ReadValues();
  void OnChanged();
  void OnChooseLogFolder();

  CMonitorValues m_values;
  BOOL m_filling = FALSE;
  CHyperlink* m_logFile = nullptr;
  CHyperlink* m_logFolder = nullptr;
  CComboBoxCompressionLevel* m_level = nullptr;
  wxTextCtrl* m_logDir = nullptr;
  wxCheckBox* m_debugMode = nullptr;
};

// The service configuration page of the server property sheet (section "PPTrovanelSvcConfig"): the
// service protocol's listen address, the raw print port and the printer it forwards to, direct-print
// identification, the PDF reader command, the log folder and trace mode, and the start and stop of the
// print service of the console's own host with its state on the button (refreshed every 500 ms).
// The raw port and identification controls follow the administered service's modules, not the
// console's. User-interface thread only.
#pragma once

#include "console/ui/PropertyPage.h"
#include "console/ui/SvcConfigValues.h"
#include "console/ui/TrovanelSvcControl.h"
#include "productcommon/controls/ComboBoxPrinter.h"

#include <wx/timer.h>

class CComboBoxLocalIPAddress;
class CHyperlink;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxTextCtrl;

class CPPTrovanelSvcConfig : public CPropertyPage {
 public:
  static constexpr UINT kDialogId = 149;

  CPPTrovanelSvcConfig();

  BOOL OnInitDialog() override;
  BOOL OnApply() override;
  // The state button's text in the sheet's new language.
  void OnRelocalize() override { RefreshServiceState(); }

  const CSvcConfigValues& GetValues() const { return m_values; }
  CTrovanelSvcControl::EState GetServiceState() const { return m_state; }
  // The service's state read again and shown on the button.
  void RefreshServiceState();

 protected:
  // A failed start or stop; a box with the error icon.
  virtual void ShowError(const CString& text);

 private:
  void CreateControls();
  void LoadSection();
  void ShowValues();
  void ReadValues();
  // After every change: the raw port's and identification's controls follow their check boxes.
  void ApplyEnablingRules();
  void OnChanged();
  void OnStartStop();
  void OnChooseReader();
  void OnChooseLogFolder();

  CSvcConfigValues m_values;
  CComboBoxPrinter m_printers;
  CTrovanelSvcControl::EState m_state = CTrovanelSvcControl::StateUnknown;
  BOOL m_filling = FALSE;
  // A start was asked and has neither run nor failed yet: its failure is reported when it comes.
  BOOL m_startAwaited = FALSE;
  wxTimer m_stateTimer;
  wxButton* m_startStop = nullptr;
  CComboBoxLocalIPAddress* m_listenAddress = nullptr;
  CComboBoxLocalIPAddress* m_lpdAddress = nullptr;
  wxChoice* m_printer = nullptr;
  CHyperlink* m_logFile = nullptr;
  CHyperlink* m_logFolder = nullptr;
  wxTextCtrl *m_listenPort = nullptr, *m_lpdPort = nullptr, *m_reader = nullptr, *m_sHosts = nullptr,
             *m_identifier = nullptr, *m_logDir = nullptr;
  wxCheckBox *m_lpdActivated = nullptr, *m_identActivated = nullptr, *m_debugMode = nullptr;
};

// The port configuration dialog (dialog 142): a port of "Trovanel Monitor" created or edited on the
// administered service. Its values and rules are a CPortConfigForm; the window shows them, keeps them
// in step with its controls and sends them on OK. The clearing of dynamic hosts acts on the port
// monitor of the console's own machine, so it is offered only when that is the service administered.
// The class library's CDialog is wxDialog here, and the remote hosts edit (a CEdit) a wxTextCtrl made
// read-only while the port takes its hosts dynamically.
#pragma once

// Ours first: the toolkit's headers then keep their own _T.
#include "console/ui/PortConfigForm.h"

#include <wx/dialog.h>

class CComboBoxHalqordIdent;
class CComboBoxPortType;
class CPSTrovanelAdm;
class wxCheckBox;
class wxRadioButton;
class wxStaticBoxSizer;
class wxTextCtrl;

#define IDD_PORT_CONFIG 142

class CPortConfigDlg : public wxDialog {
 public:
  // portName empty for a new port.
  CPortConfigDlg(wxWindow* parent, CPSTrovanelAdm& sheet, BOOL thinInstalled, BOOL sInstalled, const CString& portName);

  const CString& GetPortName() const { return m_form.PortName; }
  CPortConfigForm& GetForm() { return m_form; }

  void UpdateControls();
  // The dialog fitted to the groups and labels of the selected type.
  void FitToType();

 private:
  void CreateControls();
  // The shown labels before the fields as wide as the widest of them.
  void AlignLabels();
  void ShowValues();
  void ReadValues();
  void OnIdentifierChosen();
  void OnOK();
  void OnTestConnection();
  // The printers of the first remote host that lists them, one chosen as the remote printer.
  void OnChooseRemotePrinter();
  void OnClearDynamicHosts();
  void Show(std::initializer_list<int> ids, bool show);
  void Enable(std::initializer_list<int> ids, bool enable);

  CPSTrovanelAdm& m_sheet;
  TServerLink m_link;
  CPortConfigForm m_form;
  BOOL m_updating = FALSE;
  CComboBoxPortType* m_type = nullptr;
  CComboBoxHalqordIdent* m_identifier = nullptr;
  wxTextCtrl* m_description = nullptr;
  wxTextCtrl* m_hosts = nullptr;
  wxTextCtrl* m_netAddress = nullptr;
  wxTextCtrl* m_remotePrinter = nullptr;
  wxTextCtrl* m_bandwidth = nullptr;
  wxRadioButton* m_net = nullptr;
  wxRadioButton* m_windows = nullptr;
  wxCheckBox* m_useLocalName = nullptr;
  wxCheckBox* m_noCompression = nullptr;
  wxCheckBox* m_archived = nullptr;
  wxCheckBox* m_dynamic = nullptr;
  wxCheckBox* m_spoolFile = nullptr;
  wxStaticBoxSizer* m_printerBox = nullptr;
  wxStaticBoxSizer* m_bandwidthBox = nullptr;
  wxStaticBoxSizer* m_dynamicBox = nullptr;
};

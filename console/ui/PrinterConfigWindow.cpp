#include "console/ui/PrinterConfigWindow.h"

#include <wx/button.h>
#include <wx/stattext.h>

#include "console/ui/ComboBoxPortName.h"
#include "console/ui/ComboBoxPrinterDrivers.h"
#include "console/ui/PrinterConfigDlg.h"

namespace {

constexpr int kLabelWidth = 70;
constexpr int kFieldLeft = 80;
constexpr int kFieldWidth = 200;

}  // namespace

CPrinterConfigWindow::CPrinterConfigWindow(wxWindow* parent, CPrinterConfigDlg& dialog)
    : wxDialog(parent, IDD_PRINTER_CONFIG, "<<printer>>"), m_dialog(dialog) {
  SetClientSize(ConvertDialogToPixels(wxSize(287, 170)));
  m_name = AddEdit(IDC_PRINTER_NAME_LABEL, IDC_PRINTER_NAME, 7);
  new wxStaticText(this, IDC_PRINTER_PORT_LABEL, "", ConvertDialogToPixels(wxPoint(7, 25)),
                   ConvertDialogToPixels(wxSize(kLabelWidth, 8)));
  m_port = new CComboBoxPortName(this, IDC_PRINTER_PORT, ConvertDialogToPixels(wxPoint(kFieldLeft, 23)),
                                 ConvertDialogToPixels(wxSize(kFieldWidth, 14)));
  m_direct = new wxCheckBox(this, IDC_PRINTER_DIRECT, "", ConvertDialogToPixels(wxPoint(kFieldLeft, 41)),
                            ConvertDialogToPixels(wxSize(kFieldWidth, 10)));
  m_netUsb = new wxCheckBox(this, IDC_PRINTER_NET_USB, "", ConvertDialogToPixels(wxPoint(kFieldLeft, 54)),
                            ConvertDialogToPixels(wxSize(kFieldWidth, 10)));
  m_localName = AddEdit(IDC_PRINTER_LOCAL_LABEL, IDC_PRINTER_LOCAL_NAME, 68);
  new wxStaticText(this, IDC_PRINTER_DRIVER_LABEL, "", ConvertDialogToPixels(wxPoint(7, 86)),
                   ConvertDialogToPixels(wxSize(kLabelWidth, 8)));
  m_driver = new CComboBoxPrinterDrivers(this, IDC_PRINTER_DRIVER, ConvertDialogToPixels(wxPoint(kFieldLeft, 84)),
                                         ConvertDialogToPixels(wxSize(kFieldWidth, 14)));
  m_comment = AddEdit(IDC_PRINTER_COMMENT_LABEL, IDC_PRINTER_COMMENT, 102);
  m_location = AddEdit(IDC_PRINTER_LOCATION_LABEL, IDC_PRINTER_LOCATION, 119);
  auto* ok = new wxButton(this, wxID_OK, "", ConvertDialogToPixels(wxPoint(176, 150)),
                          ConvertDialogToPixels(wxSize(50, 14)));
  new wxButton(this, wxID_CANCEL, "", ConvertDialogToPixels(wxPoint(230, 150)), ConvertDialogToPixels(wxSize(50, 14)));
  ok->SetDefault();
  SetTitle(WxText(m_dialog.GetCaption()));
  size_t count = 0;
  const TControlText* texts = CPrinterConfigDlg::Texts(count);
  ApplyControlTexts(*this, m_dialog.GetLanguage(), texts, count);
  m_dialog.OnInitDialog();
  ToControls();
  ShowStates();
  for (wxTextCtrl* edit : {m_name, m_localName}) edit->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnChange(); });
  m_driver->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnChange(); });
  m_direct->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnChange(); });
  m_netUsb->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnChange(); });
  m_port->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnPortChange(); });
  Bind(wxEVT_BUTTON, &CPrinterConfigWindow::OnOK, this, wxID_OK);
}

wxTextCtrl* CPrinterConfigWindow::AddEdit(int labelId, int editId, int top) {
  new wxStaticText(this, labelId, "", ConvertDialogToPixels(wxPoint(7, top + 2)),
                   ConvertDialogToPixels(wxSize(kLabelWidth, 8)));
  return new wxTextCtrl(this, editId, "", ConvertDialogToPixels(wxPoint(kFieldLeft, top)),
                        ConvertDialogToPixels(wxSize(kFieldWidth, 12)));
}

void CPrinterConfigWindow::FromControls() {
  m_dialog.m_printerName = FromWx(m_name->GetValue());
  m_dialog.m_localPrinterName = FromWx(m_localName->GetValue());
  m_dialog.m_comment = FromWx(m_comment->GetValue());
  m_dialog.m_location = FromWx(m_location->GetValue());
  m_dialog.m_directPrinting = m_direct->GetValue();
  m_dialog.m_directNetUSB = m_netUsb->GetValue();
  m_dialog.m_portBox.Select(m_port->GetSelection());
  m_dialog.m_driverBox.Select(m_driver->GetSelection());
}

void CPrinterConfigWindow::ToControls() {
  m_name->ChangeValue(WxText(m_dialog.m_printerName));
  m_localName->ChangeValue(WxText(m_dialog.m_localPrinterName));
  m_comment->ChangeValue(WxText(m_dialog.m_comment));
  m_location->ChangeValue(WxText(m_dialog.m_location));
  m_direct->SetValue(m_dialog.m_directPrinting != FALSE);
  m_netUsb->SetValue(m_dialog.m_directNetUSB != FALSE);
  m_dialog.m_portBox.ShowIn(*m_port);
  m_dialog.m_driverBox.ShowIn(*m_driver);
}

void CPrinterConfigWindow::ShowStates() {
  const TPrinterControls& states = m_dialog.GetControls();
  wxWindow* localLabel = FindWindow(IDC_PRINTER_LOCAL_LABEL);
  localLabel->SetLabel(WxText(ControlText(m_dialog.GetLanguage(), {IDC_PRINTER_LOCAL_LABEL, states.localLabel, TRUE})));
  localLabel->Enable(states.localName != FALSE);
  m_localName->Enable(states.localName != FALSE);
  m_direct->Enable(states.direct != FALSE);
  m_netUsb->Enable(states.netUsb != FALSE);
  FindWindow(wxID_OK)->Enable(states.ok != FALSE);
}

void CPrinterConfigWindow::OnChange() {
  FromControls();
  m_dialog.UpdateControls();
  ShowStates();
}

void CPrinterConfigWindow::OnPortChange() {
  FromControls();
  m_dialog.OnPortSelChange();
  m_direct->SetValue(m_dialog.m_directPrinting != FALSE);
  ShowStates();
}

void CPrinterConfigWindow::OnOK(wxCommandEvent& event) {
  FromControls();
  if (m_dialog.OnOK()) event.Skip();
}

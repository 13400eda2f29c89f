/*
 * Lays out the controls of the printer configuration and carries their values to and from the
 * CPrinterConfigDlg, which keeps the fields and decides the states. The constructor creates the
 * controls, lets the object read its data, shows that data and binds the events last. From then on
 * a handled change copies the controls into the object, has it work out the states again and shows
 * them. OK copies once more and closes the window only if the object accepts the input.
 */
#include "console/ui/PrinterConfigWindow.h"

#include <wx/stattext.h>

#include "console/ui/ComboBoxPortName.h"
#include "console/ui/ComboBoxPrinterDrivers.h"
#include "console/ui/DialogSizers.h"
#include "console/ui/PrinterConfigDlg.h"

namespace {

// The fields show this many characters of a port's entry before they are cut.
constexpr int kFieldChars = 44;

}  // namespace

// The object is held by reference and has to outlive the window.
CPrinterConfigWindow::CPrinterConfigWindow(wxWindow* parent, CPrinterConfigDlg& dialog)
    : wxDialog(parent, IDD_PRINTER_CONFIG, "<<printer>>"), m_dialog(dialog) {
  // Labels and fields in two columns, each label as wide as its text in the dialog's language.
  m_fields = new wxFlexGridSizer(2, kDialogMargin, kDialogMargin);
  m_fields->AddGrowableCol(1);
  m_name = AddEdit(IDC_PRINTER_NAME_LABEL, IDC_PRINTER_NAME);
  m_port = new CComboBoxPortName(this, IDC_PRINTER_PORT);
  AddField(IDC_PRINTER_PORT_LABEL, m_port);
  m_direct = new wxCheckBox(this, IDC_PRINTER_DIRECT, "");
  // Without a label of its own, the check box still lines up with the fields in the second column.
  AddField(0, m_direct);
  m_netUsb = new wxCheckBox(this, IDC_PRINTER_NET_USB, "");
  AddField(0, m_netUsb);
  m_localName = AddEdit(IDC_PRINTER_LOCAL_LABEL, IDC_PRINTER_LOCAL_NAME);
  m_driver = new CComboBoxPrinterDrivers(this, IDC_PRINTER_DRIVER);
  AddField(IDC_PRINTER_DRIVER_LABEL, m_driver);
  m_comment = AddEdit(IDC_PRINTER_COMMENT_LABEL, IDC_PRINTER_COMMENT);
  m_location = AddEdit(IDC_PRINTER_LOCATION_LABEL, IDC_PRINTER_LOCATION);
  m_name->SetMinSize(wxSize(kFieldChars * GetCharWidth(), -1));
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_fields, 1, wxEXPAND | wxALL, kDialogMargin);
  sizer->Add(NewOkCancelRow(*this), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, kDialogMargin);
  SetTitle(WxText(m_dialog.GetCaption()));
  size_t count = 0;
  const TControlText* texts = CPrinterConfigDlg::Texts(count);
  // The texts are matched to the controls by id, so the controls have to exist by now.
  ApplyControlTexts(*this, m_dialog.GetLanguage(), texts, count);
  // Fills the fields and the models of both boxes, which ToControls copies next, and leaves the
  // states that ShowStates reads.
  m_dialog.OnInitDialog();
  ToControls();
  ShowStates();
  // Sized once the language's texts are in.
  SetSizerAndFit(sizer);
  // Comment and location have no handler: their text is picked up by the next FromControls, at the
  // latest on OK.
  for (wxTextCtrl* edit : {m_name, m_localName}) edit->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnChange(); });
  m_driver->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnChange(); });
  m_direct->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnChange(); });
  m_netUsb->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnChange(); });
  m_port->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnPortChange(); });
  Bind(wxEVT_BUTTON, &CPrinterConfigWindow::OnOK, this, wxID_OK);
}

void CPrinterConfigWindow::AddField(int labelId, wxWindow* field) {
  if (labelId) {
    m_fields->Add(new wxStaticText(this, labelId, ""), 0, wxALIGN_CENTER_VERTICAL);
  } else {
    // The grid fills cell by cell, so a row without a label needs this empty cell; otherwise the
    // field would land in the label column and shift every row after it.
    m_fields->AddSpacer(0);
  }
  m_fields->Add(field, 0, wxEXPAND);
}

wxTextCtrl* CPrinterConfigWindow::AddEdit(int labelId, int editId) {
  auto* edit = new wxTextCtrl(this, editId, "");
  AddField(labelId, edit);
  return edit;
}

void CPrinterConfigWindow::FromControls() {
  m_dialog.m_printerName = FromWx(m_name->GetValue());
  m_dialog.m_localPrinterName = FromWx(m_localName->GetValue());
  m_dialog.m_comment = FromWx(m_comment->GetValue());
  m_dialog.m_location = FromWx(m_location->GetValue());
  m_dialog.m_directPrinting = m_direct->GetValue();
  m_dialog.m_directNetUSB = m_netUsb->GetValue();
  // The boxes hand over only an index, so their entries must stay in the order of the models; with
  // nothing chosen it is wxNOT_FOUND (-1).
  m_dialog.m_portBox.Select(m_port->GetSelection());
  m_dialog.m_driverBox.Select(m_driver->GetSelection());
}

void CPrinterConfigWindow::ToControls() {
  // ChangeValue, unlike SetValue, sends no wxEVT_TEXT, so filling the edits does not look like
  // typing.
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
  // This label's message is part of the states (108 unless the object picks another), so it is set
  // on every pass and not just once with the other texts.
  localLabel->SetLabel(WxText(ControlText(m_dialog.GetLanguage(), {IDC_PRINTER_LOCAL_LABEL, states.localLabel, TRUE})));
  localLabel->Enable(states.localName != FALSE);
  m_localName->Enable(states.localName != FALSE);
  m_direct->Enable(states.direct != FALSE);
  m_netUsb->Enable(states.netUsb != FALSE);
  FindWindow(wxID_OK)->Enable(states.ok != FALSE);
}

void CPrinterConfigWindow::OnChange() {
  // The values go over first, as the states would otherwise be worked out from the fields before
  // the change.
  FromControls();
  m_dialog.UpdateControls();
  ShowStates();
}

void CPrinterConfigWindow::OnPortChange() {
  FromControls();
  m_dialog.OnPortSelChange();
  // The object may have changed the direct-printing flag itself; unless it is shown here, the next
  // FromControls would overwrite it with the old tick.
  m_direct->SetValue(m_dialog.m_directPrinting != FALSE);
  ShowStates();
}

void CPrinterConfigWindow::OnOK(wxCommandEvent& event) {
  FromControls();
  // Skip passes the event on to wxDialog's own OK handling, which ends the dialog; without it the
  // window stays open with its entries.
  if (m_dialog.OnOK()) event.Skip();
}

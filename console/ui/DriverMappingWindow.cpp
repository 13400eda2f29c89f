/*
 * Lays out two labelled edits and keeps them in step with the dialog object. The names go from the
 * object into the edits at construction; afterwards each text change copies both back, and the
 * object's answer enables or disables OK.
 */
#include "console/ui/DriverMappingWindow.h"

#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "console/ui/DialogSizers.h"
#include "console/ui/DriverMappingDlg.h"

namespace {

// The edits show this many characters of a driver's name.
constexpr int kEditChars = 48;

}  // namespace

CDriverMappingWindow::CDriverMappingWindow(wxWindow* parent, CDriverMappingDlg& dialog)
    : wxDialog(parent, IDD_DRIVER_MAPPING, "<<driver mapping>>"), m_dialog(dialog) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  m_workstation =
      AddEdit(*sizer, IDC_MAPPING_WORKSTATION_LABEL, IDC_MAPPING_WORKSTATION, dialog.GetWorkstationDriver());
  m_server = AddEdit(*sizer, IDC_MAPPING_SERVER_LABEL, IDC_MAPPING_SERVER, dialog.GetServerDriver());
  // The minimum width is set on one edit only; wxEXPAND stretches the other to the same column
  // width.
  m_workstation->SetMinSize(wxSize(kEditChars * GetCharWidth(), -1));
  sizer->Add(NewOkCancelRow(*this), 0, wxEXPAND | wxALL, kDialogMargin);
  // Evaluates the OK state that IsOkEnabled returns below, where the button takes it over.
  m_dialog.OnInitDialog();
  SetTitle(WxText(m_dialog.GetCaption()));
  size_t count = 0;
  const TControlText* texts = CDriverMappingDlg::Texts(count);
  // Finds the controls by id and skips absent ones, so the labels and buttons must already exist.
  ApplyControlTexts(*this, m_dialog.GetLanguage(), texts, count);
  FindWindow(wxID_OK)->Enable(m_dialog.IsOkEnabled() != FALSE);
  // Sized once the language's texts are in.
  SetSizerAndFit(sizer);
  // OnEditChange reads both edits, so it is bound once both exist.
  m_workstation->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnEditChange(); });
  m_server->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnEditChange(); });
}

wxTextCtrl* CDriverMappingWindow::AddEdit(wxSizer& sizer, int labelId, int editId, const CString& value) {
  sizer.Add(new wxStaticText(this, labelId, ""), 0, wxLEFT | wxRIGHT | wxTOP, kDialogMargin);
  auto* edit = new wxTextCtrl(this, editId, WxText(value));
  sizer.Add(edit, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, kDialogMargin);
  return edit;
}

void CDriverMappingWindow::OnEditChange() {
  m_dialog.SetWorkstationDriver(FromWx(m_workstation->GetValue()));
  m_dialog.SetServerDriver(FromWx(m_server->GetValue()));
  FindWindow(wxID_OK)->Enable(m_dialog.UpdateOkButton() != FALSE);
}

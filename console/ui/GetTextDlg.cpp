/*
 * Asks for one line of text. The constructor builds the controls, DoModal loads the caller's texts
 * into them, and from then on m_value follows each change of the edit. It may therefore differ
 * after a cancel too, and counts only after wxID_OK.
 */
#include "console/ui/GetTextDlg.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "console/ui/ConsoleText.h"

CGetTextDlg::CGetTextDlg(wxWindow* parent) : CDialog(parent, IDD_GET_TEXT, "") {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  m_labelText = new wxStaticText(this, IDC_GET_TEXT_LABEL, "");
  m_valueEdit = new wxTextCtrl(this, IDC_GET_TEXT_VALUE, "", wxDefaultPosition, wxSize(280, -1));
  sizer->Add(m_labelText, 0, wxLEFT | wxRIGHT | wxTOP, 10);
  sizer->Add(m_valueEdit, 0, wxEXPAND | wxALL, 10);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  m_ok = new wxButton(this, wxID_OK, "&OK");
  buttons->Add(m_ok, 0, wxRIGHT, 6);
  buttons->Add(new wxButton(this, wxID_CANCEL, "&Cancel"));
  sizer->Add(buttons, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 10);
  SetSizerAndFit(sizer);
  m_ok->SetDefault();
  Bind(wxEVT_TEXT, &CGetTextDlg::OnChangeValue, this, IDC_GET_TEXT_VALUE);
  Bind(wxEVT_BUTTON, &CGetTextDlg::OnOK, this, wxID_OK);
}

int CGetTextDlg::DoModal() {
  OnInitDialog();
  return ShowModal();
}

void CGetTextDlg::OnInitDialog() {
  SetTitle(WxText(m_caption));
  m_labelText->SetLabel(WxText(m_label));
  m_valueEdit->ChangeValue(WxText(m_value));
  // ChangeValue sent no event, so the button's first state is set here.
  m_ok->Enable(!m_value.IsEmpty());
  // The constructor fitted the dialog to an empty label, so it is fitted again to the real one.
  Fit();
}

void CGetTextDlg::OnChangeValue(wxCommandEvent&) {
  m_value = FromWx(m_valueEdit->GetValue());
  m_ok->Enable(!m_value.IsEmpty());
}

void CGetTextDlg::OnOK(wxCommandEvent& event) {
  m_value = FromWx(m_valueEdit->GetValue());
  // Passes the click on to the dialog's own handling, which ends the modal loop.
  event.Skip();
}

/*
 * Runs an edit dialog from a table of rows. A derived class calls AddField for each row, then
 * FinishLayout, and DoModal comes last. Each row keeps its edit and a pointer to the bound text,
 * and the later steps loop over these rows to set labels, move values and judge OK.
 */
#include "console/ui/FieldsDlg.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "console/ui/ConsoleText.h"

namespace {

constexpr int kMsgOk = 4;
constexpr int kMsgCancel = 5;

}  // namespace

CFieldsDlg::CFieldsDlg(wxWindow* parent, int id, const char* caption, WORD language, int titleMessage)
    : CDialog(parent, id, caption), m_language(language), m_titleMessage(titleMessage) {
  m_grid = new wxFlexGridSizer(2, 6, 8);
  // Column 1 holds the edits, which thus take the spare width.
  m_grid->AddGrowableCol(1);
  m_ok = new wxButton(this, wxID_OK, "OK");
  m_ok->SetDefault();
  Bind(wxEVT_BUTTON, &CFieldsDlg::OnOK, this, wxID_OK);
}

// Keeps the address of value, so that text must stay in place for as long as the dialog uses it.
void CFieldsDlg::AddField(int labelId, const char* defaultLabel, int message, BOOL colon, int editId,
                          CString& value, BOOL required) {
  auto* edit = new wxTextCtrl(this, editId, "", wxDefaultPosition, wxSize(260, -1));
  m_grid->Add(new wxStaticText(this, labelId, defaultLabel), 0, wxALIGN_CENTER_VERTICAL);
  m_grid->Add(edit, 1, wxEXPAND);
  m_fields.push_back({labelId, message, colon, edit, &value, required});
  Bind(wxEVT_TEXT, &CFieldsDlg::OnChange, this, editId);
}

// Needed before DoModal: OnInitDialog uses the Cancel button and the sizer that are created here.
void CFieldsDlg::FinishLayout() {
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(m_ok, 0, wxRIGHT, 6);
  buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"));
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_grid, 1, wxEXPAND | wxALL, 10);
  sizer->Add(buttons, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 10);
  SetSizer(sizer);
}

int CFieldsDlg::DoModal() {
  OnInitDialog();
  return ShowModal();
}

void CFieldsDlg::OnInitDialog() {
  SetTitle(ConsoleText(m_language, m_titleMessage));
  m_ok->SetLabel(ConsoleText(m_language, kMsgOk));
  FindWindow(wxID_CANCEL)->SetLabel(ConsoleText(m_language, kMsgCancel));
  for (const TField& field : m_fields) {
    FindWindow(field.labelId)->SetLabel(ConsoleText(m_language, field.message, field.colon));
  }
  DoDataExchange(false);
  DoDataExchange(true);
  UpdateOk();
  GetSizer()->SetSizeHints(this);
}

void CFieldsDlg::DoDataExchange(bool save) {
  for (const TField& field : m_fields) {
    if (save) {
      *field.value = FromWx(field.edit->GetValue());
    } else {
      // ChangeValue sends no text event. With SetValue, the first row would trigger OnChange,
      // which would copy the still unfilled edits over the members of the later rows.
      field.edit->ChangeValue(WxText(*field.value));
    }
  }
}

// Judges the members, not the edits, so a saving DoDataExchange has to come first. Spaces count as
// content.
void CFieldsDlg::UpdateOk() {
  BOOL complete = TRUE;
  for (const TField& field : m_fields) {
    if (field.required && field.value->IsEmpty()) complete = FALSE;
  }
  m_ok->Enable(complete);
}

void CFieldsDlg::OnChange(wxCommandEvent&) {
  DoDataExchange(true);
  UpdateOk();
}

void CFieldsDlg::OnOK(wxCommandEvent& event) {
  DoDataExchange(true);
  event.Skip();
}

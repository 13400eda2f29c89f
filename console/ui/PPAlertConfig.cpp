/*
 * Moves the alert settings between the sheet's "AlertConfig" section, m_values and the controls.
 * Load fills m_values from the section and the controls from m_values; UpdateControls goes the
 * other way at each edit or check click. OnApply reads the controls once more and saves m_values
 * into m_section before the base class applies. The test mail uses the same m_values, so it is
 * sent with what the page shows, applied or not.
 */
#include "console/ui/PPAlertConfig.h"

#include "console/config/ConsoleMessages.h"
#include "console/ui/ListCtrlAlertsType.h"
#include "console/ui/PSTrovanelAdm.h"
#include "console/ui/PageControls.h"
#include "console/ui/WindowHelpers.h"

TROVANEL_SHEET_PAGE(CPPAlertConfig)

BOOL CPPAlertConfig::OnInitDialog() {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  wxStaticBoxSizer* smtp = AddGroup(this, sizer, 1183);
  wxBoxSizer* row = AddRow(smtp);
  AddLabel(this, row, 1186);
  m_server = AddEdit(this, row, IDC_ALERT_SMTP_SERVER);
  m_test = new wxButton(this, IDC_ALERT_TEST, wxEmptyString);
  row->Add(m_test, 0, wxALIGN_CENTER_VERTICAL);
  row = AddRow(smtp);
  AddLabel(this, row, 1185);
  m_from = AddEdit(this, row, IDC_ALERT_FROM);
  row = AddRow(smtp);
  AddLabel(this, row, 1187);
  m_recipients = AddEdit(this, row, IDC_ALERT_RECIPIENTS);
  AddLabel(this, AddRow(sizer), 1189);
  m_types = new CListCtrlAlertsType(this, IDC_ALERT_TYPES, wxDefaultPosition, wxSize(320, 140));
  sizer->Add(m_types, 1, wxEXPAND | wxALL, 4);
  SetSizer(sizer);
  // Stands between the creation of the controls, which it writes to, and the Bind calls, so that
  // filling the controls cannot run the handlers below.
  Load();
  for (wxTextCtrl* edit : {m_server, m_from, m_recipients}) {
    edit->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { UpdateControls(); });
  }
  m_types->Bind(wxEVT_LISTCTRLEX_CHECKBOX_CLICKED, [this](wxCommandEvent&) { UpdateControls(); });
  m_test->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnTest(); });
  // Filling the controls is no change.
  SetModified(FALSE);
  PostSheetUnchanged(*this);
  return TRUE;
}

void CPPAlertConfig::Load() {
  GetSheet()->GetSection("AlertConfig", m_section);
  m_values.InitColumns(GetSheet()->GetLanguage());
  m_values.Load(m_section);
  m_types->ShowCells(m_values.m_types);
  SetEditText(*m_server, m_values.m_server);
  SetEditText(*m_from, m_values.m_from);
  SetEditText(*m_recipients, m_values.m_recipients);
  // Besides setting the test button, this marks the page modified, which is why OnInitDialog
  // clears the mark after Load.
  UpdateControls();
}

// Copies every control, not just the one that changed, so m_values is complete whenever CanTest,
// Save or SendTestMail works from it.
void CPPAlertConfig::UpdateControls() {
  m_values.m_server = FromWx(m_server->GetValue());
  m_values.m_from = FromWx(m_from->GetValue());
  m_values.m_recipients = FromWx(m_recipients->GetValue());
  m_values.m_types = m_types->Cells();
  m_test->Enable(m_values.CanTest());
  SetModified(TRUE);
}

BOOL CPPAlertConfig::OnApply() {
  UpdateControls();
  m_values.Save(m_section);
  return CPropertyPage::OnApply();
}

void CPPAlertConfig::OnRelocalize() {
  // The message numbers run against the columns: column 0 takes 250 and column 1 takes 249.
  m_types->SetColumnTitle(0, CConsoleMessages::GetConsoleMessageText(GetSheet()->GetLanguage(), 0, 250));
  m_types->SetColumnTitle(1, CConsoleMessages::GetConsoleMessageText(GetSheet()->GetLanguage(), 0, 249));
}

void CPPAlertConfig::OnTest() {
  UpdateControls();
  WORD language = GetSheet()->GetLanguage();
  // Any answer other than Yes ends here, before a mail is sent.
  if (ConsoleMessageBox(this, m_values.GetTestQuestion(language), wxYES_NO | wxICON_QUESTION, language, 2) != wxID_YES) {
    return;
  }
  CString result;
  if (m_values.SendTestMail(language, result)) {
    ConsoleMessageBox(this, result, wxOK, language);
  } else {
    ConsoleMessageBox(this, result, wxOK | wxICON_ERROR, language, 1);
  }
}

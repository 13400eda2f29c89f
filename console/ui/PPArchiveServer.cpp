/*
 * Edits the archive database's connection and the archive folder. OnInitDialog loads the section
 * into m_values, shows it and then binds a single handler to all four inputs; ReadControls carries
 * them back before a change is marked, a test is run or the page is applied. OnTest therefore
 * tries the values on display without saving them.
 */
#include "console/ui/PPArchiveServer.h"

#include <wx/combobox.h>
#include <wx/stattext.h>

#include "console/ui/PSTrovanelAdm.h"
#include "console/ui/PageControls.h"
#include "console/ui/WindowHelpers.h"

TROVANEL_SHEET_PAGE(CPPArchiveServer)

BOOL CPPArchiveServer::OnInitDialog() {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  wxStaticBoxSizer* dbms = AddGroup(this, sizer, 1149);
  wxBoxSizer* row = AddRow(dbms);
  AddLabel(this, row, 1150);
  // wxCB_SORT lets the control order its entries, so a position in the box need not match an index
  // in m_dataSources. The page works with the entry's text only.
  m_dataSource = new wxComboBox(this, IDC_ARCHIVE_DSN, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                                wxCB_DROPDOWN | wxCB_SORT);
  row->Add(m_dataSource, 1, wxALIGN_CENTER_VERTICAL);
  row = AddRow(dbms);
  AddLabel(this, row, 1151);
  m_user = AddEdit(this, row, IDC_ARCHIVE_USER);
  row = AddRow(dbms);
  AddLabel(this, row, 1153);
  m_password = AddEdit(this, row, IDC_ARCHIVE_PASSWORD, wxTE_PASSWORD);
  auto* test = new wxButton(this, IDC_ARCHIVE_TEST_DB, wxEmptyString);
  dbms->Add(test, 0, wxALL, 2);
  // Loaded halfway through building the page, because m_connectionError decides whether the group
  // gets an error text, and that text has to be added before the controls that follow the group.
  GetSheet()->GetSection("ArchiveServer", m_section);
  m_values.Load(m_section);
  if (!m_values.m_connectionError.IsEmpty()) AddConnectionError(dbms);
  AddLabel(this, AddRow(sizer), 1156);
  m_archiveDir = AddEdit(this, AddRow(sizer), IDC_ARCHIVE_DIR);
  SetSizer(sizer);

  for (int i = 0; i < m_values.m_dataSources.GetSize(); ++i) {
    m_dataSource->Append(ToWx(m_values.m_dataSources[i].name));
  }
  // ChangeValue raises no text event, and as the box is editable it can show a stored name that is
  // not among the listed sources.
  m_dataSource->ChangeValue(ToWx(m_values.m_dataSource));
  SetEditText(*m_user, m_values.m_user);
  SetEditText(*m_password, m_values.m_password);
  SetEditText(*m_archiveDir, m_values.m_archiveDir);

  auto changed = [this](wxCommandEvent&) {
    ReadControls();
    SetModified(TRUE);
  };
  for (wxTextCtrl* edit : {m_user, m_password, m_archiveDir}) edit->Bind(wxEVT_TEXT, changed);
  m_dataSource->Bind(wxEVT_TEXT, changed);
  // Both events are needed: wxEVT_TEXT for typing, wxEVT_COMBOBOX for a pick from the list.
  m_dataSource->Bind(wxEVT_COMBOBOX, changed);
  test->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnTest(); });
  SetModified(FALSE);
  PostSheetUnchanged(*this);
  return TRUE;
}

void CPPArchiveServer::AddConnectionError(wxSizer* group) {
  auto* error = new wxStaticText(this, IDC_ARCHIVE_DB_ERROR, ToWx(m_values.m_connectionError));
  error->SetForegroundColour(*wxRED);
  // Breaks a long reason into lines so that it does not stretch the page. FromDIP scales the width
  // with the display: where pixels are physical, 360 becomes 540 at 150%.
  error->Wrap(FromDIP(360));
  group->Add(error, 0, wxALL, 2);
}

void CPPArchiveServer::ReadControls() {
  m_values.m_dataSource = FromWx(m_dataSource->GetValue());
  m_values.m_user = FromWx(m_user->GetValue());
  m_values.m_password = FromWx(m_password->GetValue());
  m_values.m_archiveDir = FromWx(m_archiveDir->GetValue());
}

BOOL CPPArchiveServer::OnApply() {
  ReadControls();
  m_values.Save(m_section);
  return CPropertyPage::OnApply();
}

void CPPArchiveServer::OnTest() {
  ReadControls();
  CString result;
  BOOL connected = m_values.TestDatabase(result);
  ConsoleMessageBox(this, result, wxOK | (connected ? wxICON_INFORMATION : wxICON_ERROR), GetSheet()->GetLanguage());
}

/*
 * Edits the archive server's host name and tests it. OnInitDialog reads the section once into
 * m_section and m_values; each edit copies the typed text into m_values, and OnApply saves it into
 * m_section before the base class applies. OnTest works with the typed text and saves nothing.
 */
#include "console/ui/PPArchiveClient.h"

#include "console/ui/PSTrovanelAdm.h"
#include "console/ui/PageControls.h"
#include "console/ui/WindowHelpers.h"

TROVANEL_SHEET_PAGE(CPPArchiveClient)

BOOL CPPArchiveClient::OnInitDialog() {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  wxStaticBoxSizer* server = AddGroup(this, sizer, 1159);
  AddLabel(this, AddRow(server), 1162);
  wxBoxSizer* row = AddRow(server);
  m_host = AddEdit(this, row, IDC_ARCHIVE_SERVER_HOST);
  auto* test = new wxButton(this, IDC_ARCHIVE_TEST_SERVER, wxEmptyString);
  row->Add(test, 0, wxALIGN_CENTER_VERTICAL);
  SetSizer(sizer);
  GetSheet()->GetSection("ArchiveClient", m_section);
  m_values.Load(m_section);
  SetEditText(*m_host, m_values.m_serverHost);
  // Bound after the field is filled, so showing the stored host cannot run this handler.
  m_host->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
    m_values.m_serverHost = FromWx(m_host->GetValue());
    SetModified(TRUE);
  });
  test->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnTest(); });
  SetModified(FALSE);
  PostSheetUnchanged(*this);
  return TRUE;
}

BOOL CPPArchiveClient::OnApply() {
  m_values.m_serverHost = FromWx(m_host->GetValue());
  m_values.Save(m_section);
  return CPropertyPage::OnApply();
}

void CPPArchiveClient::OnTest() {
  m_values.m_serverHost = FromWx(m_host->GetValue());
  CString result;
  BOOL answered = m_values.TestServer(result);
  // The result text is shown for both outcomes; answered only chooses the icon.
  ConsoleMessageBox(this, result, wxOK | (answered ? wxICON_INFORMATION : wxICON_ERROR), GetSheet()->GetLanguage());
}

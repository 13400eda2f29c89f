/*
 * Lists sessions and fetches the client log of the selected one. The list control's own cell table
 * is the shared state: Fill has CClientAdmSessions write the rows into it, UpdateControls counts
 * its selected rows to enable the buttons, and OnClientLog hands it to FetchClientLog. The columns
 * must be shown before the first Fill, and the refresh button runs Fill again.
 */
#include "console/ui/PPClientAdm.h"

#include "console/config/ConsoleMessages.h"
#include "console/ui/DisplayDlg.h"
#include "console/ui/ListCtrlCLients.h"
#include "console/ui/PSTrovanelAdm.h"
#include "console/ui/PageControls.h"
#include "console/ui/WindowHelpers.h"

TROVANEL_SHEET_PAGE(CPPClientAdm)

BOOL CPPClientAdm::OnInitDialog() {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  wxStaticBoxSizer* clients = AddGroup(this, sizer, 1145);
  m_list = new CListCtrlCLients(this, IDC_CLIENTS_LIST, wxDefaultPosition, wxSize(420, 200));
  clients->Add(m_list, 1, wxEXPAND | wxALL, 2);
  wxBoxSizer* row = AddRow(clients);
  m_shadow = new wxButton(this, IDC_CLIENTS_SHADOW, wxEmptyString);
  m_log = new wxButton(this, IDC_CLIENTS_LOG, wxEmptyString);
  auto* refresh = new wxButton(this, IDC_CLIENTS_REFRESH, wxEmptyString);
  for (wxButton* button : {m_shadow, m_log, refresh}) row->Add(button, 0, wxRIGHT, 4);
  m_shadow->Hide();
  SetSizer(sizer);
  CListCells columns;
  CClientAdmSessions::InitColumns(columns, GetSheet()->GetLanguage());
  m_list->ShowCells(columns);
  Fill();
  m_list->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& event) {
    event.Skip();
    // Skip lets the list's normal handling of the event go on, and CallAfter puts the count behind
    // it, so UpdateControls sees the finished selection. The deselect handler below does the same.
    CallAfter([this] { UpdateControls(); });
  });
  m_list->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent& event) {
    event.Skip();
    CallAfter([this] { UpdateControls(); });
  });
  m_log->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClientLog(); });
  refresh->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Fill(); });
  return TRUE;
}

void CPPClientAdm::Fill() {
  CClientAdmSessions::Fill(m_list->Cells());
  // The rows were written straight into the cell table, so the control has to be redrawn, and the
  // buttons counted anew since the selection may have gone with the old rows.
  m_list->Refresh();
  UpdateControls();
}

void CPPClientAdm::UpdateControls() {
  int selected = 0;
  // Adds up the results of IsItemSelected, relying on 1 for a selected row. Two selected rows give
  // 2, and the buttons are disabled just as with 0.
  for (int row = 0; row < m_list->Cells().GetItemCount(); ++row) selected += m_list->Cells().IsItemSelected(row);
  m_log->Enable(selected == 1);
  m_shadow->Enable(selected == 1);
}

void CPPClientAdm::OnRelocalize() {
  // The bound must not exceed the number of entries in kColumnTitles, which is indexed by column.
  for (int column = 0; column < 5; ++column) {
    m_list->SetColumnTitle(column, CConsoleMessages::GetConsoleMessageText(GetSheet()->GetLanguage(), 0,
                                                                           CClientAdmSessions::kColumnTitles[column]));
  }
}

void CPPClientAdm::OnClientLog() {
  // Created before the fetch because its title and text receive the log; it is shown only when the
  // fetch succeeds.
  CDisplayDlg display(this);
  CString error;
  if (!m_sessions.FetchClientLog(m_list->Cells(), display.m_title, display.m_text, error)) {
    ConsoleMessageBox(this, error, wxOK | wxICON_ERROR, GetSheet()->GetLanguage(), 1);
    return;
  }
  display.ShowModal();
}

/*
 * Edits the print servers, options and driver mappings of the user program. Load brings the
 * section into m_values and from there into the controls; Save goes the other way, into the same
 * m_section. In between the controls hold the current state: the handlers change a list or a field
 * and then call UpdateControls, which rereads them all into m_values and enables controls by the
 * states m_values gives. OnInitDialog creates the controls and the list columns before it calls
 * Reload.
 */
#include "console/ui/PPUsrTrovanelSServers.h"

#include "console/config/ConsoleMessages.h"
#include "console/ui/AutoCreatedPrinterNameFormatDlg.h"
#include "console/ui/DriverMappingDlg.h"
#include "console/ui/ListCtrlDriverMappings.h"
#include "console/ui/ListCtrlTrovanelServers.h"
#include "console/ui/PSTrovanelAdm.h"
#include "console/ui/PageControls.h"
#include "console/ui/TestServerConnection.h"
#include "console/ui/TrovanelSConfigDlg.h"
#include "console/ui/WindowHelpers.h"

TROVANEL_SHEET_PAGE(CPPUsrTrovanelSServers)

namespace {

enum {
  kGroup = 1095, kNameFormatLabel = 1256, kBackupDirLabel = 1216, kFiltersLabel = 1205, kFiltersHelp = 1207,
  kMappingsLabel = 1212,
};
constexpr int kMsgRemoveServer = 52;
constexpr int kMsgRemoveMapping = 303;

}  // namespace

BOOL CPPUsrTrovanelSServers::OnInitDialog() {
  CreateControls();
  WORD language = GetSheet()->GetLanguage();
  m_servers->InitColumns(language);
  m_mappings->InitColumns(language);
  Reload();
  return TRUE;
}

void CPPUsrTrovanelSServers::CreateControls() {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  wxStaticBoxSizer* group = AddGroup(this, sizer, kGroup);
  m_servers = new CListCtrlTrovanelServers(this, IDC_TROVANEL_SERVERS_LIST, wxDefaultPosition, wxSize(460, 110));
  group->Add(m_servers, 1, wxEXPAND | wxALL, 2);
  wxBoxSizer* row = AddRow(group);
  // The buttons are created without texts and without pointers kept; their handlers are bound on
  // the page by id further down.
  for (int id : {IDC_USR_ADD_SERVER, IDC_USR_REMOVE_SERVER, IDC_USR_EDIT_SERVER, IDC_USR_TEST_SERVER}) {
    row->Add(new wxButton(this, id, wxEmptyString), 0, wxRIGHT, 4);
  }
  // Two columns filled row by row: the eleven boxes take six rows, the last with one box.
  auto* checks = new wxFlexGridSizer(2);
  for (int id : {IDC_USR_AUTO_CREATE, IDC_USR_DIRECT_PRINTING, IDC_USR_NO_AUTO_CREATION_FOR_ADMINS,
                 IDC_USR_DEFAULT_CLIENT_PRINTER, IDC_USR_DEFAULT_CLIENT_PRINTER_ONLY, IDC_USR_GET_ALL_PRINTERS,
                 IDC_USR_ASK_DEFAULT_PRINTER, IDC_USR_ASK_SITE, IDC_USR_ALERT_FINAL_USERS, IDC_USR_WAITING_MESSAGE,
                 IDC_USR_SAVE_PARAMETERS}) {
    // Keyed by control id, so that Load and ReadControls walk the map and a box added to the list
    // above needs no line of its own in either.
    m_checks[id] = AddCheck(this, checks, id);
    m_checks[id]->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdateControls(TRUE); });
  }
  group->Add(checks, 0, wxEXPAND);
  row = AddRow(group);
  AddLabel(this, row, kNameFormatLabel);
  // Read-only: the format changes through its dialog alone, and OnNameFormat calls UpdateControls
  // itself, so no text event is bound for this field below.
  m_nameFormat = AddEdit(this, row, IDC_USR_NAME_FORMAT, wxTE_READONLY);
  AddBrowseButton(this, row, IDC_USR_NAME_FORMAT_BUTTON)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    OnNameFormat();
  });
  row = AddRow(group);
  AddLabel(this, row, kBackupDirLabel);
  m_backupDir = AddEdit(this, row, IDC_USR_BACKUP_DIR);
  row = AddRow(group);
  AddLabel(this, row, kFiltersLabel);
  m_filters = AddEdit(this, row, IDC_USR_FILTERS);
  AddLabel(this, AddRow(group), kFiltersHelp);
  AddLabel(this, AddRow(group), kMappingsLabel);
  m_mappings = new CListCtrlDriverMappings(this, IDC_USR_MAPPINGS_LIST, wxDefaultPosition, wxSize(460, 80));
  group->Add(m_mappings, 1, wxEXPAND | wxALL, 2);
  row = AddRow(group);
  for (int id : {IDC_USR_ADD_MAPPING, IDC_USR_REMOVE_MAPPING, IDC_USR_EDIT_MAPPING}) {
    row->Add(new wxButton(this, id, wxEmptyString), 0, wxRIGHT, 4);
  }
  SetSizer(sizer);

  for (wxTextCtrl* edit : {m_filters, m_backupDir}) {
    edit->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { UpdateControls(TRUE); });
  }
  // Makes the handler for a change of selection. The event is skipped so that the list still
  // handles it, and the update waits until the event is over: moving from one row to another can
  // raise a deselection and a selection, and a count taken between them would be wrong. The flag
  // is captured by value because the handler outlives this call.
  auto selection = [this](BOOL modified) {
    return [this, modified](wxListEvent& event) {
      event.Skip();
      CallAfter([this, modified] { UpdateControls(modified); });
    };
  };
  m_servers->Bind(wxEVT_LIST_ITEM_SELECTED, selection(FALSE));
  m_servers->Bind(wxEVT_LIST_ITEM_DESELECTED, selection(FALSE));
  m_mappings->Bind(wxEVT_LIST_ITEM_SELECTED, selection(TRUE));
  m_mappings->Bind(wxEVT_LIST_ITEM_DESELECTED, selection(TRUE));
  m_mappings->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { OnEditMapping(); });
  m_servers->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { EditServer(m_servers->Cells().GetFirstSelectedItem()); });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EditServer(-1); }, IDC_USR_ADD_SERVER);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    // Without a selection the row is negative, which EditServer would take as a request for a new
    // server.
    if (m_servers->Cells().GetFirstSelectedItem() >= 0) EditServer(m_servers->Cells().GetFirstSelectedItem());
  }, IDC_USR_EDIT_SERVER);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRemoveServers(); }, IDC_USR_REMOVE_SERVER);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnTestServer(); }, IDC_USR_TEST_SERVER);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAddMapping(); }, IDC_USR_ADD_MAPPING);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnEditMapping(); }, IDC_USR_EDIT_MAPPING);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRemoveMapping(); }, IDC_USR_REMOVE_MAPPING);
}

void CPPUsrTrovanelSServers::Load() {
  GetSheet()->GetSection("UsrTrovanelSServers", m_section);
  // m_values.Load works on the cells taken from the list, and ShowCells gives the result back to
  // it, so the three lines have to keep this order.
  m_values.m_servers = m_servers->Cells();
  m_values.Load(m_section);
  m_servers->ShowCells(m_values.m_servers);
  m_mappings->FillFromArray(m_values.m_mappings);
  for (auto& [id, check] : m_checks) check->SetValue(m_values.IsChecked(id) != FALSE);
  SetEditText(*m_filters, m_values.m_filters);
  SetEditText(*m_backupDir, m_values.m_backupDir);
  SetEditText(*m_nameFormat, m_values.m_nameFormat);
  UpdateControls(TRUE);
}

void CPPUsrTrovanelSServers::Save() {
  ReadControls();
  // Written into the section object that Load fetched, so a save relies on an earlier Load.
  m_values.Save(m_section);
  UpdateControls(TRUE);
}

// Rereads the whole page whichever control changed, so callers can use m_values without knowing
// what the user did last.
void CPPUsrTrovanelSServers::ReadControls() {
  m_values.m_servers = m_servers->Cells();
  for (auto& [id, check] : m_checks) m_values.m_checks[id] = check->GetValue();
  m_values.m_filters = FromWx(m_filters->GetValue());
  m_values.m_backupDir = FromWx(m_backupDir->GetValue());
  m_values.m_nameFormat = FromWx(m_nameFormat->GetValue());
  m_mappings->ReadIntoArray(m_values.m_mappings);
}

int CPPUsrTrovanelSServers::SelectedMappings() const {
  int selected = 0;
  // A selected row adds one: with three rows and the first and last selected the result is 2. The
  // count lets the rules tell none, one and several apart.
  for (int row = 0; row < m_mappings->Cells().GetItemCount(); ++row) selected += m_mappings->Cells().IsItemSelected(row);
  return selected;
}

void CPPUsrTrovanelSServers::UpdateControls(BOOL modified) {
  ReadControls();
  // The states are worked out from m_values, which is why ReadControls comes first. An id without
  // a control on the page is passed over.
  for (const auto& [id, enabled] : m_values.GetControlStates(SelectedMappings())) {
    if (wxWindow* control = FindWindow(id)) control->Enable(enabled != FALSE);
  }
  if (modified) SetModified(TRUE);
}

// The sheet relabels controls by id, which does not reach the texts inside the two lists.
void CPPUsrTrovanelSServers::OnRelocalize() {
  m_mappings->Relocalize(GetSheet()->GetLanguage());
  m_servers->RelabelColumns(GetSheet()->GetLanguage());
}

void CPPUsrTrovanelSServers::EditServer(int row) {
  WORD language = GetSheet()->GetLanguage();
  CTrovanelSConfigDlg dialog(this, language);
  CListCtrlTrovanelServers::GetRow(m_servers->Cells(), row, dialog.m_host, dialog.m_label, dialog.m_subnet);
  // The dialog object lives outside the loop, so after a refusal it opens again with the texts the
  // user typed. The row number goes into the check so that an edited row can be told from the
  // others; -1 stands for a new one.
  for (;;) {
    if (dialog.DoModal() != IDOK) return;
    CString refusal =
        CListCtrlTrovanelServers::CheckRow(m_servers->Cells(), row, dialog.m_host, dialog.m_label, dialog.m_subnet);
    if (refusal.IsEmpty()) break;
    ConsoleMessageBox(this, refusal, wxOK | wxICON_ERROR, language, 1);
  }
  if (row < 0) {
    m_servers->AddRow(dialog.m_host, dialog.m_label, dialog.m_subnet);
  } else {
    m_servers->SetRow(row, dialog.m_host, dialog.m_label, dialog.m_subnet);
  }
  UpdateControls(TRUE);
}

void CPPUsrTrovanelSServers::OnRemoveServers() {
  WORD language = GetSheet()->GetLanguage();
  CListCells& cells = m_servers->Cells();
  // Runs from the last row to the first because a deletion moves the later rows up. With rows 1
  // and 2 selected, going upwards would delete row 1, turn row 2 into row 1 and then pass over it.
  for (int row = cells.GetItemCount() - 1; row >= 0; --row) {
    if (!cells.IsItemSelected(row)) continue;
    CString question = CConsoleMessages::Format(language, kMsgRemoveServer, cells.GetCellText(row, 0).GetString());
    // A refusal keeps this row and goes on to the next selected one.
    if (ConsoleMessageBox(this, question, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, language) != wxID_YES) continue;
    cells.DeleteItem(row);
    m_servers->Refresh();
    UpdateControls(TRUE);
  }
}

void CPPUsrTrovanelSServers::OnTestServer() {
  // Brings m_values up to date first, so the test uses the servers as the page shows them, saved
  // or not. The hosts are then tried in turn, with a result box after each.
  ReadControls();
  for (int i = 0; i < m_values.GetTestHosts().GetSize(); ++i) {
    CString result;
    BOOL answered = TestServerConnection(m_values.GetTestHosts()[i], TEST_CONNECTION_SERVICE, result);
    // Captioned in English whatever the sheet's language.
    ConsoleMessageBox(this, result, wxOK | (answered ? wxICON_INFORMATION : wxICON_ERROR), 9);
  }
}

void CPPUsrTrovanelSServers::OnNameFormat() {
  // The dialog then starts from the format now shown, which may not have been saved yet.
  ReadControls();
  CAutoCreatedPrinterNameFormatDlg dialog(this);
  dialog.m_language = GetSheet()->GetLanguage();
  dialog.m_format = m_values.m_nameFormat;
  dialog.m_xenDesktop = CTrovanelCommon::IsXenDesktop();
  if (dialog.DoModal() == wxID_OK) SetEditText(*m_nameFormat, dialog.m_format);
  UpdateControls(TRUE);
}

void CPPUsrTrovanelSServers::OnAddMapping() {
  CDriverMappingDlg dialog(this);
  dialog.SetLanguage(GetSheet()->GetLanguage());
  if (dialog.DoModal() != wxID_OK) return;
  m_mappings->AddEntry(dialog.GetWorkstationDriver(), dialog.GetServerDriver());
  UpdateControls(TRUE);
}

void CPPUsrTrovanelSServers::OnEditMapping() {
  int row = m_mappings->Cells().GetFirstSelectedItem();
  CString source, substitute;
  // Also covers the case of no selection, where there is no entry to get. With several rows
  // selected the first one is edited.
  if (!m_mappings->GetEntry(row, source, substitute)) return;
  CDriverMappingDlg dialog(this);
  dialog.SetLanguage(GetSheet()->GetLanguage());
  dialog.SetWorkstationDriver(source);
  dialog.SetServerDriver(substitute);
  if (dialog.DoModal() != wxID_OK) return;
  m_mappings->SetEntry(row, dialog.GetWorkstationDriver(), dialog.GetServerDriver());
  UpdateControls(TRUE);
}

void CPPUsrTrovanelSServers::OnRemoveMapping() {
  int row = m_mappings->Cells().GetFirstSelectedItem();
  CString source, substitute;
  if (!m_mappings->GetEntry(row, source, substitute)) return;
  WORD language = GetSheet()->GetLanguage();
  CString question = CConsoleMessages::Format(language, kMsgRemoveMapping, source.GetString());
  // No is the default button, so a hasty Enter keeps the mapping.
  if (ConsoleMessageBox(this, question, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, language) != wxID_YES) return;
  m_mappings->Cells().DeleteItem(row);
  m_mappings->Refresh();
  UpdateControls(TRUE);
}

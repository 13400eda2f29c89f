/*
 * Edits the monitor settings kept in the sheet's "Monitor" section. Opening the page builds the
 * controls, loads the section into m_values and shows it; a user's edit is copied back into
 * m_values at once, and Apply reads the controls once more before saving into the section. The
 * m_filling flag tells the page's own filling from a user's edit.
 */
#include "console/ui/PPMonitor.h"

#include "console/ui/ComboBoxCompressionLevel.h"
#include "console/ui/PSTrovanelAdm.h"
#include "console/ui/PageControls.h"
#include "productcommon/controls/Hyperlink.h"

TROVANEL_SHEET_PAGE(CPPMonitor)

namespace {

enum {
  kTraceMode = 1000, kLogsGroup = 1081, kLogFileLink = 1082, kLogFolderLink = 1083, kAdvancedGroup = 1084,
  kLevelGroup = 1172, kLevel = 1173, kLogDirLabel = 1260, kLogDir = 1261, kLogDirChooser = 1262,
};

}  // namespace

BOOL CPPMonitor::OnInitDialog() {
  CreateControls();
  BOOL local = GetSheet()->GetServerConfig().IsLocalServer();
  m_logFile->SetTarget(CMonitorValues::LogFile());
  m_logFolder->SetTarget(CMonitorValues::LogFolder());
  for (CHyperlink* link : {m_logFile, m_logFolder}) {
    link->SetUnderline(TRUE);
    link->Enable(local != FALSE);
  }
  CJSon section;
  GetSheet()->GetSection("Monitor", section);
  m_values.Load(section);
  ShowValues();
  // Read back at once, so that m_values holds what the controls really show, even where the level
  // box could not select the level loaded.
  ReadValues();
  SetModified(TRUE);
  SetModified(FALSE);
  return TRUE;
}

void CPPMonitor::CreateControls() {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  wxStaticBoxSizer* logs = AddGroup(this, sizer, kLogsGroup);
  m_logFile = new CHyperlink(this, kLogFileLink);
  m_logFolder = new CHyperlink(this, kLogFolderLink);
  logs->Add(m_logFile, 0, wxALL, 2);
  logs->Add(m_logFolder, 0, wxALL, 2);
  wxBoxSizer* row = AddRow(logs);
  AddLabel(this, row, kLogDirLabel);
  m_logDir = AddEdit(this, row, kLogDir);
  AddBrowseButton(this, row, kLogDirChooser)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnChooseLogFolder(); });

  wxStaticBoxSizer* level = AddGroup(this, sizer, kLevelGroup);
  m_level = new CComboBoxCompressionLevel(this, kLevel);
  level->Add(m_level, 0, wxALL, 2);
  wxStaticBoxSizer* advanced = AddGroup(this, sizer, kAdvancedGroup);
  m_debugMode = AddCheck(this, advanced, kTraceMode);
  SetSizer(sizer);

  m_debugMode->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnChanged(); });
  m_level->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnChanged(); });
  m_logDir->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnChanged(); });
}

void CPPMonitor::ShowValues() {
  // A text event raised while filling would otherwise reach OnChanged, which would copy the trace
  // box, not yet filled, over m_values.debugMode.
  m_filling = TRUE;
  m_level->Fill(GetSheet()->GetLanguage(), m_values.compressionLevel);
  SetEditText(*m_logDir, m_values.logDir);
  m_debugMode->SetValue(m_values.debugMode != FALSE);
  m_filling = FALSE;
}

void CPPMonitor::ReadValues() {
  m_values.compressionLevel = m_level->GetSelectedLevel();
  m_values.logDir = FromWx(m_logDir->GetValue());
  m_values.debugMode = m_debugMode->GetValue();
}

void CPPMonitor::OnChanged() {
  if (m_filling) return;
  ReadValues();
  SetModified(TRUE);
}

BOOL CPPMonitor::OnApply() {
  ReadValues();
  CJSon section;
  GetSheet()->GetSection("Monitor", section);
  m_values.Save(section);
  return CPropertyPage::OnApply();
}

void CPPMonitor::OnRelocalize() {
  // The current choices are read first, since the refill in the new language selects from
  // m_values.
  ReadValues();
  ShowValues();
}

void CPPMonitor::OnChooseLogFolder() {
  // Called directly, so the new folder is recorded whether or not filling the edit raises a text
  // event; cancelling changes nothing.
  if (ChooseFolderInto(this, *m_logDir)) OnChanged();
}

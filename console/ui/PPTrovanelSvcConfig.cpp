/*
 * Edits the settings of the print service and shows a button that starts or stops it. LoadSection
 * loads the section into m_values, ShowValues copies them to the controls, and ReadValues brings
 * them back before OnApply saves them into the section. A change made by the user runs through
 * OnChanged to ApplyEnablingRules, which rereads the controls, enables the dependent ones and
 * marks the page modified. The timer drives RefreshServiceState, which leaves m_values alone.
 * CreateControls has to run first, as the other methods use the control pointers without testing
 * them.
 */
#include "console/ui/PPTrovanelSvcConfig.h"

#include <wx/choice.h>

#include "commonlibcpp/base/PathUtils.h"
#include "console/ui/ComboBoxLocalIPAddress.h"
#include "console/ui/PSTrovanelAdm.h"
#include "console/ui/PageControls.h"
#include "console/ui/WindowHelpers.h"
#include "productcommon/controls/Hyperlink.h"
#include "productcommon/controls/MyFileDialog.h"
#include "productcommon/settings/Settings.h"

TROVANEL_SHEET_PAGE(CPPTrovanelSvcConfig)

namespace {

enum {
  kTraceMode = 1039, kLpdActivated = 1166, kLpdPortLabel = 1178, kListenGroup = 1168, kListenAddress = 1169,
  kListenPortLabel = 1170, kListenPort = 1171, kLogGroup = 1172, kLogFileLink = 1173, kLogFolderLink = 1174,
  kLpdGroup = 1176, kLpdAddress = 1177, kLpdPort = 1179, kRedirectLabel = 1163, kRedirectPrinter = 1164,
  kRedirectIcon = 1165, kReaderChooser = 1167, kStartStop = 1158, kReaderGroup = 1180, kReader = 1181,
  kReaderLabel = 1182, kLogDirLabel = 1183, kLogDir = 1184, kLogDirChooser = 1185, kIdentGroup = 1196,
  kSHosts = 1197, kSHostsLabel = 1198, kIdentifierLabel = 1199, kIdentifier = 1200, kIdentActivated = 1201,
};
constexpr int kStateRefreshMs = 500;

}  // namespace

CPPTrovanelSvcConfig::CPPTrovanelSvcConfig() : CPropertyPage(kDialogId) {
  // The ticks are sent to the page itself, where the handler bound below receives them. The timer
  // starts at the end of OnInitDialog, so no tick comes before m_startStop exists.
  m_stateTimer.SetOwner(this);
  // The state refresh of the page's 500 ms timer (WM_TIMER), as long as the page lives.
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { RefreshServiceState(); });
}

BOOL CPPTrovanelSvcConfig::OnInitDialog() {
  CreateControls();
  BOOL local = GetSheet()->GetServerConfig().IsLocalServer();
  // This path is built from the settings of the console's own machine, so it means nothing for a
  // remote service; the links are therefore disabled unless the server is local.
  CString logFile = CombinePath(RegGetHKLMTrovanelSvcLogDir(), "TrovanelSvc.log");
  m_logFile->SetTarget(logFile);
  m_logFolder->SetTarget(GetPathPart(logFile, 0));
  for (CHyperlink* link : {m_logFile, m_logFolder}) {
    link->SetUnderline(TRUE);
    link->Enable(local != FALSE);
  }
  const ServerModules& modules = GetSheet()->GetModules();
  // Hiding does not take a control out of the page's work: ShowValues still fills it and
  // ReadValues still reads it, so its value passes through a save unchanged.
  ShowControls(*this,
               {kLpdActivated, kLpdGroup, kLpdAddress, kLpdPortLabel, kLpdPort, kRedirectLabel, kRedirectPrinter,
                kRedirectIcon, kIdentGroup, kIdentActivated, kSHostsLabel, kSHosts, kIdentifierLabel, kIdentifier},
               modules.d != FALSE);
  ShowControls(*this, {kReaderGroup, kReaderLabel, kReader, kReaderChooser}, modules.s != FALSE);
  LoadSection();
  RefreshServiceState();
  // LoadSection ends with SetModified(TRUE) although the user has changed nothing, so the sheet is
  // told of the unchanged state after it, not before.
  PostSheetUnchanged(*this);
  m_stateTimer.Start(kStateRefreshMs);
  return TRUE;
}

void CPPTrovanelSvcConfig::CreateControls() {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  // Created without a text, since RefreshServiceState sets it from the state and the language.
  m_startStop = new wxButton(this, kStartStop, wxEmptyString);
  sizer->Add(m_startStop, 0, wxALL, 4);

  wxStaticBoxSizer* listen = AddGroup(this, sizer, kListenGroup);
  wxBoxSizer* row = AddRow(listen);
  m_listenAddress = new CComboBoxLocalIPAddress(this, kListenAddress);
  row->Add(m_listenAddress, 1, wxRIGHT, 4);
  AddLabel(this, row, kListenPortLabel);
  m_listenPort = AddEdit(this, row, kListenPort);

  wxStaticBoxSizer* lpd = AddGroup(this, sizer, kLpdGroup);
  m_lpdActivated = AddCheck(this, lpd, kLpdActivated);
  row = AddRow(lpd);
  m_lpdAddress = new CComboBoxLocalIPAddress(this, kLpdAddress);
  row->Add(m_lpdAddress, 1, wxRIGHT, 4);
  AddLabel(this, row, kLpdPortLabel);
  m_lpdPort = AddEdit(this, row, kLpdPort);
  row = AddRow(lpd);
  AddLabel(this, row, kRedirectLabel);
  m_printer = new wxChoice(this, kRedirectPrinter);
  row->Add(m_printer, 1);
  // m_printers works on this control from here on, so it has to be bound before ShowValues fills
  // it or ReadValues asks it for the selection.
  m_printers.Bind(m_printer);

  wxStaticBoxSizer* ident = AddGroup(this, sizer, kIdentGroup);
  m_identActivated = AddCheck(this, ident, kIdentActivated);
  row = AddRow(ident);
  AddLabel(this, row, kSHostsLabel);
  m_sHosts = AddEdit(this, row, kSHosts);
  row = AddRow(ident);
  AddLabel(this, row, kIdentifierLabel);
  m_identifier = AddEdit(this, row, kIdentifier);

  wxStaticBoxSizer* reader = AddGroup(this, sizer, kReaderGroup);
  AddLabel(this, reader, kReaderLabel);
  row = AddRow(reader);
  m_reader = AddEdit(this, row, kReader);
  AddBrowseButton(this, row, kReaderChooser)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnChooseReader(); });

  wxStaticBoxSizer* logs = AddGroup(this, sizer, kLogGroup);
  m_logFile = new CHyperlink(this, kLogFileLink);
  m_logFolder = new CHyperlink(this, kLogFolderLink);
  row = AddRow(logs);
  row->Add(m_logFile, 0, wxRIGHT, 16);
  row->Add(m_logFolder);
  row = AddRow(logs);
  AddLabel(this, row, kLogDirLabel);
  m_logDir = AddEdit(this, row, kLogDir);
  AddBrowseButton(this, row, kLogDirChooser)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnChooseLogFolder(); });
  m_debugMode = AddCheck(this, logs, kTraceMode);
  SetSizer(sizer);

  // The change handlers are bound once the controls all exist, because a change of any one of them
  // makes ReadValues read the whole page.
  m_startStop->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnStartStop(); });
  for (wxCheckBox* check : {m_lpdActivated, m_identActivated, m_debugMode}) {
    check->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnChanged(); });
  }
  for (wxTextCtrl* edit : {m_listenPort, m_lpdPort, m_reader, m_logDir, m_sHosts, m_identifier}) {
    edit->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnChanged(); });
  }
  for (CComboBoxLocalIPAddress* address : {m_listenAddress, m_lpdAddress}) {
    // An address can be picked from the list or typed, so both events count as a change. Getting
    // both for one pick does no harm, as the second just reads the same values again.
    address->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { OnChanged(); });
    address->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnChanged(); });
  }
  m_printer->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnChanged(); });
}

// ShowValues must come before ApplyEnablingRules: the latter starts by reading the controls into
// m_values, and with the controls still empty it would wipe out what was just loaded.
void CPPTrovanelSvcConfig::LoadSection() {
  CJSon section;
  GetSheet()->GetSection("TrovanelSvcConfig", section);
  m_values.Load(section);
  ShowValues();
  ApplyEnablingRules();
}

void CPPTrovanelSvcConfig::ShowValues() {
  // While this is set OnChanged does nothing. Otherwise an event raised by filling listenPort
  // would make ReadValues copy the still empty m_lpdPort into m_values.lpdPort, and the loaded
  // port would be lost before its own line shows it.
  m_filling = TRUE;
  m_listenAddress->Fill(m_values.listenAddress);
  SetEditText(*m_listenPort, m_values.listenPort);
  m_lpdActivated->SetValue(m_values.lpdActivated != FALSE);
  m_lpdAddress->Fill(m_values.lpdAddress);
  SetEditText(*m_lpdPort, m_values.lpdPort);
  // An empty or unlisted forwarding printer is kept: never replaced by the first printer.
  m_printers.Fill(m_values.redirectPrinter, m_values.printers, m_values.RedirectPrinterExtras());
  if (m_values.redirectPrinter.IsEmpty()) m_printers.SetCurSel(-1);
  m_identActivated->SetValue(m_values.identActivated != FALSE);
  SetEditText(*m_sHosts, m_values.trovanelSHosts);
  SetEditText(*m_identifier, m_values.identifier);
  SetEditText(*m_reader, m_values.readerCommandLine);
  SetEditText(*m_logDir, m_values.logDir);
  m_debugMode->SetValue(m_values.debugMode != FALSE);
  m_filling = FALSE;
}

void CPPTrovanelSvcConfig::ReadValues() {
  m_values.listenAddress = FromWx(m_listenAddress->GetValue());
  m_values.listenPort = FromWx(m_listenPort->GetValue());
  m_values.lpdActivated = m_lpdActivated->GetValue();
  m_values.lpdAddress = FromWx(m_lpdAddress->GetValue());
  m_values.lpdPort = FromWx(m_lpdPort->GetValue());
  m_values.redirectPrinter = m_printers.GetSelectedPrinter();
  m_values.identActivated = m_identActivated->GetValue();
  m_values.trovanelSHosts = FromWx(m_sHosts->GetValue());
  m_values.identifier = FromWx(m_identifier->GetValue());
  m_values.readerCommandLine = FromWx(m_reader->GetValue());
  m_values.logDir = FromWx(m_logDir->GetValue());
  m_values.debugMode = m_debugMode->GetValue();
}

// Reading first makes the new state of the two check boxes decide. The boxes themselves are left
// out of the lists below, since a cleared box that disabled itself could not be ticked again.
void CPPTrovanelSvcConfig::ApplyEnablingRules() {
  ReadValues();
  EnableControls(*this, {kLpdGroup, kLpdAddress, kLpdPortLabel, kLpdPort, kRedirectLabel, kRedirectPrinter, kRedirectIcon},
                 m_values.lpdActivated != FALSE);
  // Repainted because the state of the group frame around the box may just have changed.
  m_lpdActivated->Refresh();
  EnableControls(*this, {kIdentGroup, kSHostsLabel, kSHosts, kIdentifierLabel, kIdentifier},
                 m_values.identActivated != FALSE);
  m_identActivated->Refresh();
  SetModified(TRUE);
}

void CPPTrovanelSvcConfig::OnChanged() {
  if (!m_filling) ApplyEnablingRules();
}

BOOL CPPTrovanelSvcConfig::OnApply() {
  ReadValues();
  CJSon section;
  // The section is fetched anew for the save; LoadSection keeps no copy of its own.
  GetSheet()->GetSection("TrovanelSvcConfig", section);
  m_values.Save(section);
  ApplyEnablingRules();
  return CPropertyPage::OnApply();
}

void CPPTrovanelSvcConfig::RefreshServiceState() {
  BOOL local = GetSheet()->GetServerConfig().IsLocalServer();
  m_state = CTrovanelSvcControl::QueryState(local);
  m_startStop->SetLabel(ToWx(CTrovanelSvcControl::ButtonText(GetSheet()->GetLanguage(), m_state)));
  m_startStop->Enable(CTrovanelSvcControl::IsButtonEnabled(m_state) != FALSE);
  // The button's text changes with the state and the language, and so may its width.
  Layout();
  CString failure;
  // The wait for a start ends at the first state other than stopped. While the service is still
  // stopped, StartFailure is asked at each refresh, until it has a failure to give.
  if (m_startAwaited && m_state != CTrovanelSvcControl::StateStopped) m_startAwaited = FALSE;
  if (m_startAwaited && CTrovanelSvcControl::StartFailure(local, failure)) {
    // Cleared before the box opens: timer ticks go on while a modal box is shown, and the next one
    // would open a second box for the same failure.
    m_startAwaited = FALSE;
    ShowError(failure);
  }
}

void CPPTrovanelSvcConfig::OnStartStop() {
  CString error;
  // Taken from the last refreshed state before the request is made. Any state but running counts
  // as a start.
  BOOL starting = m_state != CTrovanelSvcControl::StateRunning;
  if (!CTrovanelSvcControl::StartOrStop(GetSheet()->GetServerHost(), error)) {
    ShowError(error);
    return;
  }
  // Reached when the request was accepted. A stop stores FALSE here and so ends the wait of an
  // earlier start; a refused request leaves the flag as it was.
  m_startAwaited = starting;
}

void CPPTrovanelSvcConfig::ShowError(const CString& text) {
  ConsoleMessageBox(this, text, wxOK | wxICON_ERROR, GetSheet()->GetLanguage());
}

void CPPTrovanelSvcConfig::OnChooseReader() {
  CMyFileDialog dialog(this, TRUE, "Exe files (*.exe)|*.exe|All files (*.*)|*.*||", "*.exe", nullptr,
                       OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
  if (!dialog.DoModal()) return;
  // The chosen path is turned into a command line and shown, and ApplyEnablingRules then reads it
  // back from the field. The field therefore has to be set before that call, or its old text would
  // replace the new value.
  m_values.readerCommandLine = CSvcConfigValues::ReaderCommandLine(dialog.GetFileBuffer());
  SetEditText(*m_reader, m_values.readerCommandLine);
  ApplyEnablingRules();
}

void CPPTrovanelSvcConfig::OnChooseLogFolder() {
  if (ChooseFolderInto(this, *m_logDir)) ApplyEnablingRules();
}

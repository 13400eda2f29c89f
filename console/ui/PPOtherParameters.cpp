/*
 * Shows facts about the administered server and lets its language be changed. Unlike a page with a
 * section of its own, it loads from and saves to the sheet's configuration as a whole. Only the
 * language travels back from the controls to m_values; the name, release and build date are for
 * display.
 */
#include "console/ui/PPOtherParameters.h"

#include <wx/choice.h>

#include "console/config/ConsoleMessages.h"
#include "console/ui/PSTrovanelAdm.h"
#include "console/ui/PageControls.h"
#include "productcommon/controls/Hyperlink.h"
#include "productcommon/settings/Settings.h"

TROVANEL_SHEET_PAGE(CPPOtherParameters)

namespace {

enum {
  kLanguage = 1001, kLanguageGroup = 1002, kFoldersGroup = 1248, kInstallFolder = 1251, kTransferGroup = 1253,
  kExport = 1254, kImport = 1255, kVersionGroup = 1256, kReleaseLabel = 1286, kBuildDateLabel = 1288,
  kRelease = 1289, kBuildDate = 1290, kServerLabel = 1291, kServerName = 1292,
};
constexpr int kMsgDefaultLanguage = 6;

// Takes the label from the console's messages in the language passed in; the constructor hands
// this function to m_languages.
CString DefaultLanguageLabel(WORD language) {
  return CConsoleMessages::GetConsoleMessageText(language, 0, kMsgDefaultLanguage);
}

}  // namespace

CPPOtherParameters::CPPOtherParameters() : CPropertyPage(kDialogId), m_languages(DefaultLanguageLabel) {}

BOOL CPPOtherParameters::OnInitDialog() {
  CreateControls();
  m_installFolder->SetTarget(RegGetHKLMTrovanelInstallDir());
  m_installFolder->SetUnderline(TRUE);
  m_installFolder->Enable(GetSheet()->GetServerConfig().IsLocalServer() != FALSE);
  // The buttons are children of the page, not of the group box, so hiding the box alone would
  // leave them visible.
  ShowControls(*this, {kTransferGroup, kExport, kImport}, false);
  m_values.Load(GetSheet()->GetConfig());
  ShowValues();
  SetModified(TRUE);
  SetModified(FALSE);
  return TRUE;
}

void CPPOtherParameters::CreateControls() {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  wxStaticBoxSizer* folders = AddGroup(this, sizer, kFoldersGroup);
  m_installFolder = new CHyperlink(this, kInstallFolder);
  folders->Add(m_installFolder, 0, wxALL, 2);
  wxStaticBoxSizer* language = AddGroup(this, sizer, kLanguageGroup);
  m_language = new wxChoice(this, kLanguage);
  language->Add(m_language, 0, wxALL, 2);
  // Ties the language list to the control just created; this has to come before ShowValues, which
  // fills the list.
  m_languages.Bind(m_language);
  wxStaticBoxSizer* transfer = AddGroup(this, sizer, kTransferGroup);
  wxBoxSizer* row = AddRow(transfer);
  row->Add(new wxButton(this, kExport, wxEmptyString));
  row->Add(new wxButton(this, kImport, wxEmptyString));

  wxStaticBoxSizer* version = AddGroup(this, sizer, kVersionGroup);
  row = AddRow(version);
  AddLabel(this, row, kServerLabel);
  m_serverName = AddEdit(this, row, kServerName, wxTE_READONLY);
  row = AddRow(version);
  AddLabel(this, row, kReleaseLabel);
  m_version = AddLabel(this, row, kRelease);
  row = AddRow(version);
  AddLabel(this, row, kBuildDateLabel);
  m_buildDate = AddLabel(this, row, kBuildDate);
  SetSizer(sizer);
  // wxChoice sends this event for a user's choice only, not when the program selects an entry, so
  // this page needs no filling flag.
  m_language->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnChanged(); });
}

void CPPOtherParameters::ShowValues() {
  // The default entry in the user's default language.
  m_languages.Fill(LANGUAGE_ID_DEFAULT, m_values.language);
  SetEditText(*m_serverName, m_values.serverName);
  m_version->SetLabel(ToWx(m_values.version));
  m_buildDate->SetLabel(ToWx(m_values.buildDate));
  // The labels got their texts after the sizer was set, so the page is laid out again to give them
  // their new widths.
  Layout();
}

void CPPOtherParameters::ReadLanguage() {
  // A stored language the box does not list (no entry selected) is kept as it is.
  if (m_languages.GetCurSel() >= 0) m_values.language = m_languages.GetSelectedLanguage();
}

void CPPOtherParameters::OnChanged() {
  ReadLanguage();
  SetModified(TRUE);
}

BOOL CPPOtherParameters::OnApply() {
  // Without a selected entry this leaves m_values.language alone, so Apply writes the loaded
  // language back.
  ReadLanguage();
  m_values.Save(GetSheet()->GetConfig());
  return CPropertyPage::OnApply();
}

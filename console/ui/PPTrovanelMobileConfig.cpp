/*
 * Edits the mobile server's settings, kept in the sheet's "TrovanelMobileConfig" section. Opening
 * loads the section into m_values and shows it; an edit copies all controls back into m_values and
 * checks the numbers. Apply reads and checks again, and only then writes to the section. Changes
 * made while m_filling is set are ignored.
 */
#include "console/ui/PPTrovanelMobileConfig.h"

#include <tuple>

#include "console/ui/ComboBoxLocalIPAddress.h"
#include "console/ui/PSTrovanelAdm.h"
#include "console/ui/PageControls.h"
#include "console/ui/WindowHelpers.h"
#include "productcommon/controls/MyFileDialog.h"

TROVANEL_SHEET_PAGE(CPPTrovanelMobileConfig)

namespace {

enum {
  kTraceMode = 1039, kListenGroup = 1168, kAddress = 1169, kPortLabel = 1170, kPort = 1171, kImageGroup = 1298,
  kImageLabel = 1299, kImagePath = 1300, kImageChooser = 1301, kTimeoutLabel = 1302, kTimeout = 1303,
  kUploadLabel = 1304, kUpload = 1305, kImageOptionsLabel = 1306, kImageOptions = 1307, kOfficeGroup = 1308,
  kOfficeLabel = 1309, kOfficePath = 1310, kOfficeChooser = 1311, kOfficeOptionsLabel = 1312,
  kOfficeOptions = 1313, kServerGroup = 1335, kServerLabel = 1336, kServers = 1337,
};

}  // namespace

BOOL CPPTrovanelMobileConfig::OnInitDialog() {
  CreateControls();
  CJSon section;
  GetSheet()->GetSection("TrovanelMobileConfig", section);
  m_values.Load(section);
  ShowValues();
  ReadValues();
  SetModified(TRUE);
  PostSheetUnchanged(*this);
  return TRUE;
}

void CPPTrovanelMobileConfig::CreateControls() {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  wxStaticBoxSizer* listen = AddGroup(this, sizer, kListenGroup);
  wxBoxSizer* row = AddRow(listen);
  m_address = new CComboBoxLocalIPAddress(this, kAddress);
  row->Add(m_address, 1, wxRIGHT, 4);
  AddLabel(this, row, kPortLabel);
  m_port = AddEdit(this, row, kPort);
  // Each entry carries the address of a member pointer, and the loop stores the new edit through
  // it. A further number needs an entry here, and also its place in ShowValues, ReadValues and the
  // list of bound edits below.
  for (auto [labelId, editId, edit] : {std::tuple{kTimeoutLabel, kTimeout, &m_sessionTimeout},
                                       std::tuple{kUploadLabel, kUpload, &m_uploadMax}}) {
    row = AddRow(listen);
    AddLabel(this, row, labelId);
    *edit = AddEdit(this, row, editId);
  }
  wxStaticBoxSizer* server = AddGroup(this, sizer, kServerGroup);
  row = AddRow(server);
  AddLabel(this, row, kServerLabel);
  m_servers = AddEdit(this, row, kServers);

  // The two converter groups have the same layout, so one loop builds both from this table;
  // pathEdit and optionsEdit say which members receive the edits.
  const struct {
    int group, label, path, chooser, optionsLabel, options;
    wxTextCtrl **pathEdit, **optionsEdit;
    LPCTSTR filter, extension;
  } converters[] = {
      {kImageGroup, kImageLabel, kImagePath, kImageChooser, kImageOptionsLabel, kImageOptions, &m_imagePath,
       &m_imageOptions, "Convert (convert.exe)|convert.exe|All files (*.*)|*.*||", "convert.exe"},
      {kOfficeGroup, kOfficeLabel, kOfficePath, kOfficeChooser, kOfficeOptionsLabel, kOfficeOptions, &m_officePath,
       &m_officeOptions, "SOffice (soffice.exe)|soffice.exe|All files (*.*)|*.*||", "soffice.exe"},
  };
  for (const auto& converter : converters) {
    wxStaticBoxSizer* group = AddGroup(this, sizer, converter.group);
    AddLabel(this, group, converter.label);
    row = AddRow(group);
    wxTextCtrl* path = *converter.pathEdit = AddEdit(this, row, converter.path);
    LPCTSTR filter = converter.filter, extension = converter.extension;
    // The handler captures copies of the pointers, because the table is a local that no longer
    // exists when the button is clicked. The copies stay valid: the texts are string literals and
    // the edit is a child of the page.
    AddBrowseButton(this, row, converter.chooser)->Bind(wxEVT_BUTTON, [this, path, filter, extension](wxCommandEvent&) {
      OnChooseConverter(path, filter, extension);
    });
    row = AddRow(group);
    AddLabel(this, row, converter.optionsLabel);
    *converter.optionsEdit = AddEdit(this, row, converter.options);
  }
  m_debugMode = AddCheck(this, sizer, kTraceMode);
  SetSizer(sizer);

  m_debugMode->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnChanged(); });
  // Picking an address from the list and typing one raise different events, so both are bound.
  m_address->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { OnChanged(); });
  m_address->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnChanged(); });
  for (wxTextCtrl* edit : {m_port, m_imagePath, m_sessionTimeout, m_uploadMax, m_imageOptions, m_officePath,
                           m_officeOptions, m_servers}) {
    edit->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnChanged(); });
  }
}

void CPPTrovanelMobileConfig::ShowValues() {
  // Without the flag, a text event from the first control filled would make OnChanged read all the
  // others while still empty, losing for example the loaded port, and could bring up a range
  // message before the page is complete.
  m_filling = TRUE;
  m_address->Fill(m_values.listenAddress);
  SetEditText(*m_port, m_values.listenPort);
  SetEditText(*m_sessionTimeout, m_values.sessionTimeout);
  SetEditText(*m_uploadMax, m_values.uploadMaxMB);
  SetEditText(*m_servers, m_values.trovanelServers);
  SetEditText(*m_imagePath, m_values.imageConverterPath);
  SetEditText(*m_imageOptions, m_values.imageConverterOptions);
  SetEditText(*m_officePath, m_values.libreOfficePath);
  SetEditText(*m_officeOptions, m_values.libreOfficeOptions);
  m_debugMode->SetValue(m_values.debugMode != FALSE);
  m_filling = FALSE;
}

void CPPTrovanelMobileConfig::ReadValues() {
  m_values.listenAddress = FromWx(m_address->GetValue());
  m_values.listenPort = FromWx(m_port->GetValue());
  m_values.sessionTimeout = FromWx(m_sessionTimeout->GetValue());
  m_values.uploadMaxMB = FromWx(m_uploadMax->GetValue());
  m_values.trovanelServers = FromWx(m_servers->GetValue());
  m_values.imageConverterPath = FromWx(m_imagePath->GetValue());
  m_values.imageConverterOptions = FromWx(m_imageOptions->GetValue());
  m_values.libreOfficePath = FromWx(m_officePath->GetValue());
  m_values.libreOfficeOptions = FromWx(m_officeOptions->GetValue());
  m_values.debugMode = m_debugMode->GetValue();
}

// Checks m_values and not the controls, so ReadValues has to run first, as both callers do. The
// field is looked at only after a refusal, and any field other than the session time-out puts the
// focus on the upload edit.
BOOL CPPTrovanelMobileConfig::CheckNumbers() {
  CString message;
  CMobileConfigValues::EField field;
  if (m_values.Check(message, field)) return TRUE;
  // The message comes before the focus, so that the user returns from it to the edit in question.
  ShowRangeError(message);
  (field == CMobileConfigValues::FieldSessionTimeout ? m_sessionTimeout : m_uploadMax)->SetFocus();
  return FALSE;
}

void CPPTrovanelMobileConfig::OnChanged() {
  if (m_filling) return;
  ReadValues();
  // The result is not used: a refused number stays in m_values and the page is still marked as
  // modified, so the user can go on typing. It is the check in OnApply that stops the value.
  CheckNumbers();
  SetModified(TRUE);
}

BOOL CPPTrovanelMobileConfig::OnApply() {
  ReadValues();
  // Returns before the section is fetched, so a refused number leaves all the settings unsaved,
  // not just its own.
  if (!CheckNumbers()) return FALSE;
  CJSon section;
  GetSheet()->GetSection("TrovanelMobileConfig", section);
  CString message;
  CMobileConfigValues::EField field;
  // The message and field are required by Save but not looked at, as the same values have just
  // passed CheckNumbers.
  m_values.Save(section, message, field);
  return CPropertyPage::OnApply();
}

// CheckNumbers reaches the box through this virtual method, so a derived class can report the
// error in another way.
void CPPTrovanelMobileConfig::ShowRangeError(const CString& text) {
  ConsoleMessageBox(this, text, wxOK | wxICON_EXCLAMATION, GetSheet()->GetLanguage());
}

void CPPTrovanelMobileConfig::OnChooseConverter(wxTextCtrl* edit, LPCTSTR filter, LPCTSTR extension) {
  CMyFileDialog dialog(this, TRUE, filter, extension, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
  if (!dialog.DoModal()) return;
  SetEditText(*edit, dialog.GetFileBuffer());
  // Called directly, so the chosen path is stored and the page marked even if filling the edit
  // raises no event. A cancelled dialog has already returned, leaving the old path.
  OnChanged();
}

/*
 * One dialog serves export and import, the mode choosing its texts and the kind of file chooser.
 * The constructor only builds the controls; DoModal fills them from the public members, so the
 * caller sets those in between. DoDataExchange carries values both ways, and the OK button is set
 * again from m_path after the path changes.
 */
#include "console/ui/ExportConfigParametersDlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "console/ui/ConsoleText.h"
#include "productcommon/controls/MyFileDialog.h"

namespace {

constexpr int kMsgOk = 4;
constexpr int kMsgCancel = 5;
// Caption, path label and check box of an export, then of an import.
constexpr int kMsgExport[] = {360, 361, 362};
// Must keep the order of kMsgExport, since OnInitDialog reads either array by the same positions.
constexpr int kMsgImport[] = {363, 364, 365};

const char kFilter[] = "Trovanel config files (*.tvx)|*.tvx|All files (*.*)|*.*||";

}  // namespace

CExportConfigParametersDlg::CExportConfigParametersDlg(int mode, WORD language, wxWindow* parent)
    : CDialog(parent, IDD_EXPORT_CONFIG_PARAMETERS, ""), m_mode(mode), m_language(language) {
  m_pathEdit = new wxTextCtrl(this, IDC_EXPORT_PATH, "", wxDefaultPosition, wxSize(360, -1));
  m_exclude = new wxCheckBox(this, IDC_EXPORT_EXCLUDE_PRINTERS, "");
  m_ok = new wxButton(this, wxID_OK, "");
  auto* path = new wxBoxSizer(wxHORIZONTAL);
  path->Add(m_pathEdit, 1, wxEXPAND | wxRIGHT, 4);
  path->Add(new wxButton(this, IDC_EXPORT_BROWSE, "&...", wxDefaultPosition, wxSize(36, -1)));
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(m_ok, 0, wxRIGHT, 6);
  buttons->Add(new wxButton(this, wxID_CANCEL, ""));
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxStaticText(this, IDC_EXPORT_PATH_TEXT, ""), 0, wxLEFT | wxRIGHT | wxTOP, 10);
  sizer->Add(path, 0, wxEXPAND | wxALL, 10);
  sizer->Add(m_exclude, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
  sizer->Add(buttons, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 10);
  SetSizer(sizer);
  m_ok->SetDefault();
  Bind(wxEVT_TEXT, &CExportConfigParametersDlg::OnChangePath, this, IDC_EXPORT_PATH);
  Bind(wxEVT_BUTTON, &CExportConfigParametersDlg::OnBrowse, this, IDC_EXPORT_BROWSE);
  Bind(wxEVT_BUTTON, &CExportConfigParametersDlg::OnOK, this, wxID_OK);
}

int CExportConfigParametersDlg::DoModal() {
  OnInitDialog();
  return ShowModal();
}

void CExportConfigParametersDlg::OnInitDialog() {
  const int* messages = IsExport() ? kMsgExport : kMsgImport;
  SetTitle(ConsoleText(m_language, messages[0]));
  FindWindow(IDC_EXPORT_PATH_TEXT)->SetLabel(ConsoleText(m_language, messages[1]));
  m_exclude->SetLabel(ConsoleText(m_language, messages[2]));
  m_ok->SetLabel(ConsoleText(m_language, kMsgOk));
  FindWindow(wxID_CANCEL)->SetLabel(ConsoleText(m_language, kMsgCancel));
  // Written out and read back, so the members hold what the controls show: an m_excludePrinters of
  // 5 ticks the box and comes back as TRUE.
  DoDataExchange(false);
  DoDataExchange(true);
  m_ok->Enable(!m_path.IsEmpty());
  // Done after the labels are set, because their lengths depend on the language.
  GetSizer()->SetSizeHints(this);
}

void CExportConfigParametersDlg::DoDataExchange(bool save) {
  if (save) {
    m_path = FromWx(m_pathEdit->GetValue());
    m_excludePrinters = m_exclude->GetValue() ? TRUE : FALSE;
  } else {
    // ChangeValue sends no text event. With SetValue, OnChangePath would run here and overwrite
    // m_excludePrinters from the check box before the next line has set it.
    m_pathEdit->ChangeValue(WxText(m_path));
    m_exclude->SetValue(m_excludePrinters != FALSE);
  }
}

void CExportConfigParametersDlg::OnChangePath(wxCommandEvent&) {
  DoDataExchange(true);
  m_ok->Enable(!m_path.IsEmpty());
}

void CExportConfigParametersDlg::OnBrowse(wxCommandEvent&) {
  // Both controls are read first: the chooser starts from the typed path, and OnFileChosen, which
  // writes both members back, keeps the user's tick.
  DoDataExchange(true);
  CMyFileDialog chooser(this, IsExport() ? FALSE : TRUE, kFilter, "tvx", m_path,
                        OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
  if (chooser.DoModal()) OnFileChosen(chooser.GetFileBuffer());
}

void CExportConfigParametersDlg::OnFileChosen(const CString& path) {
  m_path = path;
  DoDataExchange(false);
  // The path was filled in without an event, so OnChangePath has not run and the button is updated
  // here.
  m_ok->Enable(!m_path.IsEmpty());
}

void CExportConfigParametersDlg::OnOK(wxCommandEvent& event) {
  DoDataExchange(true);
  // Lets the dialog's default handling of wxID_OK go on and close it.
  event.Skip();
}

#include "client/tray/TrovanelTrayWindow.h"

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dirdlg.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/taskbar.h>
#include <wx/textctrl.h>

#include "client/agent/ClientMessages.h"
#include "client/agent/ClientSettings.h"
#include "client/dialogs/ClientDialogs.h"
#include "productcommon/controls/MyFileDialog.h"
#include "client/tray/RemoteClientWindows.h"

namespace {

struct TControl {
  int id;
  char kind;  // g group box, r radio, c check box, e edit, b browse button, h hide button
  int x, y, width, height;
};
constexpr TControl kControls[] = {
    {IDC_GROUP_PRINT, 'g', 39, 3, 266, 91},      {IDC_RADIO_NO_PRINT, 'r', 47, 15, 159, 10},
    {IDC_RADIO_DEFAULT, 'r', 47, 28, 251, 10},   {IDC_RADIO_CHOOSE, 'r', 47, 41, 161, 10},
    {IDC_RADIO_PRINT_TO, 'r', 47, 54, 100, 10},  {IDC_RADIO_SAVE_AS, 'r', 47, 67, 97, 10},
    {IDC_RADIO_MAIL, 'r', 47, 80, 105, 10},      {IDC_SAVE_AS_DIR, 'e', 148, 65, 133, 14},
    {IDC_BROWSE_SAVE_AS, 'b', 284, 65, 16, 14},  {IDC_PREVIEW, 'c', 216, 15, 87, 10},
    {IDC_GROUP_READER, 'g', 39, 96, 266, 47},    {IDC_ANOTHER_READER, 'e', 148, 110, 133, 14},
    {IDC_BROWSE_READER, 'b', 284, 110, 16, 14},  {IDC_LAUNCH_READER, 'c', 53, 128, 219, 10},
    {IDC_GROUP_LANGUAGE, 'g', 39, 145, 266, 34}, {IDC_AUTO_CLOSE, 'c', 47, 185, 100, 10},
    {IDC_HIDE, 'h', 229, 182, 76, 14}};

wxString Message(WORD language, UINT id) { return CClientDialogs::Text(CClientMessages::FormatMessageNoLevel(language, id)); }

}  // namespace

CTrovanelTrayWindow::CTrovanelTrayWindow(CTrovanelTrayDlg& dialog, LPCTSTR programName)
    : wxDialog(nullptr, 102, "Trovanel Tray", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX),
      m_dialog(dialog),
      m_programName(programName),
      m_timer(this) {
  m_dialog.LoadLanguage();
  BuildSystemMenu();
  SetIcon(wxArtProvider::GetIcon(wxART_PRINT, wxART_FRAME_ICON));
  SetTitle(CClientDialogs::Text(CTrovanelTrayDlg::GetTitle(programName)));
  Build();
  int left = 0, top = 0;
  if (RegQueryHKCUTrovanelClientWindowLeft(left) && RegQueryHKCUTrovanelClientWindowTop(top)) Move(left, top);
  m_controls[IDC_AUTO_CLOSE]->Show(!m_dialog.IsPlugIn());
  m_dialog.LoadSettings();
  m_dialog.UpdateControlStates();
  ShowState();
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnTimer(); });
  // Escape and the close box hide the dialog, which stays alive; Enter does nothing.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnHide(); });
  Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent&) {
    OnInitMenuPopup(m_systemMenu.get());
    PopupMenu(m_systemMenu.get());
  });
  SetTrayIcon(TRUE);
  m_timer.Start(100);
}

CTrovanelTrayWindow::~CTrovanelTrayWindow() {
  m_timer.Stop();
  m_dialog.Printers().Bind(nullptr);
  m_dialog.Languages().Bind(nullptr);
  SetTrayIcon(FALSE);
}

void CTrovanelTrayWindow::Build() {
  SetClientSize(ConvertDialogToPixels(wxSize(308, 202)));
  for (const TControl& c : kControls) {
    wxPoint at = ConvertDialogToPixels(wxPoint(c.x, c.y));
    wxSize size = ConvertDialogToPixels(wxSize(c.width, c.height));
    wxWindow* control = nullptr;
    switch (c.kind) {
      case 'g': control = new wxStaticBox(this, c.id, "", at, size); break;
      case 'r': control = new wxRadioButton(this, c.id, "", at, size, c.id == IDC_RADIO_NO_PRINT ? wxRB_GROUP : 0); break;
      case 'c': control = new wxCheckBox(this, c.id, "", at, size); break;
      case 'e': control = new wxTextCtrl(this, c.id, "", at, size); break;
      case 'b': control = new wxButton(this, c.id, "&...", at, size); break;
      default: control = new wxButton(this, c.id, "", at, size); break;
    }
    m_controls[c.id] = control;
  }
  m_printers = new wxChoice(this, IDC_PRINTER, ConvertDialogToPixels(wxPoint(148, 52)), ConvertDialogToPixels(wxSize(134, 14)));
  m_readers = new wxChoice(this, IDC_READER, ConvertDialogToPixels(wxPoint(48, 111)), ConvertDialogToPixels(wxSize(91, 14)));
  m_languages = new wxChoice(this, IDC_LANGUAGE, ConvertDialogToPixels(wxPoint(48, 159)), ConvertDialogToPixels(wxSize(91, 14)));
  m_controls[IDC_PRINTER] = m_printers;
  m_dialog.Printers().Bind(m_printers);
  m_dialog.Languages().Bind(m_languages);
  Bind(wxEVT_RADIOBUTTON, &CTrovanelTrayWindow::OnControl, this);
  Bind(wxEVT_CHECKBOX, &CTrovanelTrayWindow::OnControl, this);
  Bind(wxEVT_CHOICE, &CTrovanelTrayWindow::OnControl, this);
  Bind(wxEVT_BUTTON, &CTrovanelTrayWindow::OnControl, this);
  Bind(wxEVT_TEXT, &CTrovanelTrayWindow::OnControl, this);
}

void CTrovanelTrayWindow::ShowState() {
  m_showing = TRUE;
  WORD language = m_dialog.GetLanguage();
  for (const TControl& c : kControls) {
    wxWindow* control = m_controls[c.id];
    if (c.kind == 'r') static_cast<wxRadioButton*>(control)->SetValue(m_dialog.Check(c.id));
    if (c.kind == 'c') static_cast<wxCheckBox*>(control)->SetValue(m_dialog.Check(c.id));
    if (c.kind == 'e') static_cast<wxTextCtrl*>(control)->ChangeValue(CClientDialogs::Text(m_dialog.Text(c.id)));
    if (c.kind != 'e' && c.kind != 'b') control->SetLabel(CClientDialogs::Text(m_dialog.GetLabel(c.id)));
    control->Enable(m_dialog.IsEnabled(c.id));
  }
  m_printers->Enable(m_dialog.IsEnabled(IDC_PRINTER));
  m_readers->Clear();
  m_readers->Append("PDF Auto.");
  m_readers->Append(Message(language, 21));
  m_readers->SetSelection(m_dialog.GetSelectedReader() == READER_SPECIFIC ? 1 : 0);
  m_showing = FALSE;
}

void CTrovanelTrayWindow::ReadControls() {
  for (const TControl& c : kControls) {
    wxWindow* control = m_controls[c.id];
    if (c.kind == 'r') m_dialog.Check(c.id) = static_cast<wxRadioButton*>(control)->GetValue();
    if (c.kind == 'c') m_dialog.Check(c.id) = static_cast<wxCheckBox*>(control)->GetValue();
    if (c.kind == 'e') m_dialog.Text(c.id) = static_cast<wxTextCtrl*>(control)->GetValue().utf8_str().data();
  }
}

void CTrovanelTrayWindow::OnControl(wxCommandEvent& event) {
  if (m_showing) return;
  ReadControls();
  int id = event.GetId();
  if (id == wxID_OK) return;
  if (id == IDC_HIDE || id == wxID_CANCEL) {
    OnHide();
    return;
  }
  if (id == IDC_BROWSE_SAVE_AS) {
    OnBrowseSaveAsDir();
  } else if (id == IDC_BROWSE_READER) {
    OnBrowseReader();
  } else if (id == IDC_PRINTER) {
    m_dialog.OnPrinterSelected(m_printers->GetSelection());
  } else if (id == IDC_READER) {
    m_dialog.OnReaderSelected(m_readers->GetSelection() == 1 ? READER_SPECIFIC : READER_AUTO);
  } else if (id == IDC_LANGUAGE) {
    m_dialog.OnLanguageChanged(m_languages->GetSelection());
  } else {
    m_dialog.OnSettingChanged();
  }
  m_dialog.UpdateControlStates();
  ShowState();
}

void CTrovanelTrayWindow::OnBrowseSaveAsDir() {
  wxDirDialog picker(this);
  if (picker.ShowModal() != wxID_OK) return;
  ReadControls();
  m_dialog.Text(IDC_SAVE_AS_DIR) = picker.GetPath().utf8_str().data();
  m_dialog.SaveSettings();
}

void CTrovanelTrayWindow::OnBrowseReader() {
  CMyFileDialog picker(this, TRUE, "Tous les executables|*.exe|Tous les fichiers|*.*||", nullptr, nullptr,
                       OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
  if (picker.DoModal() != wxID_OK) return;
  ReadControls();
  m_dialog.Text(IDC_ANOTHER_READER) = picker.GetFileBuffer();
  m_dialog.SaveSettings();
}

void CTrovanelTrayWindow::OnExit() {
  CString question = CClientMessages::FormatMessageWithLevel(m_dialog.GetLanguage(), MSG_LEVEL_NONE, 152, "TrovanelTray");
  wxMessageDialog ask(this, CClientDialogs::Text(question), Message(m_dialog.GetLanguage(), 2), wxYES_NO | wxICON_QUESTION);
  if (ask.ShowModal() == wxID_YES) EndRun();
}

void CTrovanelTrayWindow::EndRun() {
  wxPoint at = GetPosition();
  RegSetHKCUTrovanelClientWindowLeft(at.x);
  RegSetHKCUTrovanelClientWindowTop(at.y);
  m_timer.Stop();
  SetTrayIcon(FALSE);
  if (wxTheApp) wxTheApp->ExitMainLoop();
}

void CTrovanelTrayWindow::OnTimer() {
  ++m_ticks;
  if (!m_dialog.IsPlugIn() && m_ticks % 200 == 0 && m_dialog.Check(IDC_AUTO_CLOSE) &&
      !CRemoteClientWindows::IsRemoteClientWindowOpen()) {
    EndRun();
  }
  if (m_ticks % 10 == 0) CRemoteClientWindows::ApplyFoxitSettings();
  m_controls[IDC_RADIO_DEFAULT]->SetLabel(CClientDialogs::Text(m_dialog.GetDefaultPrinterLabel()));
}

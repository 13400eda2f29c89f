/*
 * Makes the settings dialog's controls from one table and keeps them in step with the
 * CTrovanelTrayDlg that holds the state. A user's event goes to OnControl: ReadControls copies the
 * controls into the state, the branch for the id acts on it, then UpdateControlStates and
 * ShowState bring the result back to the window. While ShowState writes, m_showing turns away the
 * events this may raise. The lists are bound in Build before the settings are loaded, and the
 * timer starts last. Both ways out, OnExit and OnTimer, end in EndRun.
 */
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
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/taskbar.h>
#include <wx/textctrl.h>

#include "client/agent/ClientMessages.h"
#include "client/agent/ClientSettings.h"
#include "client/dialogs/ClientDialogs.h"
#include "productcommon/controls/MyFileDialog.h"
#include "client/tray/RemoteClientWindows.h"

namespace {

// ShowState and ReadControls cast each control by its kind, so a letter must match the class that
// Build creates for it.
struct TControl {
  int id;
  char kind;  // g group box, r radio, c check box, e edit, b browse button, h hide button
};
// The order is the creation order and so the Tab order. Each group box comes before the controls
// it surrounds, and IDC_RADIO_NO_PRINT must stay the first radio, since the radios created after
// it join the group it starts.
constexpr TControl kControls[] = {
    {IDC_GROUP_PRINT, 'g'},    {IDC_RADIO_NO_PRINT, 'r'}, {IDC_RADIO_DEFAULT, 'r'},  {IDC_RADIO_CHOOSE, 'r'},
    {IDC_RADIO_PRINT_TO, 'r'}, {IDC_RADIO_SAVE_AS, 'r'},  {IDC_RADIO_MAIL, 'r'},     {IDC_SAVE_AS_DIR, 'e'},
    {IDC_BROWSE_SAVE_AS, 'b'}, {IDC_PREVIEW, 'c'},        {IDC_GROUP_READER, 'g'},   {IDC_ANOTHER_READER, 'e'},
    {IDC_BROWSE_READER, 'b'},  {IDC_LAUNCH_READER, 'c'},  {IDC_GROUP_LANGUAGE, 'g'}, {IDC_AUTO_CLOSE, 'c'},
    {IDC_HIDE, 'h'}};

// A row of the windows, all as tall as the tallest; a window of proportion 1 takes the row's spare width.
wxSizer* Row(std::initializer_list<std::pair<wxWindow*, int>> windows) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  for (const auto& [window, proportion] : windows) {
    // The row is still empty when its first window is added, so only the later ones get the 4
    // pixel gap on their left.
    row->Add(window, proportion, wxEXPAND | (row->IsEmpty() ? 0 : wxLEFT), 4);
  }
  return row;
}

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
  // Both coordinates must be stored; with one missing the window keeps its default place.
  if (RegQueryHKCUTrovanelClientWindowLeft(left) && RegQueryHKCUTrovanelClientWindowTop(top)) Move(left, top);
  // The check box is only hidden: it stays in m_controls, so ShowState and ReadControls need no
  // case for the plug-in.
  m_controls[IDC_AUTO_CLOSE]->Show(!m_dialog.IsPlugIn());
  m_dialog.LoadSettings();
  m_dialog.UpdateControlStates();
  // Build leaves the labels empty, so this first call replaces them and thereby gives the dialog
  // its first fitted size.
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

// The dialog state is only referenced and can outlive the window. The lists are unbound here
// because the base class destroys the child controls after this body, which would leave the state
// pointing at dead ones.
CTrovanelTrayWindow::~CTrovanelTrayWindow() {
  m_timer.Stop();
  m_dialog.Printers().Bind(nullptr);
  m_dialog.Languages().Bind(nullptr);
  SetTrayIcon(FALSE);
}

void CTrovanelTrayWindow::Build() {
  // The edits are wide enough for a usual folder or program path; longer ones scroll.
  int pathWidth = ConvertDialogToPixels(wxSize(133, 0)).x;
  for (const TControl& c : kControls) {
    wxWindow* control = nullptr;
    switch (c.kind) {
      case 'g': control = new wxStaticBox(this, c.id, ""); break;
      case 'r':
        // wxRB_GROUP on the first radio makes all six exclude each other.
        control = new wxRadioButton(this, c.id, "", wxDefaultPosition, wxDefaultSize,
                                    c.id == IDC_RADIO_NO_PRINT ? wxRB_GROUP : 0);
        break;
      case 'c': control = new wxCheckBox(this, c.id, ""); break;
      case 'e': control = new wxTextCtrl(this, c.id, "", wxDefaultPosition, wxSize(pathWidth, -1)); break;
      case 'b': control = new wxButton(this, c.id, "&...", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT); break;
      default: control = new wxButton(this, c.id, ""); break;
    }
    m_controls[c.id] = control;
  }
  // The lists stay out of the table because they are filled differently: printers and languages
  // through the objects bound below, the readers by ShowState.
  m_printers = new wxChoice(this, IDC_PRINTER);
  m_readers = new wxChoice(this, IDC_READER);
  m_languages = new wxChoice(this, IDC_LANGUAGE);
  m_controls[IDC_PRINTER] = m_printers;
  m_dialog.Printers().Bind(m_printers);
  m_dialog.Languages().Bind(m_languages);
  Lay();
  // Command events rise from a control to its parent, so one handler on the dialog serves them
  // all. Binding comes last so that nothing raised during creation reaches OnControl while
  // m_controls is incomplete.
  Bind(wxEVT_RADIOBUTTON, &CTrovanelTrayWindow::OnControl, this);
  Bind(wxEVT_CHECKBOX, &CTrovanelTrayWindow::OnControl, this);
  Bind(wxEVT_CHOICE, &CTrovanelTrayWindow::OnControl, this);
  Bind(wxEVT_BUTTON, &CTrovanelTrayWindow::OnControl, this);
  Bind(wxEVT_TEXT, &CTrovanelTrayWindow::OnControl, this);
}

// The groups one under the other, each as wide as the widest. The resource's fixed places are the
// other platform's font units (too narrow for these fonts); its group icons have no pictures here, so
// the groups start at the dialog's edge instead of beside an empty band.
void CTrovanelTrayWindow::Lay() {
  auto group = [this](int id) {
    return new wxStaticBoxSizer(static_cast<wxStaticBox*>(m_controls[id]), wxVERTICAL);
  };
  wxSizerFlags item = wxSizerFlags().Expand().Border(wxALL, 3);
  // The printer list and the save-as folder in one column after their radios.
  auto* targets = new wxFlexGridSizer(2, 3, 8);
  // Column 1, with the printer list and the folder, takes the spare width; the radios in column 0
  // keep theirs.
  targets->AddGrowableCol(1);
  targets->Add(m_controls[IDC_RADIO_PRINT_TO], 0, wxALIGN_CENTRE_VERTICAL);
  targets->Add(m_printers, 1, wxEXPAND);
  targets->Add(m_controls[IDC_RADIO_SAVE_AS], 0, wxALIGN_CENTRE_VERTICAL);
  targets->Add(Row({{m_controls[IDC_SAVE_AS_DIR], 1}, {m_controls[IDC_BROWSE_SAVE_AS], 0}}), 1, wxEXPAND);
  wxStaticBoxSizer* print = group(IDC_GROUP_PRINT);
  auto* first = new wxBoxSizer(wxHORIZONTAL);
  first->Add(m_controls[IDC_RADIO_NO_PRINT], 0, wxALIGN_CENTRE_VERTICAL);
  first->AddStretchSpacer();
  first->Add(m_controls[IDC_PREVIEW], 0, wxALIGN_CENTRE_VERTICAL | wxLEFT, 16);
  print->Add(first, item);
  print->Add(m_controls[IDC_RADIO_DEFAULT], item);
  print->Add(m_controls[IDC_RADIO_CHOOSE], item);
  print->Add(targets, item);
  print->Add(m_controls[IDC_RADIO_MAIL], item);
  wxStaticBoxSizer* reader = group(IDC_GROUP_READER);
  reader->Add(Row({{m_readers, 0}, {m_controls[IDC_ANOTHER_READER], 1}, {m_controls[IDC_BROWSE_READER], 0}}),
              item);
  reader->Add(m_controls[IDC_LAUNCH_READER], item);
  wxStaticBoxSizer* language = group(IDC_GROUP_LANGUAGE);
  language->Add(m_languages, wxSizerFlags().Border(wxALL, 3));
  auto* last = new wxBoxSizer(wxHORIZONTAL);
  last->Add(m_controls[IDC_AUTO_CLOSE], 0, wxALIGN_CENTRE_VERTICAL);
  last->AddStretchSpacer();
  last->Add(m_controls[IDC_HIDE]);
  auto* all = new wxBoxSizer(wxVERTICAL);
  // Each part has 8 pixels at the left, right and top but none below, so the gaps between parts
  // are 8 and not 16; the spacer after the loop closes the bottom edge.
  for (wxSizer* part : std::initializer_list<wxSizer*>{print, reader, language, last}) {
    all->Add(part, wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT | wxTOP, 8));
  }
  all->AddSpacer(8);
  SetSizer(all);
}

// After a label changed: the controls placed again and the dialog as large as they need.
void CTrovanelTrayWindow::FitLabels() {
  Layout();
  Fit();
}

void CTrovanelTrayWindow::ShowState() {
  // An event let through now would make ReadControls copy half-written controls over the state.
  m_showing = TRUE;
  WORD language = m_dialog.GetLanguage();
  bool relabelled = false;
  for (const TControl& c : kControls) {
    wxWindow* control = m_controls[c.id];
    if (c.kind == 'r') static_cast<wxRadioButton*>(control)->SetValue(m_dialog.Check(c.id));
    if (c.kind == 'c') static_cast<wxCheckBox*>(control)->SetValue(m_dialog.Check(c.id));
    // ChangeValue raises no wxEVT_TEXT, unlike SetValue.
    if (c.kind == 'e') static_cast<wxTextCtrl*>(control)->ChangeValue(CClientDialogs::Text(m_dialog.Text(c.id)));
    // The |= calls Relabel for every control even after one has changed; a short-circuiting ||
    // would leave later labels in the old language. Edits hold the user's text and browse buttons
    // keep their dots.
    if (c.kind != 'e' && c.kind != 'b') relabelled |= Relabel(*control, m_dialog.GetLabel(c.id));
    control->Enable(m_dialog.IsEnabled(c.id));
  }
  m_printers->Enable(m_dialog.IsEnabled(IDC_PRINTER));
  // Refilled each time because the second entry depends on the language. Its index 1 stands for
  // READER_SPECIFIC, and OnControl relies on the same order.
  m_readers->Clear();
  m_readers->Append("PDF Auto.");
  m_readers->Append(Message(language, 21));
  m_readers->SetSelection(m_dialog.GetSelectedReader() == READER_SPECIFIC ? 1 : 0);
  if (relabelled) FitLabels();
  m_showing = FALSE;
}

// Leaves out the three lists: their choices reach the state through the OnControl branches.
void CTrovanelTrayWindow::ReadControls() {
  for (const TControl& c : kControls) {
    wxWindow* control = m_controls[c.id];
    if (c.kind == 'r') m_dialog.Check(c.id) = static_cast<wxRadioButton*>(control)->GetValue();
    if (c.kind == 'c') m_dialog.Check(c.id) = static_cast<wxCheckBox*>(control)->GetValue();
    if (c.kind == 'e') m_dialog.Text(c.id) = static_cast<wxTextCtrl*>(control)->GetValue().utf8_str().data();
  }
}

// Also runs for each change typed into an edit, which ends in OnSettingChanged. The controls are
// read before the branch, so the handlers work on what the window shows.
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
  // The controls are read before the picked folder is stored; the other way round, the old text of
  // the edit would overwrite it. The edit shows the new folder once OnControl calls ShowState.
  ReadControls();
  m_dialog.Text(IDC_SAVE_AS_DIR) = picker.GetPath().utf8_str().data();
  m_dialog.SaveSettings();
}

void CTrovanelTrayWindow::OnBrowseReader() {
  CMyFileDialog picker(this, TRUE, "Tous les executables|*.exe|Tous les fichiers|*.*||", nullptr, nullptr,
                       OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
  if (picker.DoModal() != wxID_OK) return;
  // As with the folder, reading must come before the new path is set.
  ReadControls();
  m_dialog.Text(IDC_ANOTHER_READER) = picker.GetFileBuffer();
  m_dialog.SaveSettings();
}

void CTrovanelTrayWindow::OnExit() {
  CString question = CClientMessages::FormatMessageWithLevel(m_dialog.GetLanguage(), MSG_LEVEL_NONE, 152, "TrovanelTray");
  wxMessageDialog ask(this, CClientDialogs::Text(question), Message(m_dialog.GetLanguage(), 2), wxYES_NO | wxICON_QUESTION);
  if (ask.ShowModal() == wxID_YES) EndRun();
}

// Ends the main loop but does not destroy the window. The timer is stopped so that no later tick
// can end the run again.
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
  // The first test comes at tick 200, so a client window has 20 s to appear after the start. The
  // window search is last in the condition and runs only when the other tests pass.
  if (!m_dialog.IsPlugIn() && m_ticks % 200 == 0 && m_dialog.Check(IDC_AUTO_CLOSE) &&
      !CRemoteClientWindows::IsRemoteClientWindowOpen()) {
    // EndRun returns here, so the rest of this tick still runs.
    EndRun();
  }
  // Every tenth tick, that is once a second.
  if (m_ticks % 10 == 0) CRemoteClientWindows::ApplyFoxitSettings();
  if (Relabel(*m_controls[IDC_RADIO_DEFAULT], m_dialog.GetDefaultPrinterLabel())) FitLabels();
}

// OnTimer calls this ten times a second; comparing first spares an unchanged label the repaint and
// the dialog a new layout.
bool CTrovanelTrayWindow::Relabel(wxWindow& control, const CString& label) {
  wxString text = CClientDialogs::Text(label);
  if (control.GetLabel() == text) return false;
  control.SetLabel(text);
  return true;
}

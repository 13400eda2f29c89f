// The tray icon with its balloon, the tray menu, the context menu that holds the system menu's
// entries, and the commands of both.
#include "client/tray/TrovanelTrayWindow.h"

#include <wx/artprov.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/taskbar.h>

#include "client/agent/ClientContext.h"
#include "client/agent/ClientMessages.h"
#include "client/agent/ClientSettings.h"
#include "client/dialogs/ClientDialogs.h"
#include "client/tray/AboutDlg.h"
#include "client/tray/TrayBalloon.h"
#include "commonlibcpp/base/ErrorText.h"
#include "platform/Shell.h"

namespace {

// Passes the icon's mouse clicks on as the Windows messages that OnTrayNotify expects. The popup
// menu's events arrive at the icon, not at the window, so they are bound here and turned back into
// command numbers.
class CTrayIcon : public wxTaskBarIcon {
 public:
  explicit CTrayIcon(CTrovanelTrayWindow& window) : m_window(window) {
    Bind(wxEVT_TASKBAR_LEFT_UP, [this](wxTaskBarIconEvent&) { m_window.OnTrayNotify(WM_LBUTTONUP); });
    Bind(wxEVT_TASKBAR_RIGHT_UP, [this](wxTaskBarIconEvent&) { m_window.OnTrayNotify(WM_RBUTTONUP); });
    Bind(wxEVT_MENU, [this](wxCommandEvent& event) { m_window.OnCommand(CTrovanelTrayWindow::CommandOf(event.GetId())); });
  }

 private:
  // The window owns this icon through m_icon, so the reference stays valid for the icon's life.
  CTrovanelTrayWindow& m_window;
};

wxString Message(WORD language, UINT id) { return CClientDialogs::Text(CClientMessages::FormatMessageNoLevel(language, id)); }

void AppendCheck(wxMenu* into, int command, const wxString& text, bool checked) {
  into->AppendCheckItem(CTrovanelTrayWindow::MenuId(command), text)->Check(checked);
}

}  // namespace

// Adding builds a new icon in place of any earlier one; removing takes it off the tray before it
// is destroyed. The balloon comes with the first icon only, however often the icon is added again.
void CTrovanelTrayWindow::SetTrayIcon(BOOL add) {
  if (!add) {
    if (m_icon) m_icon->RemoveIcon();
    m_icon.reset();
    return;
  }
  m_icon = std::make_unique<CTrayIcon>(*this);
  CString tip;
  tip.Format("%s version %s", m_programName.GetString(), "4.7.0220");
  m_icon->SetIcon(wxArtProvider::GetIcon(wxART_PRINT, wxART_OTHER, wxSize(22, 22)), CClientDialogs::Text(tip.Left(127)));
  if (m_balloonShown) return;
  // Set before the attempt, so a balloon that could not be shown is not tried again.
  m_balloonShown = TRUE;
  CString text = CClientMessages::FormatMessageNoLevel(m_dialog.GetLanguage(), 143);
  CTrayBalloon::Show(m_programName.Left(63), text.Left(255));
}

INT_PTR CTrovanelTrayWindow::OnTrayNotify(UINT mouseMessage) {
  if (mouseMessage == WM_LBUTTONUP) {
    Show();
    // Show alone would leave a minimised window minimised, so it is restored and then raised.
    Iconize(false);
    Raise();
  } else if (mouseMessage == WM_RBUTTONUP) {
    ShowTrayMenu();
  }
  return 0;
}

// Builds the menu from the dialog's state; each command number carries its value in the form
// CTrovanelTrayDlg::OnCommand decodes. The caller owns the returned menu, and the menu owns its
// submenus.
wxMenu* CTrovanelTrayWindow::CreateTrayMenu() {
  // Comes first because the check marks below are taken from m_dialog.
  ReadControls();
  WORD language = m_dialog.GetLanguage();
  int mode = m_dialog.GetPrintMode();
  auto* menu = new wxMenu();
  auto* printing = new wxMenu();
  AppendCheck(printing, 40100, Message(language, 141), mode == 0);
  AppendCheck(printing, 40101, CClientDialogs::Text(m_dialog.GetDefaultPrinterLabel()), mode == 1);
  AppendCheck(printing, 40102, Message(language, 144), mode == 2);
  auto* printTo = new wxMenu();
  CStringArray names;
  m_dialog.Printers().GetPrinterNames(names);
  CString selected = m_dialog.Printers().GetSelectedPrinter();
  for (int i = 0; i < names.GetSize(); ++i) {
    // The number holds the printer's position in the list. A printer is ticked only in mode 5, so
    // the list's selection shows no mark while another mode is active.
    AppendCheck(printTo, 40500 + i, CClientDialogs::Text(names[i]), mode == 5 && names[i] == selected);
  }
  // The submenu carries a check mark of its own.
  printing->Append(new wxMenuItem(printing, wxID_ANY, CClientDialogs::Text(m_dialog.GetPrintToLabel()), wxEmptyString,
                                  wxITEM_CHECK, printTo))
      ->Check(mode == 5);
  // The last digit is the print mode, not the place in the menu: save-as is mode 3 and mail mode
  // 4.
  AppendCheck(printing, 40103, Message(language, 146), mode == 3);
  AppendCheck(printing, 40104, Message(language, 147), mode == 4);
  printing->AppendSeparator();
  AppendCheck(printing, 40008, Message(language, 148), m_dialog.Check(IDC_PREVIEW));
  menu->AppendSubMenu(printing, Message(language, 140));
  menu->AppendSeparator();
  auto* readers = new wxMenu();
  AppendCheck(readers, 40400 + READER_AUTO, "PDF Auto.", m_dialog.GetSelectedReader() == READER_AUTO);
  AppendCheck(readers, 40400 + READER_SPECIFIC, Message(language, 21), m_dialog.GetSelectedReader() == READER_SPECIFIC);
  readers->AppendSeparator();
  AppendCheck(readers, 40052, Message(language, 151), m_dialog.Check(IDC_LAUNCH_READER));
  menu->AppendSubMenu(readers, Message(language, 150));
  menu->AppendSeparator();
  auto* languages = new wxMenu();
  // The list's selection, not GetLanguage: with the default row chosen, GetLanguage returns the
  // language it resolved to, and the mark would land on that language's row.
  WORD chosen = m_dialog.Languages().GetSelectedLanguage();
  for (int row = 0; row < static_cast<int>(std::size(CComboBoxLanguage::kLanguages)); ++row) {
    AppendCheck(languages, 40200 + row, CClientDialogs::Text(m_dialog.GetLanguageRowLabel(row)),
                CComboBoxLanguage::kLanguages[row].id == chosen);
  }
  menu->AppendSubMenu(languages, Message(language, 20));
  menu->AppendSeparator();
  AppendCheck(menu, 40002, Message(language, 149) + wxString(' ', 29), m_dialog.Check(IDC_AUTO_CLOSE));
  menu->AppendSeparator();
  menu->Append(MenuId(40009), Message(language, 23));
  menu->AppendSeparator();
  menu->Append(MenuId(40001), Message(language, 22));
  return menu;
}

void CTrovanelTrayWindow::ShowTrayMenu() {
  // Built anew for each click, so labels and marks follow the current settings, and freed when
  // this method returns.
  std::unique_ptr<wxMenu> menu(CreateTrayMenu());
  if (m_icon) m_icon->PopupMenu(menu.get());
}

BOOL CTrovanelTrayWindow::OnCommand(int command) {
  if (command == 40001) {
    OnExit();
  } else if (command == 40009) {
    ShowAboutBox();
  } else if (m_dialog.OnCommand(static_cast<UINT>(command))) {
    ShowState();
  } else {
    return FALSE;
  }
  return TRUE;
}

void CTrovanelTrayWindow::BuildSystemMenu() {
  WORD language = m_dialog.GetLanguage();
  m_systemMenu = std::make_unique<wxMenu>();
  m_systemMenu->Append(MenuId(40001), Message(language, 22));
  m_systemMenu->AppendSeparator();
  m_systemMenu->Append(102, "Lo&g files...");
  m_systemMenu->AppendCheckItem(MenuId(40003), Message(language, 45));
  m_systemMenu->AppendSeparator();
  // Without this machine setting ApplyFoxitSettings does nothing, so the user's switch would have
  // no effect and is left out.
  if (RegGetHKLMTrovanelClientHideFoxit()) {
    m_systemMenu->AppendCheckItem(MenuId(40004), Message(language, 46));
    m_systemMenu->AppendSeparator();
  }
  m_systemMenu->Append(16, Message(language, 7) + "...");
  Bind(wxEVT_MENU, [this](wxCommandEvent& event) { OnSysCommand(CommandOf(event.GetId())); });
}

// Renews the marks from the store each time the menu opens, because OnSysCommand changes the
// settings and not the menu items. Other menus are passed over.
void CTrovanelTrayWindow::OnInitMenuPopup(wxMenu* menu) {
  if (menu != m_systemMenu.get()) return;
  menu->Check(MenuId(40003), RegGetHKCUTrovanelClientDebugMode());
  // The entry is missing when BuildSystemMenu left it out, hence the test for null.
  if (wxMenuItem* foxit = menu->FindItem(MenuId(40004))) foxit->Check(RegGetHKCUTrovanelClientDisableHideFoxit());
}

void CTrovanelTrayWindow::OnSysCommand(int command) {
  // The low four bits are masked off, as is usual for Windows system commands: 16 to 31 all open
  // the about box, while 102 gives 96 and goes on to its own branch.
  if ((command & ~0xF) == 16) {
    ShowAboutBox();
  } else if (command == 102) {
    CString folder = GetClientWorkDir();
    // ShellExecute reports success by a value above 32; anything up to 32 is an error.
    if (reinterpret_cast<INT_PTR>(ShellExecute(nullptr, "open", folder, nullptr, nullptr, SW_SHOWNORMAL)) <= 32) {
      CString text;
      text.Format("Ouverture du répertoire '%s' impossible (%s)", folder.GetString(), GetLastErrorText());
      wxMessageBox(CClientDialogs::Text(text), "TrovanelTray", wxOK | wxICON_ERROR, this);
    }
  } else if (command == 40001) {
    OnExit();
  } else if (command == 40003) {
    // Inverts the stored value rather than reading the item's mark, so the store alone decides the
    // new state.
    RegSetHKCUTrovanelClientDebugMode(!RegGetHKCUTrovanelClientDebugMode());
  } else if (command == 40004) {
    RegSetHKCUTrovanelClientDisableHideFoxit(!RegGetHKCUTrovanelClientDisableHideFoxit());
  }
}

void CTrovanelTrayWindow::ShowAboutBox() {
  // Can live on the stack because ShowModal returns only after the box is closed.
  CAboutDlg about(this, m_programName);
  about.ShowModal();
}

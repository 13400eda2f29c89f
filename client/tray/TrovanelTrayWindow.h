// The window of the tray program's settings dialog (102): the controls laid out by sizers (fitted again
// when a label changes) and bound to a CTrovanelTrayDlg, the notification-area icon (its balloon a
// desktop notification) with its menu, the dialog's context menu in place of the system menu it cannot
// extend on Linux, and the 100 ms timer that relabels the default printer, keeps the Foxit reader's
// window in line with the settings and, in the tray build, ends the program once no remote-desktop
// client window is left (tested every 20 s while automatic exit is checked). Menu commands:
// TrovanelTrayMenus.cpp.
#pragma once

// Ours first: the toolkit's headers then keep their own _T.
#include "platform/Win32Types.h"

#include <wx/dialog.h>
#include <wx/timer.h>

#include <map>
#include <memory>

#include "client/tray/TrovanelTrayDlg.h"

class wxChoice;
class wxTaskBarIcon;
class wxMenu;

// The mouse messages of the icon's notification.
#define WM_LBUTTONUP 0x0202
#define WM_RBUTTONUP 0x0205

class CTrovanelTrayWindow : public wxDialog {
 public:
  CTrovanelTrayWindow(CTrovanelTrayDlg& dialog, LPCTSTR programName);
  ~CTrovanelTrayWindow() override;

  // The toolkit's menu ids stay below 0x7FFF: a command's id is the command less this offset (the
  // system commands 16 and 102 keep theirs).
  static constexpr int kMenuIdOffset = 20000;
  static int MenuId(int command) { return command > kMenuIdOffset ? command - kMenuIdOffset : command; }
  static int CommandOf(int menuId) { return menuId > 1000 ? menuId + kMenuIdOffset : menuId; }

  // TRUE adds the icon (and shows its balloon once per run), FALSE removes it.
  void SetTrayIcon(BOOL add);
  // Left button up restores the dialog, right button up opens the tray menu; 0.
  INT_PTR OnTrayNotify(UINT mouseMessage);
  // The tray menu, built afresh from the dialog's state; ShowTrayMenu shows and destroys it.
  wxMenu* CreateTrayMenu();
  void ShowTrayMenu();
  // A menu command (tray or context menu); FALSE when it is none of them.
  BOOL OnCommand(int command);
  // The context menu holding the system menu's entries, built once at the start.
  wxMenu& GetSystemMenu() { return *m_systemMenu; }
  // Before the system menu opens: the check marks from the registry.
  void OnInitMenuPopup(wxMenu* menu);
  void OnSysCommand(int command);
  void OnTimer();
  // Asks, then stores the position, removes the icon and ends the dialog on Yes.
  void OnExit();
  void OnHide() { Hide(); }
  void OnBrowseSaveAsDir();
  void OnBrowseReader();
  void ShowAboutBox();
  int GetTickCount() const { return m_ticks; }

 private:
  void Build();
  void Lay();
  void FitLabels();
  // Whether the label differed and was replaced.
  static bool Relabel(wxWindow& control, const CString& label);
  void BuildSystemMenu();
  void ShowState();
  void ReadControls();
  void OnControl(wxCommandEvent& event);
  void EndRun();

  CTrovanelTrayDlg& m_dialog;
  CString m_programName;
  std::map<int, wxWindow*> m_controls;
  wxChoice* m_printers = nullptr;
  wxChoice* m_readers = nullptr;
  wxChoice* m_languages = nullptr;
  std::unique_ptr<wxTaskBarIcon> m_icon;
  std::unique_ptr<wxMenu> m_systemMenu;
  BOOL m_balloonShown = FALSE;
  wxTimer m_timer;
  int m_ticks = 0;
  BOOL m_showing = FALSE;
};

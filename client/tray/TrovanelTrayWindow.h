// The window of the tray program's settings dialog (102): the controls laid out in dialog units and
// bound to a CTrovanelTrayDlg, the notification-area icon with its menu, and the 100 ms timer that
// relabels the default printer and, in the tray build, ends the program once no remote-desktop client
// window is left (tested every 20 s while automatic exit is checked).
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

class CTrovanelTrayWindow : public wxDialog {
 public:
  CTrovanelTrayWindow(CTrovanelTrayDlg& dialog, LPCTSTR programName);
  ~CTrovanelTrayWindow() override;

  // The toolkit's menu ids stay below 0x7FFF: a command's id is the command less this offset.
  static constexpr int kMenuIdOffset = 20000;
  static int MenuId(int command) { return command - kMenuIdOffset; }
  // The tray menu, built afresh from the dialog's state.
  wxMenu* BuildTrayMenu();
  void OnMenuCommand(int menuId);
  void OnTimerTick();
  // Asks, then stores the position, removes the icon and ends the dialog on Yes.
  void OnExit();
  int GetTickCount() const { return m_ticks; }

 private:
  void Build();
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
  wxTimer m_timer;
  int m_ticks = 0;
  BOOL m_showing = FALSE;
};

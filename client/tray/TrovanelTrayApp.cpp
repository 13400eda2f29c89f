#include "client/tray/TrovanelTrayApp.h"

#include <wx/app.h>

#include "client/dialogs/ClientDialogs.h"
#include "client/tray/TrayInstanceLock.h"
#include "client/tray/TrovanelTrayDlg.h"
#include "client/tray/TrovanelTrayWindow.h"

int CTrovanelTrayApp::InitInstance() {
  CTrayInstanceLock lock;
  if (!lock.Acquire(CTrovanelTrayDlg::GetTitle(m_programName))) return 0;
  if (!CClientDialogs::StartToolkit()) return 1;
  CTrovanelTrayDlg dialog(m_plugIn);
  {
    auto* window = new CTrovanelTrayWindow(dialog, m_programName);
    // Shown once, then hidden: the program lives in the notification area.
    window->Show();
    window->CallAfter([window] { window->Hide(); });
    wxTheApp->OnRun();
    window->Destroy();
  }
  wxTheApp->OnExit();
  wxEntryCleanup();
  return 0;
}

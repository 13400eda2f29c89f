/*
 * Runs a tray program from its command line to the toolkit's clean-up. InitInstance renews the
 * shortcuts before it takes the lock, so a second run does that much and then ends with 0. The
 * toolkit starts only for the run that holds the lock.
 */
#include "client/tray/TrovanelTrayApp.h"

#include <wx/app.h>

#include "client/dialogs/ClientDialogs.h"
#include "client/tray/TrayBalloon.h"
#include "client/tray/TrayInstanceLock.h"
#include "client/tray/TrovanelTrayDlg.h"
#include "client/tray/TrovanelTrayWindow.h"
#include "commonlibcpp/base/CommandLineCheck.h"
#include "commonlibcpp/base/CommandLineParser.h"
#include "commonlibcpp/base/PathUtils.h"
#include "commonlibcpp/base/Shortcuts.h"
#include "commonlibcpp/log/LogFactory.h"
#include "platform/Environment.h"
#include "productcommon/common/TrovanelCommon.h"

namespace {

const char kShortcutFolder[] = "Brevok\\Trovanel Client";

// The log file beside the client's, in the user's private folder; a failure leaves the lines unwritten.
void StartLogging() {
  PublishPrivateTemp();
  CLogFactory& factory = CLogFactory::Instance();
  CString errors;
  if (factory.LoadConfiguration("TrovanelTray", CTrovanelCommon::GetLoggerConfigTray(), errors, TRUE)) {
    factory.StartAppenders(errors);
  }
}

}  // namespace

int CTrovanelTrayApp::Run(int count, const char* const* arguments) {
  CommandLineParser parser;
  parser.AddOption("help", "Display help screen", FALSE, FALSE, "?", "h");
  int exitCode = 0;
  return CheckCommandLine(parser, count, arguments, exitCode) ? InitInstance() : exitCode;
}

int CTrovanelTrayApp::InitInstance() {
  StartLogging();
  // Failures are ignored: the shortcuts are a convenience.
  CreateProgramsShortcut(m_programName, nullptr, nullptr, nullptr, kShortcutFolder, FALSE);
  CreateProgramsShortcut("Trovanel Client", GetModulePath(), nullptr, nullptr, kShortcutFolder, TRUE);
  // A local of this method, so the lock covers the whole event loop and is released on each
  // return.
  CTrayInstanceLock lock;
  if (!lock.Acquire(CTrovanelTrayDlg::GetTitle(m_programName))) return 0;
  if (!CClientDialogs::StartToolkit()) return 1;
  CTrovanelTrayDlg dialog(m_plugIn);
  {
    auto* window = new CTrovanelTrayWindow(dialog, m_programName);
    // Shown once, then hidden: the program lives in the notification area.
    window->Show();
    // Queued, so the window is hidden only once the event loop started below is running.
    window->CallAfter([window] { window->OnHide(); });
    wxTheApp->OnRun();
    // The toolkit deletes a top-level window with a delay, so the dialog state it was built on is
    // declared outside this block and outlives the clean-up.
    window->Destroy();
  }
  wxTheApp->OnExit();
  wxEntryCleanup();
  CTrayBalloon::Close();
  return 0;
}

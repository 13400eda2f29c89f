// The tray program under a virtual X server of the test's own: the programs themselves (a first run
// copies the machine values, a second run ends at once, automatic exit without a remote-desktop client
// window stores the position), the remote-desktop client windows found by their WM_CLASS, and the
// dialog's window with its tray menu. The dialog's screenshot is kept as TrayDialog.png.
// Ours first: the toolkit's headers then keep their own _T.
#include "platform/Win32Types.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/menu.h>

#include <chrono>
#include <thread>

#include "client/agent/ClientSettings.h"
#include "client/dialogs/ClientDialogs.h"
#include "client/tray/RemoteClientWindows.h"
#include "client/tray/TrovanelTrayDlg.h"
#include "client/tray/TrovanelTrayWindow.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/SpoolerFixture.h"
#include "platform/tests/XvfbServer.h"

// Last: it brings Xlib, whose macros (None, Status, Bool) would break the headers above.
#include "platform/tests/WindowTestSupport.h"

using namespace window_test;

extern char** environ;

namespace {

pid_t Start(const char* program) {
  pid_t pid = -1;
  char* argv[] = {const_cast<char*>(program), nullptr};
  if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) return -1;
  return pid;
}

// The exit status once the process ended within the time, else -1 (the process is left running).
int WaitFor(pid_t pid, std::chrono::seconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return -1;
}

// A top-level X window of the WM_CLASS, kept while the object lives.
class ClassWindow {
 public:
  explicit ClassWindow(const char* windowClass) : m_display(XOpenDisplay(nullptr)) {
    m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 10, 10, 0, 0, 0);
    XClassHint hint{const_cast<char*>("client"), const_cast<char*>(windowClass)};
    XSetClassHint(m_display, m_window, &hint);
    XSync(m_display, False);
  }
  ~ClassWindow() {
    XDestroyWindow(m_display, m_window);
    XCloseDisplay(m_display);
  }

 private:
  Display* m_display;
  Window m_window;
};

}  // namespace

class TrayGuiTest : public SpoolerFixture {
 protected:
  TrayGuiTest() : m_display("DISPLAY", m_x.Display().c_str()), m_runtime("XDG_RUNTIME_DIR", (m_root / "run").c_str()) {
    mkdir((m_root / "run").c_str(), 0700);
  }
  void SetUp() override {
    SpoolerFixture::SetUp();
    ASSERT_FALSE(m_x.Display().empty()) << "Xvfb did not start";
  }

  XvfbServer m_x;
  ScopedEnv m_display;
  ScopedEnv m_runtime;
  ScopedEnv m_lang{"LANG", "C"};
};

TEST_F(TrayGuiTest, FirstRunCopiesMachineValuesSecondRunEndsAndAutoExitStoresThePosition) {
  RegSetHKLMTrovanelClientPrintingMode(3);
  RegSetHKLMTrovanelClientSaveAsDir("/srv/out");
  pid_t first = Start(TROVANEL_TRAY_PROGRAM);
  ASSERT_GT(first, 0);
  std::this_thread::sleep_for(std::chrono::seconds(3));
  pid_t second = Start(TROVANEL_TRAY_PROGRAM);
  EXPECT_EQ(WaitFor(second, std::chrono::seconds(10)), 0) << "a second run shows nothing and ends";
  EXPECT_EQ(RegGetHKCUTrovanelClientPrintingMode(), 3);
  EXPECT_EQ(RegGetHKCUTrovanelClientSaveAsDir(), "/srv/out");

  int status = WaitFor(first, std::chrono::seconds(40));
  if (status < 0) {
    kill(first, SIGKILL);
    waitpid(first, nullptr, 0);
  }
  EXPECT_EQ(status, 0) << "no remote-desktop client window: the run ends by itself";
  int left = 0;
  EXPECT_TRUE(RegQueryHKCUTrovanelClientWindowLeft(left)) << "the position is stored";
}

TEST_F(TrayGuiTest, RemoteClientWindowsAreFoundByClass) {
  struct {
    const char* windowClass;
    BOOL remote;
  } cases[] = {{"xfreerdp", TRUE},       {"wfica", TRUE},       {"WMFrame", TRUE}, {"TscShellContainerClass", TRUE},
               {"WFShell", FALSE},       {"wfcrun32class", FALSE}, {"XTerm", FALSE}, {"TransparentWindows", FALSE}};
  for (const auto& c : cases) EXPECT_EQ(CRemoteClientWindows::IsRemoteClientClass(c.windowClass), c.remote) << c.windowClass;

  EXPECT_FALSE(CRemoteClientWindows::IsRemoteClientWindowOpen());
  {
    ClassWindow helper("WFShell");
    EXPECT_FALSE(CRemoteClientWindows::IsRemoteClientWindowOpen()) << "a helper window alone keeps nothing alive";
    ClassWindow session("xfreerdp");
    EXPECT_TRUE(CRemoteClientWindows::IsRemoteClientWindowOpen()) << "unmapped windows count too";
  }
  EXPECT_FALSE(CRemoteClientWindows::IsRemoteClientWindowOpen());
}

TEST_F(TrayGuiTest, DialogWindowAndTrayMenuFollowTheSettings) {
  AddLocalPort("/dev/null");
  AddTestPrinter("Alpha", "/dev/null");
  AddTestPrinter("Beta", "/dev/null");
  RegSetHKCUTrovanelClientPreview(TRUE);
  ASSERT_TRUE(CClientDialogs::StartToolkit());
  wxInitAllImageHandlers();
  CTrovanelTrayDlg dialog(TRUE);
  auto* window = new CTrovanelTrayWindow(dialog, "TrovanelTrayForPlugIn");
  window->Move(20, 20);
  window->Show();
  for (int i = 0; i < 20 && !window->IsShownOnScreen(); ++i) {
    wxTheApp->Yield(true);
    wxMilliSleep(50);
  }
  EXPECT_EQ(window->GetTitle(), "TrovanelTrayForPlugIn Version 4.7");
  EXPECT_FALSE(window->FindWindow(IDC_AUTO_CLOSE)->IsShown()) << "the plug-in build hides automatic exit";
  EXPECT_TRUE(SaveScreenshot(*window, "TrayDialog"));

  std::unique_ptr<wxMenu> menu(window->BuildTrayMenu());
  wxMenuItem* beta = menu->FindItem(CTrovanelTrayWindow::MenuId(40501));
  ASSERT_NE(beta, nullptr);
  EXPECT_EQ(beta->GetItemLabelText(), "Beta");
  EXPECT_FALSE(beta->IsChecked()) << "no printer is checked outside mode 5";
  window->OnMenuCommand(CTrovanelTrayWindow::MenuId(40501));
  EXPECT_EQ(RegGetHKCUTrovanelClientPrintingMode(), 5);
  EXPECT_EQ(RegGetHKCUTrovanelClientPrinterTo(), "Beta");
  EXPECT_TRUE(window->FindWindow(IDC_PRINTER)->IsEnabled());
  menu.reset(window->BuildTrayMenu());
  EXPECT_TRUE(menu->FindItem(CTrovanelTrayWindow::MenuId(40501))->IsChecked());
  EXPECT_NE(menu->FindItem(CTrovanelTrayWindow::MenuId(40002)), nullptr) << "the menu keeps automatic exit";
  window->Destroy();
  wxTheApp->Yield(true);
}

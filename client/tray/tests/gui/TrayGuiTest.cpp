// The tray program under a virtual X server of the test's own: the programs themselves (a first run
// copies the machine values and makes its shortcut, a second run ends at once, automatic exit without
// a remote-desktop client window stores the position), the remote-desktop client windows found by
// their WM_CLASS, the Foxit reader's window kept in line with the settings, and the dialog's window with
// its menus and about box. Screenshots: TrayDialog.png, TrayDialog-fr.png, TrayMenu.png, TrayAbout.png,
// each window's labels whole and none blank (window_test::CheckedScreenshot); no test leaves a warning
// of the toolkit. There is no session bus: the balloon becomes a log line.
// Ours first: the toolkit's headers then keep their own _T.
#include "platform/Win32Types.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/choice.h>
#include <wx/menu.h>

#include <dlfcn.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "client/agent/ClientSettings.h"
#include "client/dialogs/ClientDialogs.h"
#include "client/tray/AboutDlg.h"
#include "client/tray/RemoteClientWindows.h"
#include "client/tray/TrayInstanceLock.h"
#include "client/tray/TrovanelTrayDlg.h"
#include "client/tray/TrovanelTrayWindow.h"
#include "commonlibcpp/log/LogFactory.h"
#include "commonlibcpp/log/tests/CaptureAppender.h"
#include "productcommon/controls/Hyperlink.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/SpoolerFixture.h"
#include "platform/tests/WaitUntil.h"
#include "platform/tests/XvfbServer.h"

// Last: it brings Xlib, whose macros (None, Status, Bool) would break the headers above.
#include "platform/tests/WindowChecks.h"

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

// Whether a process holds a flock on the file, from the kernel's list (taking the lock here to find out
// would keep the program from it).
bool IsFileLocked(const std::string& path) {
  struct stat info{};
  if (stat(path.c_str(), &info) != 0) return false;
  std::ifstream locks("/proc/locks");
  std::string line;
  std::string inode = ":" + std::to_string(info.st_ino) + " ";
  while (std::getline(locks, line)) {
    if (line.find("FLOCK") != std::string::npos && line.find(inode) != std::string::npos) return true;
  }
  return false;
}

// A top-level X window of the WM_CLASS, kept while the object lives.
class ClassWindow {
 public:
  explicit ClassWindow(const char* windowClass, bool mapped = false) : m_display(XOpenDisplay(nullptr)) {
    // A loaded server may refuse a connection for a moment; a test never goes on without one.
    WaitUntil([this] { return m_display || (m_display = XOpenDisplay(nullptr)) != nullptr; });
    if (!m_display) throw std::runtime_error("no connection to the test's X server");
    m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 10, 10, 0, 0, 0);
    XClassHint hint{const_cast<char*>("client"), const_cast<char*>(windowClass)};
    XSetClassHint(m_display, m_window, &hint);
    if (mapped) XMapWindow(m_display, m_window);
    XSync(m_display, False);
  }
  ~ClassWindow() {
    XDestroyWindow(m_display, m_window);
    XCloseDisplay(m_display);
  }
  bool IsMapped() const {
    XWindowAttributes attributes{};
    XGetWindowAttributes(m_display, m_window, &attributes);
    return attributes.map_state != IsUnmapped;
  }

 private:
  Display* m_display;
  Window m_window;
};

// The screen while the menu is open at the window's corner, then the menu closed again.
bool SaveMenuScreenshot(wxWindow& window, wxMenu& menu, const std::string& name) {
  bool saved = false;
  int ticks = 0;
  wxTimer timer;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (++ticks < 5) return;
    timer.Stop();
    wxRect at = window.GetScreenRect();
    saved = SaveScreenArea(wxRect(at.x, at.y, 500, 400), name);
    // The toolkit has no call that closes a menu it tracks; its GTK menu does.
    auto popdown = reinterpret_cast<void (*)(void*)>(dlsym(RTLD_DEFAULT, "gtk_menu_popdown"));
    if (popdown) popdown(menu.m_menu);
  });
  timer.Start(100);
  window.PopupMenu(&menu, 0, 0);
  return saved;
}

}  // namespace

class TrayGuiTest : public SpoolerFixture {
 protected:
  TrayGuiTest()
      : m_display("DISPLAY", m_x.Display().c_str()),
        m_runtime("XDG_RUNTIME_DIR", (m_root / "run").c_str()),
        m_bus("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (m_root / "no-bus")).c_str()),
        m_dataHome("XDG_DATA_HOME", (m_root / "share").c_str()) {
    mkdir((m_root / "run").c_str(), 0700);
  }
  void SetUp() override {
    SpoolerFixture::SetUp();
    ASSERT_FALSE(m_x.Display().empty()) << "Xvfb did not start";
    RecordToolkitWarnings();
    ToolkitWarnings().clear();
  }
  // No test ends with a warning of the toolkit (a control given less than its minimum size, ...).
  void TearDown() override {
    EXPECT_EQ(std::vector<std::string>{}, ToolkitWarnings());
    SpoolerFixture::TearDown();
  }

  XvfbServer m_x;
  ScopedEnv m_display;
  ScopedEnv m_runtime;
  ScopedEnv m_bus;
  ScopedEnv m_dataHome;
  ScopedEnv m_lang{"LANG", "C"};
};

TEST_F(TrayGuiTest, FirstRunCopiesMachineValuesSecondRunEndsAndAutoExitStoresThePosition) {
  RegSetHKLMTrovanelClientPrintingMode(3);
  RegSetHKLMTrovanelClientSaveAsDir("/srv/out");
  pid_t first = Start(TROVANEL_TRAY_PROGRAM);
  ASSERT_GT(first, 0);
  // The first run holds its lock and has copied the machine values, however long its start takes.
  std::string lock = CTrayInstanceLock::GetLockPath(CTrovanelTrayDlg::GetTitle("TrovanelTray")).GetString();
  EXPECT_TRUE(WaitUntil([&] { return IsFileLocked(lock); })) << lock;
  EXPECT_TRUE(WaitUntil([] {
    return RegGetHKCUTrovanelClientSaveAsDir() == "/srv/out" && RegGetHKCUTrovanelClientPrintingMode() == 3;
  }));
  pid_t second = Start(TROVANEL_TRAY_PROGRAM);
  EXPECT_EQ(WaitFor(second, std::chrono::seconds(60)), 0) << "a second run shows nothing and ends";
  EXPECT_TRUE(std::filesystem::exists(m_root / "share/applications/Brevok/Trovanel Client/Trovanel Client.desktop"));

  int status = WaitFor(first, std::chrono::seconds(120));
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

  // A client whose class no rule knows counts once the setting names it (without case).
  ClassWindow other("Vendor-Session");
  EXPECT_FALSE(CRemoteClientWindows::IsRemoteClientWindowOpen());
  RegSetHKLMTrovanelClientIcaWindowClass("vendor-session");
  EXPECT_TRUE(CRemoteClientWindows::IsRemoteClientWindowOpen());
}

TEST_F(TrayGuiTest, FoxitWindowFollowsTheSettingsOnlyWithAutoHide) {
  ClassWindow foxit("classFoxitReader", true);
  RegSetHKCUTrovanelClientPreview(FALSE);
  CRemoteClientWindows::ApplyFoxitSettings();
  EXPECT_TRUE(foxit.IsMapped()) << "without AutoHideFoxit the window is left alone";

  RegSetHKLMTrovanelClientHideFoxit(TRUE);
  CRemoteClientWindows::ApplyFoxitSettings();
  EXPECT_FALSE(foxit.IsMapped());
  CRemoteClientWindows::ApplyFoxitSettings();
  EXPECT_FALSE(foxit.IsMapped()) << "a hidden window stays found";
  RegSetHKCUTrovanelClientPreview(TRUE);
  CRemoteClientWindows::ApplyFoxitSettings();
  EXPECT_TRUE(foxit.IsMapped()) << "preview shows it again";
  RegSetHKCUTrovanelClientPreview(FALSE);
  RegSetHKCUTrovanelClientDisableHideFoxit(TRUE);
  CRemoteClientWindows::ApplyFoxitSettings();
  EXPECT_TRUE(foxit.IsMapped()) << "DisableHideFoxit keeps it shown";
}

TEST_F(TrayGuiTest, DialogWindowMenusAndAboutBoxFollowTheSettings) {
  AddLocalPort("/dev/null");
  AddTestPrinter("Alpha", "/dev/null");
  AddTestPrinter("Beta", "/dev/null");
  RegSetHKCUTrovanelClientPreview(TRUE);
  ASSERT_TRUE(CClientDialogs::StartToolkit());
  wxInitAllImageHandlers();
  CLogger* log = CLogFactory::Instance().GetLogger("net.brevok.Trovanel.TrovanelTray");
  CCaptureAppender capture("Capture", PRIORITY_ALL);
  log->AddAppender(&capture);
  CTrovanelTrayDlg dialog(TRUE);
  auto* window = new CTrovanelTrayWindow(dialog, "TrovanelTrayForPlugIn");
  log->SetAppenders({});
  std::vector<CString> texts = capture.Texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].Find("TrovanelTrayForPlugIn: Click here to modify printing options"), -1)
      << "no session bus: the balloon is a log line";

  window->Move(20, 20);
  window->Show();
  EXPECT_TRUE(WaitUntil([&] {
    wxTheApp->Yield(true);
    return window->IsShownOnScreen();
  }));
  EXPECT_EQ(window->GetTitle(), "TrovanelTrayForPlugIn Version 4.7");
  EXPECT_FALSE(window->FindWindow(IDC_AUTO_CLOSE)->IsShown()) << "the plug-in build hides automatic exit";
  for (int browse : {IDC_BROWSE_SAVE_AS, IDC_BROWSE_READER}) {
    EXPECT_EQ(wxStripMenuCodes(window->FindWindow(browse)->GetLabel()), "...") << browse;
  }
  CheckedScreenshot(*window, "TrayDialog");
  EXPECT_LE(EmptySpaceLeft(*window), 16);
  EXPECT_LE(EmptySpaceBelow(*window), 24);

  std::unique_ptr<wxMenu> menu(window->CreateTrayMenu());
  wxMenuItem* beta = menu->FindItem(CTrovanelTrayWindow::MenuId(40501));
  ASSERT_NE(beta, nullptr);
  EXPECT_EQ(beta->GetItemLabelText(), "Beta");
  EXPECT_FALSE(beta->IsChecked()) << "no printer is checked outside mode 5";
  EXPECT_TRUE(window->OnCommand(40501));
  EXPECT_EQ(RegGetHKCUTrovanelClientPrintingMode(), 5);
  EXPECT_EQ(RegGetHKCUTrovanelClientPrinterTo(), "Beta");
  EXPECT_TRUE(window->FindWindow(IDC_PRINTER)->IsEnabled());
  menu.reset(window->CreateTrayMenu());
  EXPECT_TRUE(menu->FindItem(CTrovanelTrayWindow::MenuId(40501))->IsChecked());
  EXPECT_NE(menu->FindItem(CTrovanelTrayWindow::MenuId(40002)), nullptr) << "the menu keeps automatic exit";
  EXPECT_TRUE(SaveMenuScreenshot(*window, *menu, "TrayMenu"));

  // The system menu's entries: the trace mode's check mark follows the registry; without
  // AutoHideFoxit there is no Foxit entry.
  wxMenu& system = window->GetSystemMenu();
  EXPECT_EQ(system.FindItem(CTrovanelTrayWindow::MenuId(40004)), nullptr);
  window->OnSysCommand(40003);
  window->OnInitMenuPopup(&system);
  EXPECT_TRUE(RegGetHKCUTrovanelClientDebugMode());
  EXPECT_TRUE(system.IsChecked(CTrovanelTrayWindow::MenuId(40003)));
  window->OnSysCommand(40003);
  window->OnInitMenuPopup(&system);
  EXPECT_FALSE(system.IsChecked(CTrovanelTrayWindow::MenuId(40003)));

  // Both menus show the same about box.
  int shown = 0;
  for (int fromSystemMenu = 0; fromSystemMenu < 2; ++fromSystemMenu) {
    WhenShown about(100, [&](wxDialog& box) {
      ++shown;
      EXPECT_EQ(Control<wxWindow>(box, IDC_ABOUT_VERSION)->GetLabel(), "TrovanelTrayForPlugIn Version 4.7.0220");
      EXPECT_EQ(box.GetTitle(), wxString::FromUTF8("À propos de TrovanelTray"));
      EXPECT_EQ(Control<CHyperlink>(box, IDC_ABOUT_CONTACT)->GetTarget(), "mailto:contact@brevok.com");
      if (fromSystemMenu) {
        CheckedScreenshot(box, "TrayAbout");
      }
    });
    if (fromSystemMenu) {
      window->OnSysCommand(16);
    } else {
      EXPECT_TRUE(window->OnCommand(40009));
    }
  }
  EXPECT_EQ(shown, 2);

  // The French labels are longer: the dialog grows to them.
  auto* languages = Control<wxChoice>(*window, IDC_LANGUAGE);
  languages->SetSelection(languages->FindString(wxString::FromUTF8("Fran\xC3\xA7" "ais")));
  wxCommandEvent chosen(wxEVT_CHOICE, IDC_LANGUAGE);
  chosen.SetEventObject(languages);
  languages->GetEventHandler()->ProcessEvent(chosen);
  EXPECT_EQ(window->FindWindow(IDC_GROUP_READER)->GetLabel(),
            wxString::FromUTF8("Logiciel de pr\xC3\xA9visualisation/impression"));
  CheckedScreenshot(*window, "TrayDialog-fr");
  window->Destroy();
  wxTheApp->Yield(true);
}

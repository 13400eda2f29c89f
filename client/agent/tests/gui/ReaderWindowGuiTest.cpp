// The reader's and the tray program's windows on an Xvfb of the test's own: windows of another client
// found by WM_CLASS and title, and the requests the agent sends to show them, read by the test acting
// as the window manager (it holds the root's redirection, so every request comes to it).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "client/agent/ClientStartup.h"
#include "client/agent/ReaderWindow.h"
#include "commonlibcpp/log/tests/CaptureAppender.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/XvfbServer.h"

// Last: Xlib's macros (None, Status, Bool) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// Three parties meet on one private X display: m_app owns the windows, m_wm plays the window
// manager, and the code under test looks windows up and asks for changes. As m_wm holds the root's
// redirection, mapping a window only queues a request for it, which Requests() turns into text for
// comparison. That queue outlives each step, so a test that compares requests first drains those
// its own windows caused.
class ReaderWindowGuiTest : public ::testing::Test {
 protected:
  ReaderWindowGuiTest()
      : m_display("DISPLAY", m_x.Display().c_str()),
        m_logger("test.windows", PRIORITY_DEBUG, FALSE),
        m_capture("capture", 10000) {
    m_logger.AddAppender(&m_capture);
    m_context.SetLogger(&m_logger);
    m_wm = XOpenDisplay(nullptr);
    m_app = XOpenDisplay(nullptr);
    if (m_wm) {
      // The server lets only one client at a time hold SubstructureRedirectMask on a window. The
      // XSync after it makes sure the selection is in force before m_app maps anything.
      XSelectInput(m_wm, DefaultRootWindow(m_wm), SubstructureRedirectMask | SubstructureNotifyMask);
      XSync(m_wm, False);
    }
  }
  ~ReaderWindowGuiTest() override {
    // Members are destroyed after this body, so both connections close while m_x still exists.
    // Either may be null, because the destructor also runs when SetUp failed.
    if (m_app) XCloseDisplay(m_app);
    if (m_wm) XCloseDisplay(m_wm);
  }
  // A fatal assertion can't stand in a constructor; failing here also keeps the test body from
  // running with a null display.
  void SetUp() override { ASSERT_TRUE(m_wm && m_app) << "Xvfb did not start"; }

  // Inside the class this method hides Xlib's type of the same name, hence ::Window below.
  HWND Window(const char* className, const char* title, unsigned long pid = 0) {
    ::Window window = XCreateSimpleWindow(m_app, DefaultRootWindow(m_app), 0, 0, 200, 100, 0, 0, 0);
    XClassHint hint = {const_cast<char*>("instance"), const_cast<char*>(className)};
    XSetClassHint(m_app, window, &hint);
    XStoreName(m_app, window, title);
    if (pid) {
      // For format 32 Xlib reads the data as an array of long, even where long has 64 bits, so pid
      // must be an unsigned long.
      XChangeProperty(m_app, window, XInternAtom(m_app, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&pid), 1);
    }
    // This arrives at m_wm as a MapRequest that nobody grants, so the window exists but stays
    // unmapped. The XSync then makes it visible to lookups over other connections.
    XMapWindow(m_app, window);
    XSync(m_app, False);
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(window));
  }

  // The requests that reached the window manager since the last call: "map", or a client message's
  // type with its first three items.
  std::vector<std::string> Requests() {
    // The round trip brings in all events the server has already sent to this connection; False
    // keeps them queued for the loop.
    XSync(m_wm, False);
    std::vector<std::string> requests;
    while (XPending(m_wm)) {
      XEvent event;
      XNextEvent(m_wm, &event);
      if (event.type == MapRequest) requests.push_back("map");
      if (event.type != ClientMessage) continue;
      char* type = XGetAtomName(m_wm, event.xclient.message_type);
      std::string text = type;
      XFree(type);
      bool atoms = text == "_NET_WM_STATE";
      for (int i = 0; i < 3; ++i) {
        long item = event.xclient.data.l[i];
        // Atom numbers are given out by the server, so they are compared by name. In _NET_WM_STATE
        // item 0 is the action and items 1 and 2 are atoms: 1 with the two maximise atoms reads
        // "_NET_WM_STATE 1 _NET_WM_STATE_MAXIMIZED_VERT _NET_WM_STATE_MAXIMIZED_HORZ". A zero item
        // stays "0".
        char* name = item > 0 && atoms && i > 0 ? XGetAtomName(m_wm, static_cast<Atom>(item)) : nullptr;
        text += " " + (name ? std::string(name) : std::to_string(item));
        if (name) XFree(name);
      }
      requests.push_back(text);
    }
    return requests;
  }

  bool Logged(const std::string& line) const { return m_capture.Contains(line); }

  // The order matters: m_display takes its value from m_x, so the server must be constructed
  // first.
  XvfbServer m_x;
  ScopedEnv m_display;
  CLogger m_logger;
  CCaptureAppender m_capture;
  CClientContext m_context;
  Display* m_wm = nullptr;
  Display* m_app = nullptr;
};

TEST_F(ReaderWindowGuiTest, WindowsFoundByClassAndTitle) {
  CReaderWindow reader(m_context);
  CX11Windows windows;
  EXPECT_EQ(reader.FindReaderWindow(windows), nullptr);
  HWND single = Window("AcrobatSDIWindow", "a.pdf");
  EXPECT_EQ(reader.FindReaderWindow(windows), single);
  // The first window is still there, so the changed result shows that class decides between the
  // two.
  HWND main = Window("AdobeAcrobat", "Reader");
  EXPECT_EQ(reader.FindReaderWindow(windows), main) << "the main window first";
  EXPECT_EQ(CReaderWindow::FindFoxitWindow(windows), nullptr);
  HWND foxit = Window("classFoxitReader", "Foxit");
  EXPECT_EQ(CReaderWindow::FindFoxitWindow(windows), foxit);
  EXPECT_TRUE(Logged("Finding AR window handle..."));

  EXPECT_EQ(CClientStartup::FindTrayWindow(), nullptr);
  Window("#32770", "Other");
  Window("gtk", "TrovanelTray");
  EXPECT_EQ(CClientStartup::FindTrayWindow(), nullptr) << "title and class must both fit";
  // The title differs in case from the one above and has text after the name, and is still
  // accepted.
  HWND tray = Window("#32770", "trovaneltray - client");
  EXPECT_EQ(CClientStartup::FindTrayWindow(), tray);
}

TEST_F(ReaderWindowGuiTest, ReaderWindowRestoredAndMaximisedOrMinimised) {
  Window("AdobeAcrobat", "a.pdf", 4242);
  // Discards the "map" caused by creating the window, so that the "map" expected below can only
  // come from ShowReaderWindow.
  Requests();
  CReaderWindow windows(m_context);
  windows.ShowReaderWindow("print", 3000, FALSE);
  EXPECT_EQ(Requests(), (std::vector<std::string>{"map", "_NET_ACTIVE_WINDOW 1 0 0",
                                                  "_NET_WM_STATE 1 _NET_WM_STATE_MAXIMIZED_VERT _NET_WM_STATE_MAXIMIZED_HORZ",
                                                  "_NET_ACTIVE_WINDOW 1 0 0"}));
  EXPECT_TRUE(Logged("of process 4242"));

  windows.ShowReaderWindow("print", 3000, TRUE);
  std::vector<std::string> minimised = Requests();
  // Fatal, because back() on an empty vector is undefined.
  ASSERT_FALSE(minimised.empty());
  EXPECT_EQ(minimised.back(), "WM_CHANGE_STATE " + std::to_string(IconicState) + " 0 0");
}

TEST_F(ReaderWindowGuiTest, NoReaderWindowAfterTheDelayIsOneWarning) {
  CReaderWindow windows(m_context);
  windows.ShowReaderWindow("preview", 300, FALSE);
  EXPECT_TRUE(Logged("AR window not found."));
  EXPECT_TRUE(Requests().empty());
}

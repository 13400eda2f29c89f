// The log box and the edit-window appender under a virtual X server of the test's own: lines logged
// from other threads reach the box on the window's thread, in order; the line limit, the read-only
// switch and the auto-scroll choice. The box's screenshot goes to TROVANEL_SCREENSHOT_DIR.
// Ours first: the toolkit's headers then keep their own _T.
#include "platform/Win32Types.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "commonlibcpp/log/LogFactory.h"
#include "commonlibcpp/logwindow/EditWindowAppender.h"
#include "commonlibcpp/logwindow/LogBox.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/WaitUntil.h"
#include "platform/tests/XvfbServer.h"
// Last: it brings Xlib, whose macros would break the headers above.
#include "platform/tests/WindowTestSupport.h"

using namespace window_test;

namespace {

CLoggingEvent Event(const char* message, int priority) {
  CLoggingEvent event;
  event.m_message = message;
  event.m_priority = priority;
  return event;
}

class LogBoxGuiTest : public ::testing::Test {
 protected:
  static XvfbServer& X() {
    static XvfbServer server;
    return server;
  }
  LogBoxGuiTest() : m_display("DISPLAY", X().Display().c_str()) {}
  void SetUp() override {
    ASSERT_FALSE(X().Display().empty()) << "Xvfb did not start";
    ASSERT_TRUE(StartToolkit());
    m_frame = new wxFrame(nullptr, wxID_ANY, "Log box", wxDefaultPosition, wxSize(520, 260));
    m_box = new CLogBox(m_frame, wxID_ANY);
    m_frame->Show();
  }
  void TearDown() override {
    m_frame->Destroy();
    wxTheApp->Yield(true);
  }
  // Serves the window's events until the box holds the text's length (or the hang bound has passed).
  void WaitForLength(size_t length) {
    WaitUntil([&] {
      wxTheApp->Yield(true);
      return m_box->GetText().GetLength() >= static_cast<int>(length);
    });
  }
  // An appender of the factory's registered class, writing into the box.
  CAppenderSkeleton* MakeAppender(const char* name, const char* maxLines) {
    CEditWindowAppender::Register();
    CAppenderSkeleton* appender = CLogFactory::Instance().CreateAppender("editwindowappender", name, PRIORITY_ALL);
    EXPECT_NE(appender, nullptr);
    CString handle;
    handle.Format("%d", static_cast<int>(reinterpret_cast<intptr_t>(m_box->GetHWND())));
    EXPECT_TRUE(appender->SetParam("HWND", handle));
    EXPECT_TRUE(appender->SetParam("MaxLines", maxLines));
    CString error;
    EXPECT_TRUE(appender->Start(error));
    return appender;
  }

  ScopedEnv m_display;
  wxFrame* m_frame = nullptr;
  CLogBox* m_box = nullptr;
};

TEST_F(LogBoxGuiTest, LinesFromOtherThreadsArriveInOrder) {
  CAppenderSkeleton* appender = MakeAppender("BoxThreads", "-1");
  EXPECT_STREQ(appender->GetClassName(), "EditWindowAppender");
  EXPECT_EQ(appender->GetAppenderParams(), "MaxLines:4294967295, AutoScroll:true");
  EXPECT_EQ(appender->GetParam("HWND"), "");
  CLogger* logger = CLogFactory::Instance().AddLogger("logbox.threads", PRIORITY_ALL, FALSE);
  logger->AddAppender(appender);

  const int kThreads = 4, kLines = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([logger, t] {
      for (int i = 0; i < kLines; ++i) logger->Info("thread %d line %02d", t, i);
    });
  }
  // The loggers do not wait for the window: every thread ends before the box has served one event.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(m_box->GetText(), "");
  WaitForLength(kThreads * kLines * strlen("thread 0 line 00\n"));

  CString text = m_box->GetText();
  int next[kThreads] = {};
  int count = 0;
  for (int start = 0; start < text.GetLength();) {
    int end = text.Find('\n', start);
    ASSERT_GE(end, 0);
    int thread = -1, line = -1;
    ASSERT_EQ(sscanf(text.Mid(start, end - start), "thread %d line %d", &thread, &line), 2);
    ASSERT_TRUE(thread >= 0 && thread < kThreads);
    EXPECT_EQ(line, next[thread]++) << "thread " << thread;
    ++count;
    start = end + 1;
  }
  EXPECT_EQ(count, kThreads * kLines);
  EXPECT_FALSE(m_box->IsEditable());
  EXPECT_TRUE(SaveScreenshot(*m_frame, "LogBox"));
}

TEST_F(LogBoxGuiTest, ALoggingConfigurationNamesTheRegisteredClass) {
  CEditWindowAppender::Register();
  const char* file =
      "<logger:configuration>\r\n"
      "  <appender name=\"BoxConfigured\" class=\"EditWindowAppender\"><param name=\"MaxLines\" value=\"5\"/>"
      "<param name=\"AutoScroll\" value=\"false\"/></appender>\r\n"
      "  <category name=\"logbox.configured\"><appender-ref ref=\"BoxConfigured\"/></category>\r\n"
      "  <root/>\r\n"
      "</logger:configuration>\r\n";
  CString errors;
  EXPECT_TRUE(CLogFactory::Instance().LoadXmlConfiguration("logbox", "<logger:configuration><root/></logger:configuration>",
                                                          errors, file))
      << errors.GetString();
  CAppenderSkeleton* appender = CLogFactory::Instance().FindAppender("BoxConfigured");
  ASSERT_NE(appender, nullptr);
  EXPECT_STREQ(appender->GetClassName(), "EditWindowAppender");
  EXPECT_EQ(appender->GetAppenderParams(), "MaxLines:5, AutoScroll:false");
}

TEST_F(LogBoxGuiTest, LineLimitKeepsTheLastEventsAndMakesTheBoxReadOnly) {
  m_box->SetEditable(true);
  CAppenderSkeleton* appender = MakeAppender("BoxLimit", "3");
  EXPECT_EQ(appender->GetParam("MaxLines"), "3");
  for (const char* text : {"first\n", "second\n", "third\n", "fourth\n"}) {
    appender->DoAppend(Event(text, PRIORITY_RAW));
  }
  WaitForLength(strlen("third\nfourth\n"));
  for (int i = 0; i < 20; ++i) wxTheApp->Yield(true);
  // "" after the last line end counts as a line: three lines hold two events.
  EXPECT_EQ(m_box->GetText(), "third\nfourth\n");
  EXPECT_FALSE(m_box->IsEditable());
}

TEST_F(LogBoxGuiTest, WithoutHandleOrAfterTheBoxNothingIsShown) {
  CEditWindowAppender appender("BoxNone", PRIORITY_ALL);
  CString error;
  ASSERT_TRUE(appender.Start(error));
  EXPECT_TRUE(appender.DoAppend(Event("nowhere", PRIORITY_INFO)));
  EXPECT_TRUE(appender.SetParam("HWND", "999999"));
  EXPECT_TRUE(appender.DoAppend(Event("no such box", PRIORITY_INFO)));
  for (int i = 0; i < 20; ++i) wxTheApp->Yield(true);
  EXPECT_EQ(m_box->GetText(), "");
  EXPECT_FALSE(CLogBox::IsLogBox(reinterpret_cast<HWND>(static_cast<intptr_t>(999999))));

  // A line queued for a box that is destroyed before the window's thread serves it is dropped.
  HWND handle = m_box->GetHWND();
  EXPECT_TRUE(CLogBox::PostText(handle, "late\n", -1, TRUE));
  m_box->Destroy();
  m_box = nullptr;
  for (int i = 0; i < 20; ++i) wxTheApp->Yield(true);
  EXPECT_FALSE(CLogBox::IsLogBox(handle));
  EXPECT_FALSE(CLogBox::PostText(handle, "later\n", -1, TRUE));
}

TEST_F(LogBoxGuiTest, OwnWritesAndTimeStamps) {
  m_box->PrintLine("%s %d", "count", 3);
  m_box->AppendText("crlf\r\n", TRUE);
  m_box->PrintTimedLine("at %s", "noon");
  CString text = m_box->GetText();
  EXPECT_EQ(text.Left(14), "count 3\ncrlf\n2");
  // "YYYY/MM/DD hh:mm:ss " then the text.
  EXPECT_EQ(text.Mid(13 + 19, 9), " at noon\n");
  EXPECT_EQ(text.Mid(17, 1), "/");
  m_box->Clear();
  EXPECT_EQ(m_box->GetText(), "");
  CString handle;
  handle.Format("LogBoxHandle:%08lX", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(m_box->GetHWND())));
  EXPECT_EQ(m_box->GetHandleText(), handle);
}

}  // namespace

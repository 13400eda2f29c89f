// The service page's start and stop of the print service on the console's own host: TrovanelSvc
// installed in the test's root as a service of the service control stand-in.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <thread>

#include "console/ui/TrovanelSvcControl.h"
#include "platform/ServiceControl.h"
#include "platform/tests/CupsServer.h"
#include "platform/tests/WaitUntil.h"
#include "productcommon/settings/Settings.h"
#include "service/program/tests/support/ServiceProcess.h"

namespace {

class TrovanelSvcControlTest : public ::testing::Test {
 protected:
  void TearDown() override { RunService({"-uninstall"}); }

  // The state once it is the awaited one (at most the hang bound).
  static CTrovanelSvcControl::EState WaitFor(CTrovanelSvcControl::EState awaited) {
    CTrovanelSvcControl::EState state = CTrovanelSvcControl::QueryState(TRUE);
    WaitUntil([&] { return (state = CTrovanelSvcControl::QueryState(TRUE)) == awaited; });
    return state;
  }

  static bool Ended() {
    SC_HANDLE manager = OpenSCManager(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE);
    SC_HANDLE service = OpenService(manager, "TrovanelSvc", SERVICE_QUERY_STATUS);
    SERVICE_STATUS status;
    bool ended = service && QueryServiceStatus(service, &status) && status.dwCurrentState == SERVICE_STOPPED;
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return ended;
  }

  TempRoot m_root;
};

TEST_F(TrovanelSvcControlTest, TheButtonFollowsTheServiceItStartsAndStops) {
  using Control = CTrovanelSvcControl;
  EXPECT_EQ(Control::StateAbsent, Control::QueryState(TRUE));
  EXPECT_EQ("Service not installed TrovanelSvc", Control::ButtonText(9, Control::StateAbsent));
  EXPECT_FALSE(Control::IsButtonEnabled(Control::StateAbsent));
  CString error;
  EXPECT_FALSE(Control::StartOrStop("localhost", error));
  EXPECT_EQ(0, error.Find("Unable to access to service 'TrovanelSvc' on 'localhost' (")) << error.GetString();

  ServicePorts ports = ConfigureServicePorts();
  ASSERT_EQ(0, RunService({"-install"}).status);
  EXPECT_EQ(Control::StateStopped, Control::QueryState(TRUE));
  EXPECT_EQ("Start service TrovanelSvc", Control::ButtonText(9, Control::StateStopped));
  // A remote service cannot be reached by the service control: its state is never guessed.
  EXPECT_EQ(Control::StateUnknown, Control::QueryState(FALSE));
  EXPECT_EQ("TrovanelSvc: unknown state", Control::ButtonText(9, Control::StateUnknown));
  EXPECT_FALSE(Control::IsButtonEnabled(Control::StateUnknown));

  ASSERT_TRUE(Control::StartOrStop("localhost", error)) << error.GetString();
  ASSERT_EQ(Control::StateRunning, WaitFor(Control::StateRunning));
  ServiceProcess waiter;
  EXPECT_TRUE(waiter.WaitForPort(ports.svc));
  EXPECT_EQ("Stop service TrovanelSvc", Control::ButtonText(9, Control::StateRunning));
  EXPECT_TRUE(Control::IsButtonEnabled(Control::StateRunning));

  ASSERT_TRUE(Control::StartOrStop("localhost", error)) << error.GetString();
  EXPECT_EQ(Control::StateStopped, WaitFor(Control::StateStopped));
}

// The page shows the service that serves the root, a run in the foreground too, and a start that
// fails is reported with its reason.
TEST_F(TrovanelSvcControlTest, AForegroundRunCountsAsRunningAndAFailedStartIsReported) {
  using Control = CTrovanelSvcControl;
  ServicePorts ports = ConfigureServicePorts();
  ASSERT_EQ(0, RunService({"-install"}).status);
  CString error;
  EXPECT_FALSE(Control::StartFailure(TRUE, error));
  {
    ServiceProcess foreground;
    foreground.Start({"-c"});
    ASSERT_TRUE(foreground.WaitForPort(ports.svc)) << foreground.Output();
    EXPECT_EQ(Control::StateRunning, Control::QueryState(TRUE));
    // The control manager cannot stop a foreground run: the page says so instead of nothing.
    EXPECT_FALSE(Control::StartOrStop("localhost", error));
    EXPECT_EQ(0, error.Find(("Unable to stop service 'TrovanelSvc' (TrovanelSvc runs in the foreground (pid " +
                             std::to_string(foreground.Pid()) + "): it stops with ESC or Ctrl-C in its terminal)").c_str()))
        << error.GetString();
  }
  ASSERT_EQ(Control::StateStopped, WaitFor(Control::StateStopped));

  // The protocol's port taken: the started service serves without it, which is no failed start.
  ClosedPort taken;
  RegSetHKLMTrovanelSvcTVDListenAddr(("127.0.0.1:" + std::to_string(taken.Port())).c_str());
  ASSERT_TRUE(Control::StartOrStop("localhost", error)) << error.GetString();
  ASSERT_EQ(Control::StateRunning, WaitFor(Control::StateRunning));
  EXPECT_FALSE(Control::StartFailure(TRUE, error)) << error.GetString();
  ASSERT_TRUE(Control::StartOrStop("localhost", error)) << error.GetString();
  // The page counts a service that is stopping as stopped; the next start waits for its process's end.
  ASSERT_TRUE(WaitUntil(Ended));

  // A root of another account's: the started service ends at once, refused, and the page says why.
  const char* root = getenv("TROVANEL_ROOT");
  ASSERT_EQ(0, chown(root, 65534, 65534));
  BOOL started = Control::StartOrStop("localhost", error);
  for (int i = 0; started && i < 600 && !Control::StartFailure(TRUE, error); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_EQ(0, chown(root, 0, 0));
  EXPECT_EQ(0, error.Find("Unable to start service 'TrovanelSvc' (Access is denied.")) << error.GetString();
}

}  // namespace

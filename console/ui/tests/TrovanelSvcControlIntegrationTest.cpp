// The service page's start and stop of the print service on the console's own host: TrovanelSvc
// installed in the test's root as a service of the service control stand-in.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "console/ui/TrovanelSvcControl.h"
#include "platform/tests/WaitUntil.h"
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

}  // namespace

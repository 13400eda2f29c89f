// The fixture of the console's window tests: one virtual X server for the process, the toolkit started
// on it, and a test root of its own for each test; the checks of a shown window are window_test's
// (platform/tests/WindowChecks.h). Include it last: it brings Xlib, whose macros (None, Status, Bool)
// would break the toolkit's headers.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/tests/ScopedEnv.h"
#include "platform/tests/TempRoot.h"
#include "platform/tests/XvfbServer.h"
#include "platform/tests/WindowChecks.h"

class ConsoleGuiTest : public ::testing::Test {
 protected:
  // One X server for the process: the toolkit stays on the display it started on.
  static XvfbServer& X() {
    static XvfbServer server;
    return server;
  }
  ConsoleGuiTest() : m_display("DISPLAY", X().Display().c_str()) {}
  // No window test ends with a warning of the toolkit (a control given less than its minimum size, ...).
  ~ConsoleGuiTest() override { EXPECT_EQ(std::vector<std::string>{}, window_test::ToolkitWarnings()); }
  void SetUp() override {
    ASSERT_FALSE(X().Display().empty()) << "Xvfb did not start";
    ASSERT_TRUE(window_test::StartToolkit());
    window_test::RecordToolkitWarnings();
    window_test::ToolkitWarnings().clear();
  }

  TempRoot m_root;
  ScopedEnv m_display;
};

// The fixture of the controls' window tests: one virtual X server for the process, the toolkit
// started on it, a test root of its own for each test and a frame to put the controls in. Include it
// last: it brings Xlib, whose macros (None, Status, Bool) would break the toolkit's headers.
#pragma once

// Ours first: the toolkit's headers then keep their own _T.
#include "platform/String.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

#include <string>
#include <vector>

#include "platform/tests/ScopedEnv.h"
#include "platform/tests/TempRoot.h"
#include "platform/tests/XvfbServer.h"
#include "platform/tests/WindowTestSupport.h"

// A link control whose information boxes are kept instead of shown.
template <class Control>
class Recording : public Control {
 public:
  using Control::Control;
  std::vector<std::string> shown;

 protected:
  void ShowInformation(const CString& text) override { shown.push_back(text.str()); }
};

class ControlsGuiTest : public ::testing::Test {
 protected:
  static XvfbServer& X() {
    static XvfbServer server;
    return server;
  }
  ControlsGuiTest() : m_display("DISPLAY", X().Display().c_str()) {}
  void SetUp() override {
    ASSERT_FALSE(X().Display().empty()) << "Xvfb did not start";
    ASSERT_TRUE(window_test::StartToolkit());
    m_frame = new wxFrame(nullptr, wxID_ANY, "controls", wxDefaultPosition, wxSize(360, 160));
    m_frame->Show();
  }
  void TearDown() override {
    if (m_frame) m_frame->Destroy();
    wxTheApp->Yield(true);
  }

  TempRoot m_root;
  ScopedEnv m_display;
  wxFrame* m_frame = nullptr;
};

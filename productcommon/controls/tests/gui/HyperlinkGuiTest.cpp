// The hyperlink on screen: what a click, a Shift click and a Ctrl click start or copy, seen through
// recorder programs on PATH that write down the argument vector they were given.
#include <wx/clipbrd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/Shell.h"
#include "platform/tests/WaitUntil.h"
#include "productcommon/controls/Hyperlink.h"

#include "ControlsGuiTest.h"

namespace {

using RecordingHyperlink = Recording<CHyperlink>;

// If the clipboard cannot be opened, the marker text makes the comparison fail with a readable
// value. The clipboard is closed again before returning, as other programs cannot use it while it
// is open.
std::string ClipboardText() {
  wxTextDataObject data;
  if (!wxTheClipboard->Open()) return "<no clipboard>";
  wxTheClipboard->GetData(data);
  wxTheClipboard->Close();
  return data.GetText().utf8_string();
}

}  // namespace

class HyperlinkGuiTest : public ControlsGuiTest {
 protected:
  // The base class goes first, because it creates the frame that the link is put in.
  void SetUp() override {
    ControlsGuiTest::SetUp();
    m_bin = m_root.Path() + "/bin";
    m_calls = m_root.Path() + "/calls";
    std::filesystem::create_directories(m_bin);
    std::filesystem::create_directories(m_calls);
    for (const char* name : {"xdg-open", "viewer"}) {
      std::string script = m_bin + "/" + name;
      // The script writes its own name and its arguments, one to a line, to a temporary file and
      // then renames it to call.<pid>. The rename makes the record appear complete, so Calls
      // cannot read half of one, and the process id keeps separate starts apart. The temporary
      // stream closes at the end of this statement, before the script can be run.
      std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"${0##*/}\" \"$@\" > \"" << m_calls
                            << "/tmp.$$\" && mv \"" << m_calls << "/tmp.$$\" \"" << m_calls << "/call.$$\"\n";
      std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }
    // The recorders come first on PATH and so hide a real xdg-open, while the rest of PATH still
    // provides sh's tools such as mv.
    m_path.emplace("PATH", (m_bin + ":" + std::getenv("PATH")).c_str());
    // The space in the folder name would split the path into two arguments if the target were not
    // passed as one.
    m_file = m_root.Path() + "/log folder/service.log";
    std::filesystem::create_directories(m_root.Path() + "/log folder");
    std::ofstream(m_file) << "line\n";
    m_link = new RecordingHyperlink(m_frame, 1176, "service.log", wxPoint(10, 10));
    m_link->SetTarget(m_file.c_str());
  }

  // The argument vectors started so far (program name first), waiting up to the hang bound for count of them.
  std::vector<std::vector<std::string>> Calls(size_t count) {
    std::vector<std::vector<std::string>> calls;
    // Each poll reads the directory afresh, hence the clear(); otherwise a record found by one
    // poll would be added again by the next.
    WaitUntil([&] {
      calls.clear();
      for (const auto& entry : std::filesystem::directory_iterator(m_calls)) {
        if (entry.path().filename().string().rfind("call.", 0) != 0) continue;
        std::ifstream in(entry.path());
        std::vector<std::string> argv;
        for (std::string line; std::getline(in, line);) argv.push_back(line);
        calls.push_back(argv);
      }
      return calls.size() >= count;
    });
    // The records are removed so that the next call sees just the starts made after this one.
    for (const auto& entry : std::filesystem::directory_iterator(m_calls)) std::filesystem::remove(entry.path());
    return calls;
  }

  // Hands the event straight to the link's handler, without a real pointer. ProcessEvent returns
  // after the handler has run, so its effects on the link can be checked at once.
  void Mouse(wxEventType type, bool shift = false, bool ctrl = false) {
    wxMouseEvent event(type);
    event.SetShiftDown(shift);
    event.SetControlDown(ctrl);
    event.SetEventObject(m_link);
    m_link->GetEventHandler()->ProcessEvent(event);
  }

  std::string m_bin, m_calls, m_file;
  // Optional because its value depends on m_bin, which is not known until SetUp.
  std::optional<ScopedEnv> m_path;
  RecordingHyperlink* m_link = nullptr;
};

TEST_F(HyperlinkGuiTest, ClickOpensTheTargetItselfAsOneArgument) {
  Mouse(wxEVT_LEFT_UP);
  EXPECT_EQ(Calls(1), (std::vector<std::vector<std::string>>{{"xdg-open", m_file}}));

  // The target's own quotes must not reach the program: the recorder sees the same bare path as
  // before.
  m_link->SetTarget(("\"" + m_file + "\"").c_str());
  // As with ShellExecute, a result above 32 means success and a lower one is an error code.
  EXPECT_GT(m_link->OpenWithKeys(SW_SHOWNORMAL, false, false), 32);
  EXPECT_EQ(Calls(1), (std::vector<std::vector<std::string>>{{"xdg-open", m_file}})) << "already quoted";

  m_link->SetTarget("https://example.invalid/a?b=1");
  EXPECT_GT(m_link->Open(SW_SHOWNORMAL), 32);
  EXPECT_EQ(Calls(1), (std::vector<std::vector<std::string>>{{"xdg-open", "https://example.invalid/a?b=1"}}));
  EXPECT_TRUE(m_link->shown.empty());
}

TEST_F(HyperlinkGuiTest, ShiftStartsTheViewerAndCtrlCopiesTheQuotedTarget) {
  Mouse(wxEVT_LEFT_UP, true);
  EXPECT_EQ(Calls(1), (std::vector<std::vector<std::string>>{{"xdg-open", m_file}})) << "the desktop's viewer";
  // The program text is split into program and options, and the target follows as the last
  // argument, still in one piece despite its space.
  m_link->SetProgram("viewer --follow");
  Mouse(wxEVT_LEFT_UP, true);
  EXPECT_EQ(Calls(1), (std::vector<std::vector<std::string>>{{"viewer", "--follow", m_file}}));

  Mouse(wxEVT_LEFT_UP, false, true);
  std::string quoted = "\"" + m_file + "\"";
  EXPECT_EQ(ClipboardText(), quoted);
  EXPECT_EQ(m_link->shown, (std::vector<std::string>{quoted + " has been copied into clipboard"}));
  EXPECT_TRUE(Calls(0).empty()) << "a copy starts nothing";
}

TEST_F(HyperlinkGuiTest, ClickModes) {
  struct Case {
    int mode;
    size_t singleOpens, doubleOpens;
  };
  // Mode 1 opens on a single click, mode 2 on a double click, and modes 3 and 0 on neither.
  for (const Case& c : {Case{1, 1, 0}, Case{2, 0, 1}, Case{3, 0, 0}, Case{0, 0, 0}}) {
    m_link->SetClickMode(c.mode);
    Mouse(wxEVT_LEFT_UP);
    EXPECT_EQ(Calls(c.singleOpens).size(), c.singleOpens) << "mode " << c.mode;
    Mouse(wxEVT_LEFT_DCLICK);
    EXPECT_EQ(Calls(c.doubleOpens).size(), c.doubleOpens) << "mode " << c.mode;
    m_link->shown.clear();
    // The plain right click must add nothing; the one message expected comes from the Ctrl click
    // after it.
    Mouse(wxEVT_RIGHT_UP);
    Mouse(wxEVT_RIGHT_UP, false, true);
    EXPECT_EQ(m_link->shown.size(), 1u) << "Ctrl + right button copies in mode " << c.mode;
  }
}

TEST_F(HyperlinkGuiTest, AFailedStartIsReportedWithTheTarget) {
  std::string missing = m_root.Path() + "/no such.log";
  m_link->SetTarget(missing.c_str());
  EXPECT_EQ(m_link->Open(SW_SHOWNORMAL), SE_ERR_FNF);
  ASSERT_EQ(m_link->shown.size(), 1u);
  // rfind from position 0 tests for a prefix, because the reason in the parentheses depends on the
  // system.
  EXPECT_EQ(m_link->shown[0].rfind("Unable to start '" + missing + "' (", 0), 0u) << m_link->shown[0];
  EXPECT_EQ(m_link->GetTarget(), missing.c_str());

  m_link->SetProgram("no-such-viewer-program");
  m_link->SetTarget(m_file.c_str());
  // The target exists this time and the Shift program is what is missing. Its message is the
  // second, as shown still holds the first.
  EXPECT_LE(m_link->OpenWithKeys(SW_SHOWNORMAL, true, false), 32);
  EXPECT_EQ(m_link->shown.size(), 2u);
}

TEST_F(HyperlinkGuiTest, ColourAndUnderline) {
  // SetColor returns the previous colour, here the blue that a new link starts with.
  EXPECT_EQ(m_link->SetColor(RGB(200, 0, 0)), RGB(0, 0, 255));
  EXPECT_EQ(m_link->GetForegroundColour(), wxColour(200, 0, 0));
  EXPECT_EQ(m_link->SetColor(RGB(0, 0, 255)), RGB(200, 0, 0));
  wxFont normal = m_link->GetFont();
  m_link->SetUnderline(FALSE);
  EXPECT_EQ(m_link->GetFont(), normal) << "the current state changes nothing";
  m_link->SetUnderline(TRUE);
  EXPECT_TRUE(m_link->GetFont().GetUnderlined());
  m_link->SetUnderline(FALSE);
  EXPECT_FALSE(m_link->GetFont().GetUnderlined());
  m_link->SetUnderline(TRUE);
  EXPECT_TRUE(window_test::SaveScreenshot(*m_frame, "controls_hyperlink"));
}

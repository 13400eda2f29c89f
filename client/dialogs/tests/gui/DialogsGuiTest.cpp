// The dialogs' windows under a virtual X server of the test's own, driven by events sent to their
// controls from inside their modal loop: the printer choice lists the queues of a private cupsd and
// returns the chosen one, the text question's OK follows its text. Each window's screenshot is kept
// in TROVANEL_SCREENSHOT_DIR (<build>/artifacts/screenshots/<window>.png).
// Ours first: the toolkit's headers then keep their own _T.
#include "platform/Win32Types.h"

#include <cups/cups.h>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "client/dialogs/ChoosePrinterDlg.h"
#include "client/dialogs/ClientDialogs.h"
#include "client/dialogs/DialogText.h"
#include "platform/tests/CupsServer.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/SpoolerFixture.h"
#include "platform/tests/XvfbServer.h"
// Last: it brings Xlib, whose macros (None, Status, Bool) would break the headers above.
#include "platform/tests/WindowTestSupport.h"

using namespace window_test;

class DialogsGuiTest : public SpoolerFixture {
 protected:
  DialogsGuiTest() : m_display("DISPLAY", m_x.Display().c_str()), m_server("CUPS_SERVER", m_cups.Address().c_str()) {
    cupsSetServer(m_cups.Address().c_str());
    wxInitAllImageHandlers();
  }
  void SetUp() override {
    SpoolerFixture::SetUp();
    ASSERT_FALSE(m_x.Display().empty()) << "Xvfb did not start";
    ASSERT_TRUE(m_cups.Running());
    ASSERT_TRUE(CClientDialogs::StartToolkit());
  }

  XvfbServer m_x;
  ScopedEnv m_display;
  CupsServer m_cups;
  ScopedEnv m_server;
};

TEST_F(DialogsGuiTest, PrinterChoiceListsTheQueuesAndReturnsTheChosenOne) {
  const char* lpadmin[] = {"lpadmin", "-h", nullptr, "-p", "office", "-E", "-v", "file:///dev/null", nullptr};
  std::string address = m_cups.Address();
  lpadmin[2] = address.c_str();
  pid_t pid = 0;
  ASSERT_EQ(posix_spawnp(&pid, "lpadmin", nullptr, nullptr, const_cast<char**>(lpadmin), environ), 0);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_EQ(status, 0) << "lpadmin added no second queue";

  std::vector<std::string> listed;
  WhenShown chooser(IDD_CHOOSE_PRINTER, [&](wxDialog& dialog) {
    auto* combo = Control<wxChoice>(dialog, IDC_PRINTER_COMBO);
    ASSERT_NE(combo, nullptr);
    for (unsigned i = 0; i < combo->GetCount(); ++i) listed.push_back(combo->GetString(i).utf8_str().data());
    EXPECT_EQ(dialog.GetTitle(), "Printer choice");
    EXPECT_EQ(Control<wxStaticText>(dialog, IDC_PRINTER_LABEL)->GetLabel(), "&Printers list");
    combo->SetSelection(combo->FindString("testq"));
    EXPECT_TRUE(SaveScreenshot(dialog, "ChoosePrinterDlg"));
    Click(*dialog.FindWindow(wxID_OK));
  });
  CString chosen;
  EXPECT_TRUE(CClientDialogs::ChoosePrinter(chosen));
  EXPECT_TRUE(chooser.Ran());
  EXPECT_EQ(listed, (std::vector<std::string>{"office", "testq"}));
  EXPECT_EQ(chosen, "testq");

  WhenShown cancel(IDD_CHOOSE_PRINTER, [](wxDialog& dialog) { Click(*dialog.FindWindow(wxID_CANCEL)); });
  EXPECT_FALSE(CClientDialogs::ChoosePrinter(chosen));
}

TEST_F(DialogsGuiTest, TextQuestionEnablesOkOnlyWhileThereIsText) {
  std::vector<bool> enabled;
  WhenShown question(IDD_DIALOG_TEXT, [&](wxDialog& dialog) {
    wxWindow* ok = dialog.FindWindow(wxID_OK);
    auto* edit = Control<wxTextCtrl>(dialog, IDC_TEXT_EDIT);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(dialog.GetTitle(), "Please enter document name");
    enabled.push_back(ok->IsEnabled());
    edit->SetValue("report");
    enabled.push_back(ok->IsEnabled());
    edit->SetValue("");
    enabled.push_back(ok->IsEnabled());
    edit->SetValue("report");
    EXPECT_TRUE(SaveScreenshot(dialog, "DialogText"));
    Click(*ok);
  });
  CString text;
  EXPECT_TRUE(CClientDialogs::AskText(text, "Please enter document name", "Document name:"));
  EXPECT_TRUE(question.Ran());
  EXPECT_EQ(enabled, (std::vector<bool>{false, true, false}));
  EXPECT_EQ(text, "report");
}

// The server property sheet's window under the test's X server.
// Ours first: the toolkit's headers then keep their own _T.
#include "platform/Win32Types.h"

#include <gtest/gtest.h>
#include <wx/treectrl.h>

#include "console/ui/MyPropPageFrameDefault.h"
#include "console/ui/PPAbout.h"
#include "console/ui/PSTrovanelAdm.h"
#include "productcommon/controls/Hyperlink.h"
// Last: it brings Xlib, whose macros (None, Status, Bool) would break the headers above.
#include "console/ui/tests/gui/ConsoleGuiTest.h"

using namespace window_test;

namespace {

using PropertySheetGuiTest = ConsoleGuiTest;

// A server that is not there: the load fails (its box is answered), the sheet still opens with two pages
// and its Apply sends nothing.
TEST_F(PropertySheetGuiTest, FailedLoadOpensTwoPagesAndCannotApply) {
  CPSTrovanelAdm sheet("", nullptr, 0);
  sheet.SetSheetTitle("Trovanel Administrator version 4.7 [test(127.0.0.1:1)]");
  sheet.SetServerHost("127.0.0.1:1");
  WhenShown box([] { return ShownDialog(); }, [](wxDialog&) {});
  sheet.BuildPages();
  EXPECT_TRUE(box.Ran());
  ASSERT_TRUE(sheet.Create());
  sheet.Show();
  ASSERT_EQ(2u, sheet.GetTreebook()->GetPageCount());
  EXPECT_EQ("Other parameters", sheet.GetTreebook()->GetPageText(0));
  EXPECT_EQ("About", sheet.GetTreebook()->GetPageText(1));
  EXPECT_EQ("Other parameters", sheet.GetPageFrame()->GetCaption());
  auto* apply = dynamic_cast<wxButton*>(sheet.FindWindow(ID_APPLY_NOW));
  ASSERT_NE(nullptr, apply);
  EXPECT_FALSE(apply->IsEnabled());
  EXPECT_EQ(wxString::FromUTF8("Appl&y"), apply->GetLabel());
  EXPECT_EQ(wxString::FromUTF8("&Quit..."), sheet.FindWindow(wxID_OK)->GetLabel());
  auto* version = sheet.FindPage("CPPAbout")->FindWindow(1055);
  ASSERT_NE(nullptr, version);
  EXPECT_EQ("Trovanel Administrator version 4.7.0220", version->GetLabel());
  auto* webSite = dynamic_cast<CHyperlink*>(sheet.FindPage("CPPAbout")->FindWindow(1176));
  auto* contact = dynamic_cast<CHyperlink*>(sheet.FindPage("CPPAbout")->FindWindow(1177));
  ASSERT_TRUE(webSite && contact);
  EXPECT_EQ(CPPAbout::WebSiteTarget(), webSite->GetTarget());
  EXPECT_EQ("Web site: " + CPPAbout::WebSiteTarget(), CString(webSite->GetLabel().utf8_str()));
  EXPECT_EQ(0, contact->GetTarget().Find("mailto:"));
  EXPECT_TRUE(SaveScreenshot(sheet, "PropertySheetFailedLoad"));
  sheet.Hide();
  wxTheApp->Yield(true);
}

}  // namespace

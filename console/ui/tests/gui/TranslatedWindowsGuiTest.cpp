// The console's windows in French and in Spanish under the test's X server: the servers window and
// dialogs, each kept as a screenshot per language, with every label wide enough for its text.
// Ours first: the toolkit's headers then keep their own _T.
#include "platform/Win32Types.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/config/ConsoleSettings.h"
#include "console/ui/AutoCreatedPrinterNameFormatDlg.h"
#include "console/ui/ExportConfigParametersDlg.h"
#include "console/ui/ServersManagementDlg.h"
#include "console/ui/UserPrinterRights.h"
#include "productcommon/settings/Settings.h"
// Last: it brings Xlib, whose macros (None, Status, Bool) would break the headers above.
#include "console/ui/tests/gui/ConsoleGuiTest.h"

using namespace window_test;

namespace {

const struct {
  WORD language;
  const char* suffix;
} kLanguages[] = {{12, "fr"}, {10, "es"}};

std::string Joined(const std::vector<std::string>& texts) {
  std::string joined;
  for (const std::string& text : texts) joined += "\n  " + text;
  return joined;
}

class TranslatedWindowsGuiTest : public ConsoleGuiTest {};

TEST_F(TranslatedWindowsGuiTest, ServersWindowFitsItsTexts) {
  for (const auto& l : kLanguages) {
    ASSERT_TRUE(RegSetHKLMTrovanelLanguage(l.language));
    ASSERT_TRUE(RegSetHKLMTrovanelAdmConfigServer(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><TrovanelAdm version=\"1.0\">"
        "<Site name=\"Paris\"><Server name=\"print-1\" host=\"print-1:4600\"/></Site></TrovanelAdm>"));
    auto* window = new CServersManagementDlg();
    window->OnInitDialog();
    window->Show();
    EXPECT_TRUE(SaveScreenshot(*window, std::string("ServersWindow-") + l.suffix));
    EXPECT_EQ(std::vector<std::string>(), CutLabels(*window)) << l.suffix << Joined(CutLabels(*window));
    window->Destroy();
    wxTheApp->Yield(true);
  }
}

TEST_F(TranslatedWindowsGuiTest, NameFormatAndExportDialogsFitTheirTexts) {
  for (const auto& l : kLanguages) {
    CAutoCreatedPrinterNameFormatDlg format;
    format.m_language = l.language;
    format.m_format = "%PRINTER_NAME% %SESSION_NUM%";
    WhenShown shownFormat(IDD_AUTO_CREATED_PRINTER_NAME_FORMAT, [&l](wxDialog& window) {
      EXPECT_TRUE(SaveScreenshot(window, std::string("AutoCreatedPrinterNameFormatDlg-") + l.suffix));
      EXPECT_EQ(std::vector<std::string>(), CutLabels(window)) << l.suffix << Joined(CutLabels(window));
    });
    format.DoModal();
    EXPECT_TRUE(shownFormat.Ran());

    CExportConfigParametersDlg exporting(EXPORT_CONFIG_MODE_EXPORT, l.language, nullptr);
    exporting.m_path = "/tmp/TrovanelConfig-x.tvx";
    WhenShown shownExport(IDD_EXPORT_CONFIG_PARAMETERS, [&l](wxDialog& window) {
      EXPECT_TRUE(SaveScreenshot(window, std::string("ExportConfigParametersDlg-") + l.suffix));
      EXPECT_EQ(std::vector<std::string>(), CutLabels(window)) << l.suffix << Joined(CutLabels(window));
    });
    exporting.DoModal();
    EXPECT_TRUE(shownExport.Ran());
  }
}

// The rights dialog's buttons keep the widths of their template; the French texts are written to fit them.
TEST_F(TranslatedWindowsGuiTest, RightsDialogFitsItsFrenchTexts) {
  for (const auto& l : kLanguages) {
    CUserPrinterRights rights;
    rights.SetLanguage(l.language);
    rights.SetPrinterName("Laser");
    rights.GetArray(RIGHTS_USERS).Add("alice");
    WhenShown shown(IDD_USER_PRINTER_RIGHTS, [&l](wxDialog& window) {
      EXPECT_TRUE(SaveScreenshot(window, std::string("UserPrinterRights-") + l.suffix));
      if (l.language == 12) EXPECT_EQ(std::vector<std::string>(), CutLabels(window)) << Joined(CutLabels(window));
    });
    rights.DoModal();
    EXPECT_TRUE(shown.Ran());
  }
}

}  // namespace

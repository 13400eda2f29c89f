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

using TranslatedWindowsGuiTest = ConsoleGuiTest;

TEST_F(TranslatedWindowsGuiTest, ServersWindowFitsItsTexts) {
  for (const auto& l : kLanguages) {
    ASSERT_TRUE(RegSetHKLMTrovanelLanguage(l.language));
    ASSERT_TRUE(RegSetHKLMTrovanelAdmConfigServer(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><TrovanelAdm version=\"1.0\">"
        "<Site name=\"Paris\"><Server name=\"print-1\" host=\"print-1:4600\"/></Site></TrovanelAdm>"));
    auto* window = new CServersManagementDlg();
    window->OnInitDialog();
    window->Show();
    CheckedScreenshot(*window, std::string("ServersWindow-") + l.suffix);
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
      CheckedScreenshot(window, std::string("AutoCreatedPrinterNameFormatDlg-") + l.suffix);
    });
    format.DoModal();
    EXPECT_TRUE(shownFormat.Ran());

    CExportConfigParametersDlg exporting(EXPORT_CONFIG_MODE_EXPORT, l.language, nullptr);
    exporting.m_path = "/tmp/TrovanelConfig-x.tvx";
    WhenShown shownExport(IDD_EXPORT_CONFIG_PARAMETERS, [&l](wxDialog& window) {
      CheckedScreenshot(window, std::string("ExportConfigParametersDlg-") + l.suffix);
    });
    exporting.DoModal();
    EXPECT_TRUE(shownExport.Ran());
  }
}

TEST_F(TranslatedWindowsGuiTest, RightsDialogFitsItsTexts) {
  for (const auto& l : kLanguages) {
    CUserPrinterRights rights;
    rights.SetLanguage(l.language);
    rights.SetPrinterName("Laser");
    rights.GetArray(RIGHTS_USERS).Add("alice");
    WhenShown shown(IDD_USER_PRINTER_RIGHTS, [&l](wxDialog& window) {
      CheckedScreenshot(window, std::string("UserPrinterRights-") + l.suffix);
    });
    rights.DoModal();
    EXPECT_TRUE(shown.Ran());
  }
}

}  // namespace

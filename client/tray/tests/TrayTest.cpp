// The tray dialog's state without a display: the first run's copy of the machine values, the print
// mode's radio order, the remembered printer kept while offline, the menu commands, and one run per
// user through the runtime folder's lock.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "client/agent/ClientSettings.h"
#include "client/tray/TrayInstanceLock.h"
#include "client/tray/TrovanelTrayDlg.h"
#include "platform/Registry.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/SpoolerFixture.h"

// Gives each test two printers whose order matters: Alpha is index 0 and Beta index 1 in the
// printer list, which the tests below use in OnPrinterSelected(0) and command 40501.
class TrayTest : public SpoolerFixture {
 protected:
  void SetUp() override {
    SpoolerFixture::SetUp();
    AddLocalPort("/dev/null");
    AddTestPrinter("Alpha", "/dev/null");
    AddTestPrinter("Beta", "/dev/null");
  }
  ScopedEnv m_runtime{"XDG_RUNTIME_DIR", nullptr};
  ScopedEnv m_lang{"LANG", "C"};
};

// The user's client values in the order they were written (the store keeps creation order).
std::vector<std::string> UserValueNames() {
  std::vector<std::string> names;
  HKEY key = nullptr;
  // Without the key the list is empty, so a comparison with expected names fails instead of the
  // helper.
  if (RegOpenKeyEx(HKEY_CURRENT_USER, TROVANEL_CLIENT_SUBKEY, 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
  char name[256];
  DWORD length = sizeof(name);
  for (DWORD i = 0; RegEnumValue(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS; ++i) {
    names.emplace_back(name);
    // RegEnumValue replaced length with the length of the name just read. Left at 5 after "Print",
    // it would be too small for "PrintTo", and the loop would end early.
    length = sizeof(name);
  }
  RegCloseKey(key);
  return names;
}

// The machine values are written in exactly the reverse of the expected order, so the names can
// come out right only if LoadSettings copies in an order of its own.
TEST_F(TrayTest, FirstRunCopiesOnlyTheMachineValuesThatExistInOrder) {
  // Written machine-wide in another order; Reader is missing there.
  RegSetHKLMTrovanelClientAutoClose(FALSE);
  RegSetHKLMTrovanelClientSpecificReader("/usr/bin/reader");
  RegSetHKLMTrovanelClientSaveAsDir("/srv/out");
  RegSetHKLMTrovanelClientPreview(FALSE);
  RegSetHKLMTrovanelClientPrinterTo("Beta");
  RegSetHKLMTrovanelClientPrintingMode(3);
  RegSetHKLMTrovanelClientLanguage(12);
  CTrovanelTrayDlg dlg(FALSE);
  dlg.LoadSettings();

  std::vector<std::string> expected = {"TrovanelClientLanguage", "Print", "PrintTo", "Preview", "SaveAsDir",
                                       "AnotherReader", "AutoClose"};
  EXPECT_EQ(UserValueNames(), expected) << "a value missing machine-wide is not written";
  EXPECT_EQ(RegGetHKCUTrovanelClientSaveAsDir(), "/srv/out");
  EXPECT_EQ(dlg.GetPrintMode(), 3);
  // The copied language 12 is already in use after the same LoadSettings, hence the French label.
  EXPECT_EQ(dlg.GetLabel(IDC_GROUP_PRINT), "Mode d'impression");

  // A user who has Preview gets no further copy, even of values the user lacks.
  RegSetHKLMTrovanelClientReader(99);
  dlg.LoadSettings();
  int reader = 0;
  EXPECT_FALSE(RegQueryHKCUTrovanelClientReader(reader));
}

TEST_F(TrayTest, PrintModeFollowsTheRadioOrderAndOutOfRangeReadsAsChoose) {
  CTrovanelTrayDlg dlg(FALSE);
  for (int mode = 0; mode <= 5; ++mode) {
    dlg.SetPrintMode(mode);
    EXPECT_EQ(dlg.GetPrintMode(), mode);
  }
  // Two radios are set at once, which the window's group would not allow, to show which one
  // GetPrintMode finds first.
  dlg.Check(IDC_RADIO_DEFAULT) = TRUE;
  dlg.Check(IDC_RADIO_PRINT_TO) = TRUE;
  EXPECT_EQ(dlg.GetPrintMode(), 1) << "1002 is tested before 1016";

  // With Preview present for the user, LoadSettings takes this as a later run and copies no
  // machine values.
  RegSetHKCUTrovanelClientPreview(TRUE);
  // 9 lies outside the modes 0 to 5: no radio gets checked, GetPrintMode falls back to 2, and
  // saving replaces the stored 9 with that 2.
  RegSetHKCUTrovanelClientPrintingMode(9);
  dlg.LoadSettings();
  for (int id : {IDC_RADIO_NO_PRINT, IDC_RADIO_DEFAULT, IDC_RADIO_CHOOSE, IDC_RADIO_PRINT_TO, IDC_RADIO_SAVE_AS,
                 IDC_RADIO_MAIL}) {
    EXPECT_FALSE(dlg.Check(id)) << id;
  }
  dlg.SaveSettings();
  EXPECT_EQ(RegGetHKCUTrovanelClientPrintingMode(), 2);
}

TEST_F(TrayTest, OfflinePrinterStaysRememberedUntilTheUserChoosesOne) {
  RegSetHKCUTrovanelClientPreview(TRUE);
  RegSetHKCUTrovanelClientPrinterTo("Offline");
  CTrovanelTrayDlg dlg(FALSE);
  dlg.LoadSettings();
  EXPECT_EQ(dlg.Printers().GetSelectedPrinter(), "Alpha") << "the list shows its first entry";
  // An unrelated change saves the settings while the list shows Alpha; the stored name must not be
  // taken from the list then.
  dlg.Check(IDC_PREVIEW) = FALSE;
  dlg.OnSettingChanged();
  EXPECT_EQ(RegGetHKCUTrovanelClientPrinterTo(), "Offline");
  EXPECT_FALSE(RegGetHKCUTrovanelClientPreview());

  // Index 0 is the entry already shown, yet choosing it explicitly counts and replaces the
  // remembered name.
  dlg.OnPrinterSelected(0);
  EXPECT_EQ(RegGetHKCUTrovanelClientPrinterTo(), "Alpha");
}

TEST_F(TrayTest, MenuCommandsSaveAndReload) {
  RegSetHKCUTrovanelClientPreview(TRUE);
  CTrovanelTrayDlg dlg(FALSE);
  dlg.LoadSettings();
  dlg.UpdateControlStates();
  EXPECT_FALSE(dlg.IsEnabled(IDC_PRINTER));

  // Printer commands are 40500 plus the list index: 40501 is index 1, Beta, and 40599 below would
  // be index 99. The command also switches to mode 5, which enables the printer list.
  EXPECT_TRUE(dlg.OnCommand(40501));
  EXPECT_EQ(RegGetHKCUTrovanelClientPrintingMode(), 5);
  EXPECT_EQ(RegGetHKCUTrovanelClientPrinterTo(), "Beta");
  EXPECT_TRUE(dlg.IsEnabled(IDC_PRINTER));
  EXPECT_TRUE(dlg.OnCommand(40599)) << "an index past the list changes nothing";
  EXPECT_EQ(RegGetHKCUTrovanelClientPrinterTo(), "Beta");

  // Stores reader 99, the value with which the edit for another reader's path is enabled.
  EXPECT_TRUE(dlg.OnCommand(40499));
  EXPECT_EQ(RegGetHKCUTrovanelClientReader(), 99);
  EXPECT_TRUE(dlg.IsEnabled(IDC_ANOTHER_READER));

  // The command's number is not the language id: 40203 stores 10, Spanish.
  EXPECT_TRUE(dlg.OnCommand(40203));
  EXPECT_EQ(RegGetHKCUTrovanelClientLanguage(), 10);
  EXPECT_EQ(dlg.GetLabel(IDC_GROUP_PRINT), "Modo de impresión") << "relabelled at once";

  // Read beforehand so that the test checks the toggle whatever the starting value is.
  BOOL autoClose = RegGetHKCUTrovanelClientAutoClose();
  EXPECT_TRUE(dlg.OnCommand(40002));
  EXPECT_EQ(RegGetHKCUTrovanelClientAutoClose(), !autoClose);
  EXPECT_FALSE(dlg.OnCommand(40009)) << "the about box is the window's";
}

TEST_F(TrayTest, LanguageBoxIsSortedAndAChoiceRelabelsAtOnce) {
  RegSetHKCUTrovanelClientPreview(TRUE);
  CTrovanelTrayDlg dlg(FALSE);
  dlg.LoadSettings();
  CComboBoxLanguage& box = dlg.Languages();
  ASSERT_EQ(box.GetCount(), 4);
  std::vector<std::string> shown;
  for (int i = 0; i < box.GetCount(); ++i) shown.emplace_back(box.GetLBText(i).GetString());
  // The order is that of the shown names, not of the ids, so index 3 is Spanish, whose stored id
  // is 10.
  EXPECT_EQ(shown, (std::vector<std::string>{"Default language", "English", "Français", "Spanish"}));
  EXPECT_EQ(box.GetSelectedLanguage(), LANGUAGE_ID_DEFAULT);

  dlg.OnLanguageChanged(3);
  EXPECT_EQ(RegGetHKCUTrovanelClientLanguage(), 10);
  EXPECT_EQ(dlg.GetLabel(IDC_GROUP_PRINT), "Modo de impresión");
  EXPECT_EQ(box.GetSelectedLanguage(), 10) << "the refilled box selects the stored language by its data";
}

TEST_F(TrayTest, OneRunPerTitleThroughThePrivateRuntimeFolder) {
  std::string runtime = m_root / "runtime";
  mkdir(runtime.c_str(), 0700);
  // Replaces the fixture's cleared variable for this test only.
  ScopedEnv folder("XDG_RUNTIME_DIR", runtime.c_str());
  CString title = CTrovanelTrayDlg::GetTitle("TrovanelTray");
  EXPECT_EQ(title, "TrovanelTray Version 4.7");
  {
    // All three live in one process. The lock still keeps the second out, and it goes by title, so
    // the plug-in's different title gets its own. The end of the block releases them.
    CTrayInstanceLock first, second, plugIn;
    EXPECT_TRUE(first.Acquire(title));
    EXPECT_FALSE(second.Acquire(title));
    EXPECT_TRUE(plugIn.Acquire(CTrovanelTrayDlg::GetTitle("TrovanelTrayForPlugIn")));
  }
  CTrayInstanceLock next;
  EXPECT_TRUE(next.Acquire(title)) << "the lock ends with its holder";

  // A planted link in place of the lock file is not followed.
  CString other = CTrovanelTrayDlg::GetTitle("Other");
  // The link must exist before Acquire, at the very path it will open for this title.
  ASSERT_EQ(symlink("/tmp/elsewhere", CTrayInstanceLock::GetLockPath(other)), 0);
  CTrayInstanceLock linked;
  EXPECT_FALSE(linked.Acquire(other));
}

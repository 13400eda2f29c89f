// The dialogs' logic without a display: the printer list's order and selection, the text question's
// OK rule, the file dialog's buffers, and the callbacks answering Cancel where no window can be shown.
#include <gtest/gtest.h>

#include "client/dialogs/ChoosePrinterDlg.h"
#include "client/dialogs/ClientDialogs.h"
#include "client/dialogs/DialogText.h"
#include "productcommon/controls/MyFileDialog.h"
#include "commonlibcpp/log/tests/CaptureAppender.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/SpoolerFixture.h"

namespace {

CStringArray Names(std::initializer_list<const char*> names) {
  CStringArray array;
  for (const char* name : names) array.Add(name);
  return array;
}

// Copies the items into standard strings, so a whole list can be compared, order included, in one
// expectation.
std::vector<std::string> Items(const CComboBoxPrinter& combo) {
  CStringArray names;
  combo.GetPrinterNames(names);
  std::vector<std::string> items;
  for (int i = 0; i < names.GetSize(); ++i) items.push_back(names[i].str());
  return items;
}

}  // namespace

class DialogsTest : public SpoolerFixture {
 protected:
  // As a fixture member it is in place before each test body, so StartToolkit finds no display and
  // stops before it creates an application.
  ScopedEnv m_display{"DISPLAY", nullptr};
};

TEST_F(DialogsTest, PrinterListIsSortedAndSelectsTheNamedPrinterOrTheFirst) {
  CComboBoxPrinter combo;
  // '<' sorts before the letters, which puts the extra item first. Without regard to case
  // "brother" comes before "HP LaserJet"; plain byte order would put the capitals first. The
  // selected name is returned in the list's spelling, not the caller's.
  combo.Fill("hp laserjet", Names({"Zeta", "HP LaserJet", "brother"}), Names({"<default>"}));
  EXPECT_EQ(Items(combo), (std::vector<std::string>{"<default>", "brother", "HP LaserJet", "Zeta"}));
  EXPECT_EQ(combo.GetSelectedPrinter(), "HP LaserJet") << "selected without regard to case";

  // Nothing matches "absent", so index 0 is taken after sorting: "alpha", although "Zeta" was
  // passed first.
  combo.Fill("absent", Names({"Zeta", "alpha"}), CStringArray());
  EXPECT_EQ(combo.GetSelectedPrinter(), "alpha") << "the first item in sorted order";

  // With no items the index stays -1, which reads as an empty name.
  combo.Fill("absent", CStringArray(), CStringArray());
  EXPECT_EQ(combo.GetCount(), 0);
  EXPECT_EQ(combo.GetSelectedPrinter(), "");
}

TEST_F(DialogsTest, PrinterListChangesAreSetsOfNames) {
  CComboBoxPrinter combo;
  EXPECT_FALSE(combo.HasPrinterListChanged(TRUE)) << "both empty";
  // The fixture has no printers installed, so the one name shown makes the two sets differ.
  combo.Fill("", Names({"gone"}), CStringArray());
  EXPECT_TRUE(combo.HasPrinterListChanged(TRUE));
  // Refilling from the spooler removes "gone", and both sets are empty again.
  combo.FillWithPrinters("", CStringArray(), TRUE);
  EXPECT_FALSE(combo.HasPrinterListChanged(TRUE));
}

TEST_F(DialogsTest, PrinterChoiceWithoutPrintersGivesAnEmptyName) {
  CChoosePrinterDlg dialog;
  // The language has to be set before OnInitDialog, which formats the title with it; 12 gives the
  // French text.
  dialog.SetLanguage(12);
  EXPECT_TRUE(dialog.OnInitDialog());
  EXPECT_EQ(dialog.GetTitle(), "Choix de l'imprimante");
  EXPECT_EQ(dialog.GetCombo().GetCount(), 0);
  // OK with an empty list is accepted and leaves the chosen name empty.
  dialog.OnOK();
  EXPECT_EQ(dialog.GetChosenPrinter(), "");
}

TEST_F(DialogsTest, TextQuestionEnablesOkOnlyForAText) {
  CDialogText dialog;
  // The text is still empty at this point, so the button starts disabled.
  dialog.OnInitDialog();
  EXPECT_FALSE(dialog.IsOkEnabled());
  EXPECT_TRUE(dialog.OnChangeText("r"));
  EXPECT_FALSE(dialog.OnChangeText(""));
  // Writing the member directly does not touch the OK state; the next OnInitDialog computes it
  // from the new text.
  dialog.m_text = "report";
  dialog.OnInitDialog();
  EXPECT_TRUE(dialog.IsOkEnabled());
  // OnOK stores the text it is given, replacing "report".
  dialog.OnOK("report.pdf");
  EXPECT_EQ(dialog.m_text, "report.pdf");
}

TEST_F(DialogsTest, FileDialogBuffers) {
  // The path has 300 characters. The buffer holds 260 bytes including the NUL, so the first 259
  // remain.
  std::string longName = "/" + std::string(299, 'n');
  CMyFileDialog dialog(nullptr, FALSE, "Fichiers PDF|*.pdf|Tous les fichiers|*.*||", "*.pdf", longName.c_str(),
                       OFN_OVERWRITEPROMPT, CMyFileDialog::kNarrowBuffers);
  EXPECT_EQ(std::string(dialog.GetFileBuffer()), longName.substr(0, 259));
  // The length is given because the literal holds NULs: 12 + 5 + 17 + 3 characters and five
  // separators make 42, minus none, so both closing NULs are compared too.
  EXPECT_EQ(dialog.GetFilter().str(), std::string("Fichiers PDF\0*.pdf\0Tous les fichiers\0*.*\0\0", 42));
  EXPECT_EQ(dialog.GetWildcard(), "Fichiers PDF|*.pdf|Tous les fichiers|*.*");
}

TEST_F(DialogsTest, WithoutADisplayQuestionsAnswerCancelAndErrorsAreLogged) {
  CClientContext context;
  // Debug priority, because the message about the missing display is logged at that level and is
  // expected below.
  CLogger logger("test.dialogs", PRIORITY_DEBUG, FALSE);
  CCaptureAppender capture("capture", 10000);
  logger.AddAppender(&capture);
  context.SetLogger(&logger);
  CClientDialogs::Install(context);
  CString text = "kept", printer;
  // StartToolkit fails before any window exists, so the answer is FALSE and the text passed in is
  // unchanged.
  EXPECT_FALSE(context.askText(text, "title", "label"));
  EXPECT_EQ(text, "kept");
  EXPECT_FALSE(context.choosePrinter(printer));
  CString path = "/tmp/a.pdf";
  EXPECT_FALSE(context.chooseFile(path, "Save file as", "/tmp", "PDF|*.pdf||"));
  // With no window possible, the text of the error box has to turn up in the log instead.
  context.ShowMessage("Unable to copy");
  EXPECT_TRUE(capture.Contains("Unable to copy"));
  EXPECT_TRUE(capture.Contains("No X display: no window can be shown"));
}

// The printers choice without a display: rows from the records, OK only with a selected row.
#include <gtest/gtest.h>

#include "console/ui/PrintersChoiceDlg.h"

namespace {

// Feeds two printer records to the dialog, selects row 1 without a display and checks that OnOK
// makes that row's printer the chosen one. An empty list leaves OK disabled.
TEST(PrintersChoiceTest, OkNeedsASelectedRowAndGivesItsPrinter) {
  CPrinterArray printers;
  for (const char* name : {"Front", "Back"}) {
    TPrinter printer;
    printer.PrinterName = name;
    printer.Comment = "c";
    printer.DriverName = "Raw";
    printers.Add(printer);
  }
  CPrintersChoiceDlg dialog(printers, 9);
  dialog.SetHostText("remote:4558");
  EXPECT_EQ("Printer choice 'remote:4558'", dialog.GetCaption());
  ASSERT_TRUE(dialog.OnInitDialog());
  ASSERT_EQ(2, dialog.GetRows().GetItemCount());
  EXPECT_EQ(0, dialog.GetRows().GetColumn(1).width);
  EXPECT_EQ("Raw", dialog.GetRows().GetCellText(1, 5));
  EXPECT_FALSE(dialog.IsOkEnabled());
  dialog.GetRows().SelectAndFocusItem(1);
  // The row was selected from code, so the test itself asks for the button to be worked out again
  // before it calls OnOK.
  EXPECT_TRUE(dialog.UpdateOkButton());
  dialog.OnOK();
  EXPECT_EQ("Back", dialog.GetChosenPrinter());

  CPrinterArray none;
  CPrintersChoiceDlg empty(none, 9);
  empty.OnInitDialog();
  EXPECT_FALSE(empty.IsOkEnabled());
}

}  // namespace

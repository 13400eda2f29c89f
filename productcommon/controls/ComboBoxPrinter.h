// The printer-name box (the client's printer choice, the tray program, the console's pages): extra
// names first, then printer names handed in or the local printers of the spooler (its printers and
// this machine's CUPS queues). Sorted by default, as every box of the product that shows it is.
#pragma once

#include "platform/Array.h"
#include "productcommon/controls/ComboBox.h"

class CComboBoxPrinter : public CComboBox {
 public:
  CComboBoxPrinter() { SetSorted(TRUE); }

  // Clears names and adds the spooler's printers in its order (connections when asked); FALSE when
  // they cannot be listed.
  static BOOL GetLocalPrinterNames(CStringArray& names, BOOL withConnections);

  // The extra names, then the printers; the last entry equal to selected (without case) is selected,
  // else entry 0 (nothing on an empty box). TRUE.
  BOOL Fill(LPCTSTR selected, const CStringArray& printers, const CStringArray& extraNames);
  // A failed enumeration leaves only the extra names.
  BOOL FillWithLocalPrinters(LPCTSTR selected, const CStringArray& extraNames, BOOL withConnections);
  BOOL FillWithPrinters(LPCTSTR selected, const CStringArray& extraNames, BOOL withConnections) {
    return FillWithLocalPrinters(selected, extraNames, withConnections);
  }
  // "" when nothing is selected.
  CString GetSelectedPrinter() const { return GetLBText(GetCurSel()); }
  // The entries in list order. TRUE.
  BOOL GetPrinterNames(CStringArray& names) const;
  // TRUE when the local printers and the entries differ as sets of names (case counts).
  BOOL HasPrinterListChanged(BOOL withConnections) const;
  void SetSelection(int index) { SetCurSel(index); }
};

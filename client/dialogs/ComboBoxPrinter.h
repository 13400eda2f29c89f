// The list of installed printers behind a printer combo (the printer choice, the tray program, the
// console): the items kept sorted without regard to case, as a sorted combo box shows them, and one
// selected. It runs without a display; a bound control (Bind) shows the same items and its selection
// is the one read.
#pragma once

#include "platform/Array.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

class wxChoice;

// Clears names and adds the spooler's printers in its order (connections when asked); FALSE when
// they cannot be listed.
BOOL GetLocalPrinterNames(CStringArray& names, BOOL withConnections);

class CComboBoxPrinter {
 public:
  // The control that shows the items from now on (none: the list alone, which keeps its selection).
  void Bind(wxChoice* control);

  // The extra items and the printers; the item equal to selected (without case) is selected, else
  // item 0. TRUE.
  BOOL Fill(LPCTSTR selected, const CStringArray& printers, const CStringArray& extraItems);
  BOOL FillWithPrinters(LPCTSTR selected, const CStringArray& extraItems, BOOL withConnections);
  void GetPrinterNames(CStringArray& names) const;
  // "" when nothing is selected.
  CString GetSelectedPrinter() const;
  // TRUE when the installed printers and the items differ as sets of names (case counts).
  BOOL HasPrinterListChanged(BOOL withConnections) const;

  int GetCount() const { return static_cast<int>(m_items.GetSize()); }
  int GetCurSel() const;
  void SetCurSel(int index);

 private:
  void Show() const;

  CStringArray m_items;
  int m_selected = -1;
  wxChoice* m_control = nullptr;
};

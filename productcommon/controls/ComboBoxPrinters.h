// A box of printer descriptions: "name", then "@host" and " (description)" when the record has them.
#pragma once

#include "productcommon/controls/ComboBox.h"

struct TComboBoxPrinter {
  CString printerName;
  CString host;
  CString description;
};

class CComboBoxPrinters : public CComboBox {
 public:
  // Deletes every entry, from the last (CB_DELETESTRING) down.
  void DeleteAll();
  // "" when nothing is selected.
  CString GetSelectedText() const { return GetLBText(GetCurSel()); }
  // The new entry's index.
  int AddPrinter(const TComboBoxPrinter& printer);

  static CString EntryText(const TComboBoxPrinter& printer);
};

/*
 * Turns printer records into one-line entries of the box: name "laser", host "srv" and description
 * "Hall" give "laser@srv (Hall)".
 */
#include "productcommon/controls/ComboBoxPrinters.h"

void CComboBoxPrinters::DeleteAll() {
  for (int index = GetCount(); index >= 0; --index) DeleteString(index);
}

int CComboBoxPrinters::AddPrinter(const TComboBoxPrinter& printer) { return AddString(EntryText(printer)); }

CString CComboBoxPrinters::EntryText(const TComboBoxPrinter& printer) {
  CString text = printer.printerName;
  if (!printer.host.IsEmpty()) text += "@" + printer.host;
  if (!printer.description.IsEmpty()) text += " (" + printer.description + ")";
  return text;
}

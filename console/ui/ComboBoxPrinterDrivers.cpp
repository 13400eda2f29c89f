/*
 * Lists the drivers and a missing current one, then sorts before selecting.
 */
#include "console/ui/ComboBoxPrinterDrivers.h"

CComboModel CComboBoxPrinterDrivers::Entries(const CStringArray& drivers, const CString& current) {
  CComboModel model;
  for (INT_PTR i = 0; i < drivers.GetSize(); ++i) model.Add(drivers[i]);
  if (!current.IsEmpty() && model.FindTextNoCase(current) == -1) model.Add(current);
  model.Sort();
  // The lookup ignores case, so a current driver differing only in case selects the service's
  // spelling.
  model.Select(model.FindTextNoCase(current));
  return model;
}

CString CComboBoxPrinterDrivers::GetSelectedDriver() const {
  CString text;
  CComboModel::ReadFrom(*this, GetSelection()).GetSelectedText(text);
  return text;
}

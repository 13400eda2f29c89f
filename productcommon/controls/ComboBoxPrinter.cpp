/*
 * Fills the box from two name lists and reads the entries back. FillWithLocalPrinters passes the
 * spooler's list through Fill, while HasPrinterListChanged asks the spooler again and compares the
 * answer with the entries shown.
 */
#include "productcommon/controls/ComboBoxPrinter.h"

#include <set>
#include <string>

#include "platform/Spooler.h"
#include "productcommon/common/PrinterConfig.h"

BOOL CComboBoxPrinter::GetLocalPrinterNames(CStringArray& names, BOOL withConnections) {
  names.RemoveAll();
  // The spooler's EnumPrinters, level 2 (one UTF-8 text form here, so no EnumPrintersW).
  return CPrinterConfig::EnumPrinterNames(names, withConnections, nullptr, PRINTER_ENUM_LOCAL);
}

BOOL CComboBoxPrinter::Fill(LPCTSTR selected, const CStringArray& printers, const CStringArray& extraNames) {
  ResetContent();
  int chosen = -1;
  for (const CStringArray* names : {&extraNames, &printers}) {
    for (int i = 0; i < names->GetSize(); ++i) {
      int index = AddString((*names)[i]);
      // A sorted box may insert a name above the entry already chosen, which then moves down by
      // one: with chosen at 2 and a new entry at 1, chosen becomes 3.
      if (chosen >= index) ++chosen;
      if (selected && (*names)[i].CompareNoCase(selected) == 0) chosen = index;
    }
  }
  SetCurSel(chosen >= 0 ? chosen : 0);
  return TRUE;
}

BOOL CComboBoxPrinter::FillWithLocalPrinters(LPCTSTR selected, const CStringArray& extraNames,
                                             BOOL withConnections) {
  CStringArray printers;
  GetLocalPrinterNames(printers, withConnections);
  return Fill(selected, printers, extraNames);
}

BOOL CComboBoxPrinter::GetPrinterNames(CStringArray& names) const {
  names.RemoveAll();
  for (int i = 0; i < GetCount(); ++i) names.Add(GetLBText(i));
  return TRUE;
}

BOOL CComboBoxPrinter::HasPrinterListChanged(BOOL withConnections) const {
  CStringArray local;
  GetLocalPrinterNames(local, withConnections);
  // Sets leave out order and repeats, so a box sorted differently from the spooler's list does not
  // count as changed.
  std::set<std::string> now, shown;
  for (int i = 0; i < local.GetSize(); ++i) now.insert(local[i].str());
  for (int i = 0; i < GetCount(); ++i) shown.insert(GetLBText(i).str());
  return now != shown;
}

/*
 * Picks one installed printer by a name pattern. The names are listed first, the asterisks at the
 * two ends of the filter then select one of four comparisons, and the list is walked in order
 * until a name passes. Filter and names are lowered before they are compared.
 */
#include "client/agent/PrinterNameFilter.h"

#include "platform/Spooler.h"
#include "productcommon/common/PrinterConfig.h"

CString CPrinterNameFilter::MatchPrinterName(LPCTSTR filterText) const {
  CStringArray names;
  CString error;
  CPrinterConfig::EnumPrinterNames(names, TRUE, &error, PRINTER_ENUM_LOCAL);
  m_context.Log(PRIORITY_DEBUG, "Searching for a printer name matching with filter '%s'...", filterText);
  CString filter = filterText;
  // A single '*' is both the first and the last character: every name contains "".
  BOOL first = filter.Left(1) == "*", last = filter.Right(1) == "*";
  CString x = filter.Mid(first ? 1 : 0);
  // The emptiness check covers the filter "*", whose only character is already gone as the leading
  // one. "*Laser*" gives "Laser" and "Office*" gives "Office".
  if (last && !x.IsEmpty()) x = x.Left(x.GetLength() - 1);
  CString lower = x;
  lower.MakeLower();
  if (first && !last) {
    m_context.Log(PRIORITY_DEBUG, "printer name must end with '%s'...", x.GetString());
  } else if (last && !first) {
    m_context.Log(PRIORITY_DEBUG, "printer name must start with '%s'...", x.GetString());
  } else if (first) {
    m_context.Log(PRIORITY_DEBUG, "printer name must contains '%s'...", x.GetString());
  } else {
    m_context.Log(PRIORITY_DEBUG, "printer must be strict equal with '%s'...", filter.GetString());
  }
  for (int i = 0; i < names.GetSize(); ++i) {
    CString name = names[i];
    name.MakeLower();
    int at = name.Find(lower);
    BOOL match = first && !last ? name.GetLength() >= lower.GetLength() &&
                                      name.Right(lower.GetLength()) == lower
                 : last && !first ? name.Left(lower.GetLength()) == lower
                 : first          ? at >= 0
                                  : name == lower;
    // Returns the listed name, not the lowered copy, so the caller gets the printer's real
    // spelling.
    if (match) return names[i];
  }
  m_context.Log(PRIORITY_ERROR, "No local printer matched with filter '%s'.", filterText);
  return CString();
}

/*
 * Finds columns by a linear, case-blind scan, and falls back to one static empty column.
 */
#include "commonlibcpp/ads/ADsObjectEntry.h"

const CADsAttrColumn& CADsObjectEntry::GetColumn(const char* name) const {
  for (const CADsAttrColumn& column : *this)
    if (column.GetName().CompareNoCase(name) == 0) return column;
  static const CADsAttrColumn empty{CString()};
  return empty;
}

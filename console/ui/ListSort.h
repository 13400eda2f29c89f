// The sort of the sortable lists, without a display: the comparison of two cell texts by the column's
// sort type and the reordering of a list's rows by one column.
//   0 text without regard to case   1 text by character codes   2 leading decimal integer
//   3 date-time                     4 none (equal)               5 leading floating-point number
//   6 date-time after a reference (a value earlier than the reference counts one day later)
// Date-times are "YYYY-MM-DD", "DD/MM/YYYY", each optionally followed by " HH:MM[:SS]", or a time
// "HH:MM[:SS]" alone; a text that does not parse compares equal to anything.
#pragma once

#include "console/ui/ListCells.h"

// One row during a sort: the row itself and the text of its sort-column cell.
struct TListSortItem {
  CListCells::TItem item;
  CString text;
};

class CListSort {
 public:
  static constexpr int kMaxType = 6;

  // Days since 1899-12-30 with the time as the fraction; FALSE when the text is no date-time.
  static BOOL ParseDate(const CString& text, double& days);
  // The parameter is type * 256 + (1 ascending, 0 descending); 0x700 or more gives 0.
  static int CompareTexts(const CString& first, const CString& second, int parameter, BOOL referenceValid,
                          double reference);
  // Stable reorder of the rows by the column.
  static void Sort(CListCells& cells, int column, int type, BOOL ascending, BOOL referenceValid, double reference);
};

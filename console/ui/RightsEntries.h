// The entries of one special-rights list (users, subnets, AD OUs or workstations of a printer) as
// the rights dialog keeps them without a display: one text per row of a one-column CListCells, in
// the order they were added (the lists choose no sort column). The print service stores each list
// as one text joined by '!', so an entry holding '!' (or an empty one) would change the list: such
// entries are refused.
#pragma once

#include "console/ui/ListCells.h"
#include "platform/Array.h"

class CRightsEntries {
 public:
  // Appends every text in array order (no duplicate test).
  static void FillFromArray(CListCells& cells, const CStringArray& entries);
  // The array emptied, then every row's text in list order.
  static void ReadIntoArray(const CListCells& cells, CStringArray& entries);
  // The text as a new last row.
  static void AddEntry(CListCells& cells, const CString& text);
  // Nothing (FALSE) when a row equals the text without regard to case; else as AddEntry.
  static BOOL AddEntryUnique(CListCells& cells, const CString& text);
  // The first selected row's text, "" when none is selected.
  static CString GetSelectedEntry(const CListCells& cells);
  // The first selected row's text replaced; nothing when none is selected.
  static void SetSelectedEntry(CListCells& cells, const CString& text);
  static void DeleteSelectedEntry(CListCells& cells);
  // TRUE when exactly one row is selected (the Edit and Del buttons).
  static BOOL HasOneSelected(const CListCells& cells);
  // FALSE for an empty text or one holding the stored list's separator '!'.
  static BOOL IsValidEntry(const CString& text);
};

/*
 * Fills a list from a table of column rows, in table order, so that in an empty list column i
 * matches row i; Relocalize counts on that match.
 */
#include "console/ui/ListColumns.h"

#include "console/config/ConsoleMessages.h"

CString CListColumns::Title(WORD language, int column) const {
  return CConsoleMessages::GetConsoleMessageText(language, 0, m_columns[column].message).Left(511);
}

void CListColumns::InsertInto(CListCtrlEx& list, WORD language, int hiddenColumn) const {
  for (int i = 0; i < m_count; ++i) {
    list.InsertColumn(i, Title(language, i), m_columns[i].format, Width(i, hiddenColumn));
  }
}

void CListColumns::InsertInto(CListCells& cells, WORD language, int hiddenColumn) const {
  for (int i = 0; i < m_count; ++i) {
    cells.InsertColumn(i, Title(language, i), m_columns[i].format, Width(i, hiddenColumn));
  }
}

void CListColumns::Relocalize(CListCtrlEx& list, WORD language) const {
  // Stops at the shorter of table and list.
  for (int i = 0; i < m_count && i < list.GetColumnCount(); ++i) list.SetColumnTitle(i, Title(language, i));
}

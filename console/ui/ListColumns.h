// The columns of a console list as a table of rows (catalogue message of the title, width, alignment),
// put into a list, or into its rows without a display, in the console's language; Relocalize retitles
// the columns the list still has when the language changes.
#pragma once

#include "console/ui/ListCtrlEx.h"

struct TListColumn {
  int message;
  int width;
  int format;  // wxLIST_FORMAT_LEFT or _RIGHT
};

class CListColumns {
 public:
  CListColumns(const TListColumn* columns, int count) : m_columns(columns), m_count(count) {}

  int GetCount() const { return m_count; }
  const TListColumn& operator[](int column) const { return m_columns[column]; }
  // The title of the column in the language (at most 511 characters).
  CString Title(WORD language, int column) const;

  // hiddenColumn (when not -1) is inserted zero wide.
  void InsertInto(CListCtrlEx& list, WORD language, int hiddenColumn = -1) const;
  void InsertInto(CListCells& cells, WORD language, int hiddenColumn = -1) const;
  void Relocalize(CListCtrlEx& list, WORD language) const;

 private:
  int Width(int column, int hiddenColumn) const { return column == hiddenColumn ? 0 : m_columns[column].width; }

  const TListColumn* m_columns;
  int m_count;
};

// The two selection operations the console's lists share: rows named by the text of column 0.
#pragma once

#include "console/ui/ListCtrlEx.h"

// Column 0 of the first selected row; "" when none is selected.
CString GetSelectedItemText(const CListCells& cells);
inline CString GetSelectedItemText(CListCtrlEx& list) { return GetSelectedItemText(list.Cells()); }
// Column 0 of the first selected row replaced; nothing when none is selected.
void SetSelectedItemText(CListCells& cells, const CString& text);
void SetSelectedItemText(CListCtrlEx& list, const CString& text);
// The first row whose column 0 is the name (exact) selected and focused; the others keep their state.
void SelectItemByText(CListCells& cells, const CString& text);

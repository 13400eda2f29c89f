// The rows of a console list as the extended list controls keep them, without a display: per item the
// cell texts and one cell record per column (colours, bold, check box, image; the first record also
// the item's enabled flag and user value), its selection and focus, and the list's columns. The list
// windows (CListCtrlEx, CListCtrlEx2) show these rows; derived lists fill them through the operations
// here. Items and columns are 0-based; an index outside the items, the columns or the item's own
// records gives the neutral result (FALSE, 0 or -1) and changes nothing.
#pragma once

#include "platform/String.h"
#include "platform/Win32Types.h"

#include <vector>

// The cached colours stand in for the system's: window text and window background.
#define LISTCELL_WINDOW_TEXT RGB(0, 0, 0)
#define LISTCELL_WINDOW RGB(255, 255, 255)
#define LISTCELL_DEFAULT_COLOR static_cast<COLORREF>(-1)

struct TListCellInfo {
  COLORREF textColor = LISTCELL_WINDOW_TEXT;
  COLORREF backColor = LISTCELL_WINDOW;
  BOOL enabled = TRUE;  // first record only
  BOOL bold = FALSE;
  int check = -1;  // -1 no check box, 0 unchecked, 1 checked
  BOOL checkLocked = FALSE;  // non-zero draws the mark red; 1 also stops clicks from toggling it
  ULONGLONG userData = 0;  // first record only
  int image = -1;

  // 1 becomes 0, anything else 1; TRUE when it was 1.
  BOOL ToggleCheck() {
    BOOL was = check == 1;
    check = was ? 0 : 1;
    return was;
  }
};

class CListCells {
 public:
  struct TColumn {
    CString title;
    int format = 0;  // wxLIST_FORMAT_LEFT, _RIGHT or _CENTRE
    int width = 80;
  };

  int InsertColumn(int index, const CString& title, int format = 0, int width = 80);
  int GetColumnCount() const { return static_cast<int>(m_columns.size()); }
  const TColumn& GetColumn(int column) const { return m_columns[static_cast<size_t>(column)]; }
  BOOL SetColumnTitle(int column, const CString& title);
  // The column (title, format, width and every item's text) moved before the target position (the
  // column count: to the end); FALSE, nothing moved, for its own place, the place after it or a bad index.
  BOOL MoveColumn(int source, int target);

  // The item gets one record per column the list has now; -1 colours are the window text and window.
  int InsertItem(int item, const CString& text, int image, ULONGLONG userData, COLORREF textColor = LISTCELL_DEFAULT_COLOR,
                 COLORREF backColor = LISTCELL_DEFAULT_COLOR);
  int InsertItem(int item, const CString& text, ULONGLONG userData = 0, COLORREF textColor = LISTCELL_DEFAULT_COLOR,
                 COLORREF backColor = LISTCELL_DEFAULT_COLOR) {
    return InsertItem(item, text, -1, userData, textColor, backColor);
  }
  BOOL DeleteItem(int item);
  void DeleteAllItems() { m_items.clear(); }
  int GetItemCount() const { return static_cast<int>(m_items.size()); }

  CString GetCellText(int item, int column) const;
  BOOL SetCellText(int item, int column, const CString& text);
  // The cell's leading number ("%ld"); 0 when it holds none. The setter returns the old number.
  long GetCellInt(int item, int column) const;
  long SetCellInt(int item, int column, long value);

  ULONGLONG GetItemUserData(int item) const;
  BOOL SetItemUserData(int item, ULONGLONG value);
  BOOL SetItemColors(int item, COLORREF textColor, COLORREF backColor);
  BOOL SetCellColors(int item, int column, COLORREF textColor, COLORREF backColor);
  BOOL SetItemBold(int item, BOOL bold);
  BOOL SetCellBold(int item, int column, BOOL bold);
  BOOL EnableItem(int item, BOOL enabled);
  BOOL IsItemEnabled(int item) const;
  BOOL SetCellCheck(int item, int column, int state);
  BOOL SetCellChecked(int item, int column, BOOL checked) { return SetCellCheck(item, column, checked ? 1 : 0); }
  BOOL SetItemCheck(int item, int state) { return SetCellCheck(item, 0, state); }
  int GetCellCheck(int item, int column) const;
  BOOL IsCellChecked(int item, int column) const { return GetCellCheck(item, column) == 1; }
  BOOL SetCellLocked(int item, int column, BOOL locked);
  BOOL IsCellLocked(int item, int column) const;
  BOOL SetCellImage(int item, int column, int image);
  const TListCellInfo* GetCell(int item, int column) const;

  // A click on the cell's check box: the item selected and focused; the box toggled unless locked with 1.
  // TRUE when it toggled (the list then tells its parent).
  BOOL ClickCheckBox(int item, int column);

  int GetFirstSelectedItem() const { return FindNextSelectedItem(0); }
  int FindNextSelectedItem(int start) const;
  BOOL IsItemSelected(int item) const;
  BOOL SelectItem(int item, BOOL selected);
  BOOL SelectAndFocusItem(int item);
  // Only this item selected (all for -1, none below -1); FALSE on an empty list.
  BOOL SelectOnlyItem(int item);
  void DeselectAllItems() { SelectOnlyItem(-2); }
  int GetFocusedItem() const;
  // The selected items removed from the last to the first; how many.
  int DeleteSelectedItems();
  int FindItemText(int column, const CString& text) const;
  int FindItemTextNoCase(int column, const CString& text) const;
  // The item re-inserted at the new index with its first text, image and user value (other texts not kept).
  BOOL MoveItem(int item, int newIndex);

  void SetEmptyText(LPCTSTR text) { m_emptyText = text ? text : ""; }
  const CString& GetEmptyText() const { return m_emptyText; }

  // The records of the items in their order (the sortable list reorders them).
  struct TItem {
    std::vector<CString> texts;
    std::vector<TListCellInfo> cells;
    BOOL selected = FALSE;
    BOOL focused = FALSE;
  };
  std::vector<TItem>& Items() { return m_items; }

 private:
  TItem* Item(int item);
  const TItem* Item(int item) const;
  TListCellInfo* Cell(int item, int column);

  std::vector<TColumn> m_columns;
  std::vector<TItem> m_items;
  CString m_emptyText = "No item to display";
};

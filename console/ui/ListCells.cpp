/*
 * Holds a list's rows, columns, selection and focus in plain vectors. Rows are reached through
 * Item and cell records through Cell, which answer null for an index out of range, so callers must
 * test the result. Each row keeps its texts and its cell records in two vectors whose lengths may
 * differ: InsertColumn and MoveColumn touch only the texts, so a row has records just for the
 * columns present when it was inserted. Insert the columns first when rows need colours, check
 * boxes or images in them. Pointers from Item and Cell last only until rows are inserted or
 * removed.
 */
#include "console/ui/ListCells.h"

#include <algorithm>
#include <cstdlib>

namespace {

COLORREF OrDefault(COLORREF color, COLORREF fallback) { return color == LISTCELL_DEFAULT_COLOR ? fallback : color; }

}  // namespace

int CListCells::InsertColumn(int index, const CString& title, int format, int width) {
  if (index < 0 || index > GetColumnCount()) index = GetColumnCount();
  m_columns.insert(m_columns.begin() + index, TColumn{title, format, width});
  for (TItem& item : m_items) {
    // A row with fewer texts stays as it is, since GetCellText reads a text past the end as empty.
    if (static_cast<size_t>(index) <= item.texts.size()) item.texts.insert(item.texts.begin() + index, CString());
  }
  return index;
}

BOOL CListCells::SetColumnTitle(int column, const CString& title) {
  if (column < 0 || column >= GetColumnCount()) return FALSE;
  m_columns[static_cast<size_t>(column)].title = title;
  return TRUE;
}

BOOL CListCells::MoveColumn(int source, int target) {
  if (source < 0 || source >= GetColumnCount() || target < 0 || target > GetColumnCount() || target == source ||
      target == source + 1) {
    return FALSE;
  }
  auto move = [source, target](auto& values) {
    if (static_cast<size_t>(source) >= values.size()) return;
    auto value = values[static_cast<size_t>(source)];
    values.erase(values.begin() + source);
    // The target counts positions before the removal: with A, B, C, source 0 and target 2, taking
    // A out shifts C to 1, so A goes in at 1 and the order is B, A, C.
    int at = target > source ? target - 1 : target;
    values.insert(values.begin() + std::min<int>(at, static_cast<int>(values.size())), value);
  };
  move(m_columns);
  for (TItem& item : m_items) {
    // Short rows are filled up first; otherwise one without the source text would keep its order
    // while the columns move.
    item.texts.resize(m_columns.size());
    move(item.texts);
  }
  return TRUE;
}

int CListCells::InsertItem(int item, const CString& text, int image, ULONGLONG userData, COLORREF textColor,
                           COLORREF backColor) {
  if (item < 0) return -1;
  if (item > GetItemCount()) item = GetItemCount();
  TItem row;
  // One text is kept even without columns, so the next line has a place to write and SetCellText
  // can accept column 0.
  row.texts.resize(static_cast<size_t>(std::max(1, GetColumnCount())));
  row.texts[0] = text;
  row.cells.resize(static_cast<size_t>(GetColumnCount()));
  // Without columns there is no record, and the colours, image and user value are dropped. The
  // colours go to the first cell only; the other cells keep their defaults.
  if (!row.cells.empty()) {
    row.cells[0].textColor = OrDefault(textColor, LISTCELL_WINDOW_TEXT);
    row.cells[0].backColor = OrDefault(backColor, LISTCELL_WINDOW);
    row.cells[0].image = image;
    row.cells[0].userData = userData;
  }
  m_items.insert(m_items.begin() + item, row);
  return item;
}

BOOL CListCells::DeleteItem(int item) {
  if (!Item(item)) return FALSE;
  m_items.erase(m_items.begin() + item);
  return TRUE;
}

CListCells::TItem* CListCells::Item(int item) {
  return item >= 0 && item < GetItemCount() ? &m_items[static_cast<size_t>(item)] : nullptr;
}

const CListCells::TItem* CListCells::Item(int item) const {
  return item >= 0 && item < GetItemCount() ? &m_items[static_cast<size_t>(item)] : nullptr;
}

TListCellInfo* CListCells::Cell(int item, int column) {
  TItem* row = Item(item);
  // The last test catches rows inserted before a later column was added.
  if (!row || column < 0 || column >= GetColumnCount() || static_cast<size_t>(column) >= row->cells.size()) {
    return nullptr;
  }
  return &row->cells[static_cast<size_t>(column)];
}

const TListCellInfo* CListCells::GetCell(int item, int column) const {
  return const_cast<CListCells*>(this)->Cell(item, column);
}

CString CListCells::GetCellText(int item, int column) const {
  const TItem* row = Item(item);
  if (!row || column < 0 || static_cast<size_t>(column) >= row->texts.size()) return CString();
  return row->texts[static_cast<size_t>(column)];
}

BOOL CListCells::SetCellText(int item, int column, const CString& text) {
  TItem* row = Item(item);
  if (!row || column < 0 || column >= std::max(1, GetColumnCount())) return FALSE;
  if (static_cast<size_t>(column) >= row->texts.size()) row->texts.resize(static_cast<size_t>(column) + 1);
  row->texts[static_cast<size_t>(column)] = text;
  return TRUE;
}

long CListCells::GetCellInt(int item, int column) const {
  // A number too large for a long is clamped to its limit by strtol.
  return std::strtol(GetCellText(item, column).GetString(), nullptr, 10);
}

long CListCells::SetCellInt(int item, int column, long value) {
  long old = GetCellInt(item, column);
  SetCellText(item, column, FormatString("%ld", value));
  return old;
}

ULONGLONG CListCells::GetItemUserData(int item) const {
  const TListCellInfo* cell = GetCell(item, 0);
  return cell ? cell->userData : 0;
}

BOOL CListCells::SetItemUserData(int item, ULONGLONG value) {
  TListCellInfo* cell = Cell(item, 0);
  if (!cell) return FALSE;
  cell->userData = value;
  return TRUE;
}

BOOL CListCells::SetItemColors(int item, COLORREF textColor, COLORREF backColor) {
  // This proves the item exists before Item(item) is dereferenced, and refuses a row without
  // records.
  if (!Cell(item, 0)) return FALSE;
  for (TListCellInfo& cell : Item(item)->cells) {
    cell.textColor = OrDefault(textColor, LISTCELL_WINDOW_TEXT);
    cell.backColor = OrDefault(backColor, LISTCELL_WINDOW);
  }
  return TRUE;
}

BOOL CListCells::SetCellColors(int item, int column, COLORREF textColor, COLORREF backColor) {
  TListCellInfo* cell = Cell(item, column);
  if (!cell) return FALSE;
  cell->textColor = OrDefault(textColor, LISTCELL_WINDOW_TEXT);
  cell->backColor = OrDefault(backColor, LISTCELL_WINDOW);
  return TRUE;
}

BOOL CListCells::SetItemBold(int item, BOOL bold) {
  if (!Cell(item, 0)) return FALSE;
  for (TListCellInfo& cell : Item(item)->cells) cell.bold = bold;
  return TRUE;
}

BOOL CListCells::SetCellBold(int item, int column, BOOL bold) {
  TListCellInfo* cell = Cell(item, column);
  if (!cell) return FALSE;
  cell->bold = bold;
  return TRUE;
}

BOOL CListCells::EnableItem(int item, BOOL enabled) {
  TListCellInfo* cell = Cell(item, 0);
  if (!cell) return FALSE;
  cell->enabled = enabled;
  return TRUE;
}

BOOL CListCells::IsItemEnabled(int item) const {
  const TListCellInfo* cell = GetCell(item, 0);
  return cell && cell->enabled;
}

BOOL CListCells::SetCellCheck(int item, int column, int state) {
  TListCellInfo* cell = Cell(item, column);
  if (!cell) return FALSE;
  cell->check = state;
  return TRUE;
}

int CListCells::GetCellCheck(int item, int column) const {
  const TListCellInfo* cell = GetCell(item, column);
  return cell ? cell->check : -1;
}

BOOL CListCells::SetCellLocked(int item, int column, BOOL locked) {
  TListCellInfo* cell = Cell(item, column);
  if (!cell) return FALSE;
  cell->checkLocked = locked;
  return TRUE;
}

// TRUE for a value other than 1 as well, such as 2, with which ClickCheckBox still toggles the
// box.
BOOL CListCells::IsCellLocked(int item, int column) const {
  const TListCellInfo* cell = GetCell(item, column);
  return cell && cell->checkLocked;
}

BOOL CListCells::SetCellImage(int item, int column, int image) {
  TListCellInfo* cell = Cell(item, column);
  if (!cell) return FALSE;
  cell->image = image;
  return TRUE;
}

// The selection and focus change even when the cell has no box or is locked; FALSE then means only
// that nothing toggled. Other selected rows stay selected.
BOOL CListCells::ClickCheckBox(int item, int column) {
  if (!SelectAndFocusItem(item)) return FALSE;
  TListCellInfo* cell = Cell(item, column);
  if (!cell || cell->check == -1 || cell->checkLocked == 1) return FALSE;
  cell->ToggleCheck();
  return TRUE;
}

// The search includes start, so a loop over the selection continues from the found index plus one.
int CListCells::FindNextSelectedItem(int start) const {
  for (int i = std::max(0, start); i < GetItemCount(); ++i) {
    if (m_items[static_cast<size_t>(i)].selected) return i;
  }
  return -1;
}

BOOL CListCells::IsItemSelected(int item) const {
  const TItem* row = Item(item);
  return row && row->selected;
}

BOOL CListCells::SelectItem(int item, BOOL selected) {
  TItem* row = Item(item);
  if (!row) return FALSE;
  row->selected = selected;
  return TRUE;
}

BOOL CListCells::SelectAndFocusItem(int item) {
  if (!Item(item)) return FALSE;
  for (TItem& row : m_items) row.focused = FALSE;
  Item(item)->selected = TRUE;
  Item(item)->focused = TRUE;
  return TRUE;
}

BOOL CListCells::SelectOnlyItem(int item) {
  if (m_items.empty()) return FALSE;
  // An index past the end matches no row, so in a list of three rows 9 clears the selection and
  // the answer is still TRUE.
  for (int i = 0; i < GetItemCount(); ++i) m_items[static_cast<size_t>(i)].selected = item == -1 || i == item;
  return TRUE;
}

int CListCells::GetFocusedItem() const {
  for (int i = 0; i < GetItemCount(); ++i) {
    if (m_items[static_cast<size_t>(i)].focused) return i;
  }
  return -1;
}

int CListCells::DeleteSelectedItems() {
  int deleted = 0;
  // Going backwards keeps the indexes still to be visited valid after each erase.
  for (int i = GetItemCount() - 1; i >= 0; --i) {
    if (m_items[static_cast<size_t>(i)].selected) {
      m_items.erase(m_items.begin() + i);
      ++deleted;
    }
  }
  return deleted;
}

// A row without a text in this column compares as empty, so a search for an empty text finds it.
int CListCells::FindItemText(int column, const CString& text) const {
  for (int i = 0; i < GetItemCount(); ++i) {
    if (GetCellText(i, column) == text) return i;
  }
  return -1;
}

int CListCells::FindItemTextNoCase(int column, const CString& text) const {
  for (int i = 0; i < GetItemCount(); ++i) {
    if (GetCellText(i, column).CompareNoCase(text) == 0) return i;
  }
  return -1;
}

BOOL CListCells::MoveItem(int item, int newIndex) {
  const TListCellInfo* first = GetCell(item, 0);
  if (!Item(item)) return FALSE;
  // The values are copied out before DeleteItem, which leaves first pointing at a removed record.
  CString text = GetCellText(item, 0);
  int image = first ? first->image : -1;
  ULONGLONG userData = first ? first->userData : 0;
  DeleteItem(item);
  // The new index counts rows after the removal: moving row 0 of A, B, C to 2 gives B, C, A. The
  // row comes back unselected and unfocused, with default colours and no check box.
  if (newIndex > GetItemCount()) newIndex = GetItemCount();
  return InsertItem(std::max(0, newIndex), text, image, userData) >= 0;
}

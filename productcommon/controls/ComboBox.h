// The entries of a combo box (text and item data) and its selection, kept without a display so the
// fill and read-back rules run anywhere; a bound control (Bind) shows the same entries, and its
// selection is the one read while it is bound. It takes the class library's CComboBox place as the
// base of the product's language and printer boxes.
#pragma once

// Ours first: the toolkit's headers then keep their own _T.
#include "platform/String.h"
#include "platform/Win32Types.h"

#include <vector>

#ifndef CB_ERR
#define CB_ERR (-1)
#endif

class wxItemContainer;

class CComboBox {
 public:
  // The control that shows the entries from now on (none: the entries alone, which keep the
  // control's last selection).
  void Bind(wxItemContainer* control);

  // A sorted box places each new entry by its text without regard to case, after equal ones.
  void SetSorted(BOOL sorted) { m_sorted = sorted; }
  BOOL IsSorted() const { return m_sorted; }

  // CB_RESETCONTENT.
  void ResetContent();
  // CB_DELETESTRING: the remaining count, CB_ERR for an index outside the box.
  int DeleteString(int index);
  // CB_ADDSTRING: adds the entry (in its sorted place for a sorted box) and gives its index.
  int AddString(const CString& text);
  // Stores the data at the index; CB_ERR for an index outside the box.
  int SetItemData(int index, DWORD_PTR data);
  DWORD_PTR GetItemData(int index) const;
  CString GetLBText(int index) const;

  int GetCount() const { return static_cast<int>(m_entries.size()); }
  // -1 when nothing is selected.
  int GetCurSel() const;
  // CB_SETCURSEL: an index outside the box leaves nothing selected.
  void SetCurSel(int index);

 private:
  struct TEntry {
    CString text;
    DWORD_PTR data = 0;
  };
  void Show() const;

  std::vector<TEntry> m_entries;
  int m_selected = -1;
  BOOL m_sorted = FALSE;
  wxItemContainer* m_control = nullptr;
};

// The entries of one console combo box (text and item data) and its selection, built without a display
// so that the pages' fill and read-back rules can be tested as they are; ShowIn puts them into the box.
#pragma once

// Ours first: the toolkit's headers then keep their own _T.
#include "platform/String.h"
#include "platform/Win32Types.h"

#include <wx/ctrlsub.h>

#include <vector>

class CComboModel {
 public:
  struct TEntry {
    CString text;
    INT_PTR data = 0;
  };

  int Add(const CString& text, INT_PTR data = 0);
  void Select(int index) { m_selection = index; }
  // The entries in the order of a sorted box (text without regard to case, then with case); the
  // selection follows its entry.
  void Sort();
  // The first entry whose data (or text, without regard to case) is the given one; -1 when none.
  int FindData(INT_PTR data) const;
  int FindTextNoCase(const CString& text) const;

  int GetSelection() const { return m_selection; }
  int GetCount() const { return static_cast<int>(m_entries.size()); }
  const TEntry& GetEntry(int index) const { return m_entries[static_cast<size_t>(index)]; }
  // The selected entry's data or text; the fallback when nothing is selected.
  INT_PTR GetSelectedData(INT_PTR fallback) const;
  BOOL GetSelectedText(CString& text) const;

  // The box's entries and selection replaced by these, and read back from a box.
  void ShowIn(wxItemContainer& box) const;
  static CComboModel ReadFrom(const wxItemContainer& box, int selection);

 private:
  std::vector<TEntry> m_entries;
  int m_selection = -1;
};

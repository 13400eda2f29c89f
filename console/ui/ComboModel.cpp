/*
 * Holds a box's entries and selection as plain data. A page adds entries, may sort them, selects
 * one and calls ShowIn; ReadFrom later rebuilds the model from the box, so the same lookups serve
 * both directions.
 */
#include "console/ui/ComboModel.h"

#include <algorithm>

int CComboModel::Add(const CString& text, INT_PTR data) {
  m_entries.push_back({text, data});
  // The returned index holds until the next Sort.
  return GetCount() - 1;
}

void CComboModel::Sort() {
  // The selected entry is known by its address, as two entries may have equal text and data. The
  // pointer stays good because m_entries is not changed until the swap.
  const TEntry* selected = m_selection >= 0 && m_selection < GetCount() ? &m_entries[static_cast<size_t>(m_selection)] : nullptr;
  std::vector<size_t> order(m_entries.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [this](size_t a, size_t b) {
    int noCase = m_entries[a].text.CompareNoCase(m_entries[b].text);
    // Case decides only between texts otherwise equal; identical texts keep the order they were
    // added in.
    return noCase != 0 ? noCase < 0 : m_entries[a].text.Compare(m_entries[b].text) < 0;
  });
  std::vector<TEntry> sorted;
  int selection = -1;
  for (size_t i : order) {
    if (selected == &m_entries[i]) selection = static_cast<int>(sorted.size());
    sorted.push_back(m_entries[i]);
  }
  m_entries.swap(sorted);
  m_selection = selection;
}

int CComboModel::FindData(INT_PTR data) const {
  for (int i = 0; i < GetCount(); ++i) {
    if (GetEntry(i).data == data) return i;
  }
  return -1;
}

int CComboModel::FindTextNoCase(const CString& text) const {
  for (int i = 0; i < GetCount(); ++i) {
    if (GetEntry(i).text.CompareNoCase(text) == 0) return i;
  }
  return -1;
}

INT_PTR CComboModel::GetSelectedData(INT_PTR fallback) const {
  return m_selection >= 0 && m_selection < GetCount() ? GetEntry(m_selection).data : fallback;
}

BOOL CComboModel::GetSelectedText(CString& text) const {
  if (m_selection < 0 || m_selection >= GetCount()) return FALSE;
  text = GetEntry(m_selection).text;
  return TRUE;
}

void CComboModel::ShowIn(wxItemContainer& box) const {
  box.Clear();
  for (const TEntry& entry : m_entries) {
    // The number itself travels in the client data pointer; it points to nothing and must not be
    // dereferenced or freed.
    box.Append(wxString::FromUTF8(entry.text.GetString()), reinterpret_cast<void*>(entry.data));
  }
  // The model's index fits the box only while the box keeps the order of appending.
  if (m_selection >= 0) box.SetSelection(m_selection);
}

CComboModel CComboModel::ReadFrom(const wxItemContainer& box, int selection) {
  CComboModel model;
  for (unsigned i = 0; i < box.GetCount(); ++i) {
    model.Add(CString(box.GetString(i).utf8_str().data()), reinterpret_cast<INT_PTR>(box.GetClientData(i)));
  }
  model.Select(selection);
  return model;
}

/*
 * Keeps the entries of a combo box in a vector and has Show rebuild the bound control whenever a
 * text or the selection changes. While a control is bound, its own selection counts, as the user
 * may have moved it; m_selected holds it otherwise. A method that moves entries therefore reads
 * GetCurSel first, then stores the adjusted index in m_selected before Show selects it again.
 */
#include "productcommon/controls/ComboBox.h"

#include <wx/ctrlsub.h>

#include <algorithm>

// The old control's selection is saved before it is let go, so the new control, or the bare
// entries, carry on with it.
void CComboBox::Bind(wxItemContainer* control) {
  if (m_control) m_selected = m_control->GetSelection();
  m_control = control;
  Show();
}

void CComboBox::ResetContent() {
  m_entries.clear();
  m_selected = -1;
  Show();
}

int CComboBox::AddString(const CString& text) {
  auto place = m_entries.end();
  if (m_sorted) {
    // Finds the first entry greater than the text: adding "b" to "a", "B", "c" gives index 2,
    // after its equal.
    place = std::upper_bound(m_entries.begin(), m_entries.end(), text,
                             [](const CString& t, const TEntry& e) { return t.CompareNoCase(e.text) < 0; });
  }
  // Taken before the insert, which can invalidate the iterator.
  int index = static_cast<int>(place - m_entries.begin());
  int selected = GetCurSel();
  m_entries.insert(place, TEntry{text, 0});
  // The selected entry stays selected when a new one goes before it.
  m_selected = selected >= index ? selected + 1 : selected;
  Show();
  return index;
}

int CComboBox::DeleteString(int index) {
  if (index < 0 || index >= GetCount()) return CB_ERR;
  int selected = GetCurSel();
  m_entries.erase(m_entries.begin() + index);
  // With entry 3 selected, deleting entry 1 moves the selection to 2, and deleting entry 3 itself
  // leaves none.
  m_selected = selected == index ? -1 : selected > index ? selected - 1 : selected;
  Show();
  return GetCount();
}

int CComboBox::SetItemData(int index, DWORD_PTR data) {
  if (index < 0 || index >= GetCount()) return CB_ERR;
  m_entries[static_cast<size_t>(index)].data = data;
  return 0;
}

DWORD_PTR CComboBox::GetItemData(int index) const {
  if (index < 0 || index >= GetCount()) return static_cast<DWORD_PTR>(CB_ERR);
  return m_entries[static_cast<size_t>(index)].data;
}

CString CComboBox::GetLBText(int index) const {
  return index >= 0 && index < GetCount() ? m_entries[static_cast<size_t>(index)].text : CString();
}

int CComboBox::GetCurSel() const { return m_control ? m_control->GetSelection() : m_selected; }

void CComboBox::SetCurSel(int index) {
  m_selected = index >= 0 && index < GetCount() ? index : -1;
  Show();
}

// Indexes are shared with the control, so it must keep the entries in the order they are appended.
void CComboBox::Show() const {
  if (!m_control) return;
  m_control->Clear();
  for (const TEntry& entry : m_entries) m_control->Append(wxString::FromUTF8(entry.text.GetString()));
  m_control->SetSelection(m_selected);
}

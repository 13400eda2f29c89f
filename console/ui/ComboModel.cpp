#include "console/ui/ComboModel.h"

int CComboModel::Add(const CString& text, INT_PTR data) {
  m_entries.push_back({text, data});
  return GetCount() - 1;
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
    box.Append(wxString::FromUTF8(entry.text.GetString()), reinterpret_cast<void*>(entry.data));
  }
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

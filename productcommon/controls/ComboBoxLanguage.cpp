/*
 * Links the entries of the language box to a fixed table of languages through each entry's item
 * data. Fill adds one entry per row and stores the row's data with it; reading goes back from an
 * index to its data and from there to the row's id. The entries' order and labels can thus differ
 * from the table without changing the result.
 */
#include "productcommon/controls/ComboBoxLanguage.h"

#include "platform/Locale.h"

// The French literal is split because a hex escape takes in every hex digit that follows, and the
// "a" of "ais" is one.
const CComboBoxLanguage::TLanguageRow CComboBoxLanguage::kLanguages[4] = {
    {"default", "Default language", LANGUAGE_ID_DEFAULT, 0},
    {"fr", "Fran\xC3\xA7" "ais", 12, 1},
    {"en", "English", 9, 2},
    {"sp", "Spanish", 10, 3},
};

WORD CComboBoxLanguage::UserDefaultLanguage() {
  // The low ten bits of a language id are its primary language: 0x040C & 0x3FF is 12, the French
  // row.
  return static_cast<WORD>(GetUserDefaultLangID() & 0x3FF);
}

void CComboBoxLanguage::Fill(WORD textLanguage, WORD selectedLanguage) {
  if (textLanguage == LANGUAGE_ID_DEFAULT) textLanguage = UserDefaultLanguage();
  ResetContent();
  for (const TLanguageRow& row : kLanguages) {
    CString text = row.text;
    if (row.id == LANGUAGE_ID_DEFAULT && m_defaultLabel) text = m_defaultLabel(textLanguage);
    int index = AddStringWithData(row.itemData, text);
    // Selecting at once is enough: AddString shifts the selection if a later entry goes before it.
    if (selectedLanguage == row.id) SetCurSel(index);
  }
}

WORD CComboBoxLanguage::LanguageOfItemData(DWORD_PTR data) {
  for (const TLanguageRow& row : kLanguages) {
    if (row.itemData == data) return row.id;
  }
  return LANGUAGE_ID_DEFAULT;
}

WORD CComboBoxLanguage::GetSelectedLanguage() const {
  int selected = GetCurSel();
  return selected < 0 ? LANGUAGE_ID_DEFAULT : LanguageOfItemData(GetItemData(selected));
}

WORD CComboBoxLanguage::GetLanguageAt(int index) const {
  // With nothing selected, even a valid index gives the default.
  if (GetCurSel() < 0) return LANGUAGE_ID_DEFAULT;
  return index >= 0 && index < GetCount() ? LanguageOfItemData(GetItemData(index)) : LANGUAGE_ID_DEFAULT;
}

int CComboBoxLanguage::AddStringWithData(DWORD_PTR data, const CString& text) {
  int index = AddString(text);
  SetItemData(index, data);
  return index;
}

void CComboBoxLanguage::SelectItemByData(DWORD_PTR data) {
  for (int i = 0; i < GetCount(); ++i) {
    if (GetItemData(i) == data) {
      SetCurSel(i);
      return;
    }
  }
}

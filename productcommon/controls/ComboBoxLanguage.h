// The user-interface language box: a default entry, then French, English and Spanish, each entry
// carrying its row's item data; converts between entries and language ids (a primary language id, or
// 0xFFFF for the user's default). The default entry's label is message 6 of the program's catalogue
// (the console's or the client's, handed in), the table's "Default language" without one.
#pragma once

#include "productcommon/controls/ComboBox.h"

#define LANGUAGE_ID_DEFAULT 0xFFFF

class CComboBoxLanguage : public CComboBox {
 public:
  // Message 6 of a catalogue in the language.
  using DefaultLabel = CString (*)(WORD language);

  struct TLanguageRow {
    const char* code;
    const char* text;
    WORD id;
    DWORD_PTR itemData;
  };
  static const TLanguageRow kLanguages[4];

  explicit CComboBoxLanguage(DefaultLabel defaultLabel = nullptr) : m_defaultLabel(defaultLabel) {}

  // Refills the box with the default label in textLanguage (0xFFFF: the user's locale) and selects the
  // row of selectedLanguage; an id no row has leaves nothing selected.
  void Fill(WORD textLanguage, WORD selectedLanguage);
  // 0xFFFF when nothing is selected or the entry's data matches no row.
  WORD GetSelectedLanguage() const;
  WORD GetLanguageAt(int index) const;

  int AddStringWithData(DWORD_PTR data, const CString& text);
  // Nothing happens when no entry has the data.
  void SelectItemByData(DWORD_PTR data);

  // The row id of the item data, 0xFFFF when no row has it.
  static WORD LanguageOfItemData(DWORD_PTR data);
  // The primary language of the user's locale.
  static WORD UserDefaultLanguage();

 private:
  DefaultLabel m_defaultLabel;
};

// CStringArrayEx: a separated text split into items, at a character or a text, with optional quoting,
// kept separators and trimming. The options stay in force from one split to the next.
#pragma once

#include <string_view>

#include "platform/Array.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

class CStringArrayEx : public CStringArray {
 public:
  explicit CStringArrayEx(const char* text = nullptr, char separator = '|', BOOL keepSeparator = FALSE,
                          BOOL trim = FALSE, char quoteChar = 0);
  // The separator text is a CString so that a 0 separator picks the character form.
  CStringArrayEx(const char* text, const CString& separatorText, BOOL keepSeparator = FALSE, BOOL trim = FALSE,
                 char quoteChar = 0);

  // Replaces the items by the split of text; a zero separator or quote character keeps the current one.
  // Every separator outside quotes ends an item, so n separators give n + 1 items; a null text gives none.
  void Split(const char* text, char newSeparator = 0, char newQuoteChar = 0);
  // As above at a separator text (stored); an empty separator text gives the whole text as one item.
  void Split(const char* text, const CString& separatorText, char newQuoteChar = 0);

  // Separator '|', no quote character, no kept separator, no trimming.
  void SetDefaults();
  // Each returns the previous character.
  char SetSeparator(char separator);
  char GetSeparator() const { return m_separator; }
  char SetQuoteChar(char quoteChar);
  char GetQuoteChar() const { return m_quoteChar; }
  CString GetSeparatorText() const { return m_separatorText; }

  // Index of the first item equal to text (A to Z folded with noCase; only the first length characters
  // unless length is -1); -1 when none.
  INT_PTR Find(const char* text, BOOL noCase = FALSE, int length = -1) const;
  // "" at or past the end; a negative index throws CInvalidArgException.
  CString GetItem(INT_PTR index) const;
  // The item cut to size - 1 bytes (never inside a UTF-8 character) and terminated.
  void GetItem(INT_PTR index, char* buffer, int size) const;
  // Appends every item to other; returns the item count.
  INT_PTR CopyTo(CStringArray& other) const;
  // A range outside the items throws CInvalidArgException.
  void RemoveAt(INT_PTR index, INT_PTR count = 1);

 private:
  void SplitAt(const char* text, std::string_view separator);
  void AddItem(std::string_view text, std::string_view separator);

  CString m_sourceText;
  CString m_separatorText;
  char m_separator = '|';
  char m_quoteChar = 0;
  BOOL m_keepSeparator = FALSE;
  BOOL m_trim = FALSE;
};

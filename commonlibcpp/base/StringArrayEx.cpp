/*
 * Splits text into the items of a string array, with optional quoting, trimming and keeping of
 * separators, and adds searching and checked access. The constructors and both forms of Split
 * store their settings and end in SplitAt, which replaces all earlier items and passes each piece
 * to AddItem. The settings stay in the object and serve later calls.
 */
#include "commonlibcpp/base/StringArrayEx.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/Exception.h"

CStringArrayEx::CStringArrayEx(const char* text, char separator, BOOL keepSeparator, BOOL trim, char quoteChar)
    : m_separator(separator), m_quoteChar(quoteChar), m_keepSeparator(keepSeparator), m_trim(trim) {
  Split(text);
}

CStringArrayEx::CStringArrayEx(const char* text, const CString& separatorText, BOOL keepSeparator, BOOL trim,
                               char quoteChar)
    : m_quoteChar(quoteChar), m_keepSeparator(keepSeparator), m_trim(trim) {
  Split(text, separatorText);
}

void CStringArrayEx::Split(const char* text, char newSeparator, char newQuoteChar) {
  // Zero means keep the stored character; only SetSeparator and SetQuoteChar can store a zero,
  // which for the quote character turns quoting off.
  if (newSeparator) m_separator = newSeparator;
  if (newQuoteChar) m_quoteChar = newQuoteChar;
  SplitAt(text, std::string_view(&m_separator, 1));
}

void CStringArrayEx::Split(const char* text, const CString& separatorText, char newQuoteChar) {
  // Stored even when empty, and an empty separator makes the whole text one item.
  m_separatorText = separatorText;
  if (newQuoteChar) m_quoteChar = newQuoteChar;
  SplitAt(text, m_separatorText.str());
}

void CStringArrayEx::SplitAt(const char* text, std::string_view separator) {
  // Comes before the null test, so null text leaves an empty array.
  RemoveAll();
  if (!text) return;
  m_sourceText = text;
  std::string_view rest(m_sourceText.str());
  if (separator.empty()) return AddItem(rest, {});
  bool inQuotes = false;
  size_t start = 0;
  for (size_t i = 0; i < rest.size();) {
    if (m_quoteChar && rest[i] == m_quoteChar) {
      // Quotes only switch separators off and stay in the item: a,"b,c",d split at commas gives a,
      // "b,c" and d. After an unclosed quote the rest is one item.
      inQuotes = !inQuotes;
      ++i;
    } else if (!inQuotes && rest.compare(i, separator.size(), separator) == 0) {
      AddItem(rest.substr(start, i - start), separator);
      // Matches do not overlap: a;;;b split at ;; gives a and ;b.
      i += separator.size();
      start = i;
    } else {
      ++i;
    }
  }
  // The last piece is added even when empty, unlike in StdSplit: a, gives two items and an empty
  // text gives one.
  AddItem(rest.substr(start), {});
}

void CStringArrayEx::AddItem(std::string_view text, std::string_view separator) {
  CString item(text);
  if (m_keepSeparator) item += CString(separator);
  // Trimming comes after the separator is joined on, so a kept blank separator is trimmed off
  // again.
  if (m_trim) item.Trim();
  Add(item);
}

void CStringArrayEx::SetDefaults() {
  m_separator = '|';
  m_quoteChar = 0;
  m_keepSeparator = FALSE;
  m_trim = FALSE;
}

// Returns the former character so that a caller can restore it; existing items are not split anew.
char CStringArrayEx::SetSeparator(char separator) { return std::exchange(m_separator, separator); }

char CStringArrayEx::SetQuoteChar(char quoteChar) { return std::exchange(m_quoteChar, quoteChar); }

INT_PTR CStringArrayEx::Find(const char* text, BOOL noCase, int length) const {
  // With a length both sides are cut to it: abcd with length 3 finds abcx. Length 0 matches the
  // first item.
  CString wanted = length < 0 ? CString(text) : CString(text).Left(length);
  for (INT_PTR i = 0; i < GetSize(); ++i) {
    CString item = length < 0 ? GetAt(i) : GetAt(i).Left(length);
    if (noCase ? item.CompareNoCase(wanted) == 0 : item == wanted) return i;
  }
  return -1;
}

CString CStringArrayEx::GetItem(INT_PTR index) const {
  if (index < 0) AfxThrowInvalidArgException();
  // Past the end is no error, so optional trailing items can be read without a size test.
  return index < GetSize() ? GetAt(index) : CString();
}

void CStringArrayEx::GetItem(INT_PTR index, char* buffer, int size) const {
  CString item = GetItem(index);
  if (!buffer || size <= 0) return;
  // For a followed by a two-byte character and size 3 this starts at 2, the middle of that
  // character; the loop steps back to 1 and only a is copied.
  size_t length = std::min(static_cast<size_t>(item.GetLength()), static_cast<size_t>(size - 1));
  // Back off from the middle of a multi-byte character.
  if (length < static_cast<size_t>(item.GetLength())) {
    while (length > 0 && (static_cast<unsigned char>(item[static_cast<int>(length)]) & 0xC0) == 0x80) --length;
  }
  std::memcpy(buffer, item.GetString(), length);
  buffer[length] = '\0';
}

INT_PTR CStringArrayEx::CopyTo(CStringArray& other) const {
  // Appends to what other already holds; the result counts the copied items, not other's new size.
  for (const CString& item : *this) other.Add(item);
  return GetSize();
}

void CStringArrayEx::RemoveAt(INT_PTR index, INT_PTR count) {
  // Subtracting instead of adding index and count avoids an overflow with huge values.
  if (index < 0 || count < 0 || index > GetSize() - count) AfxThrowInvalidArgException();
  CStringArray::RemoveAt(index, count);
}

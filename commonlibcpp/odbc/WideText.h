// UTF-8 texts to and from the driver manager's wide (UTF-16) texts.
#pragma once

#include <string>
#include <vector>

#include "commonlibcpp/odbc/Sql.h"
#include "platform/CodePage.h"

namespace ODBC {

// A wide copy of a text, null-terminated, for the duration of one call. The driver manager's
// conversions read past the terminator of a short text, so the copy lives on the heap with room
// behind it.
class CWideText {
 public:
  explicit CWideText(const CString& text) {
    std::u16string wide = TextToUtf16(text.str());
    m_length = static_cast<SQLINTEGER>(wide.size());
    m_text.assign(wide.size() + kPadding, 0);
    wide.copy(reinterpret_cast<char16_t*>(m_text.data()), wide.size());
  }
  SQLWCHAR* Get() { return m_text.data(); }
  // Lengths are passed in characters: the driver manager misreads a short text given as SQL_NTS.
  SQLINTEGER Length() const { return m_length; }
  SQLSMALLINT ShortLength() const { return static_cast<SQLSMALLINT>(m_length); }

 private:
  static constexpr size_t kPadding = 16;
  std::vector<SQLWCHAR> m_text;
  SQLINTEGER m_length = 0;
};

// The text of a wide buffer up to its first NUL, or up to count characters.
inline CString FromWide(const SQLWCHAR* text, size_t count = std::u16string::npos) {
  std::u16string_view view(reinterpret_cast<const char16_t*>(text));
  if (count < view.size()) view = view.substr(0, count);
  return Utf16ToText(view);
}

}  // namespace ODBC

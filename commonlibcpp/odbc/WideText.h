// UTF-8 texts to and from the driver manager's wide (UTF-16) texts.
#pragma once

#include <string>

#include "commonlibcpp/odbc/Sql.h"
#include "platform/CodePage.h"

namespace ODBC {

// A wide copy of a text, null-terminated, for the duration of one call. Its length goes with it in
// characters: the driver manager's conversion reads past the end of a short text given as SQL_NTS.
class CWideText {
 public:
  explicit CWideText(const CString& text) : m_text(TextToUtf16(text.str())) {}
  SQLWCHAR* Get() { return reinterpret_cast<SQLWCHAR*>(m_text.data()); }
  SQLINTEGER Length() const { return static_cast<SQLINTEGER>(m_text.size()); }
  SQLSMALLINT ShortLength() const { return static_cast<SQLSMALLINT>(m_text.size()); }

 private:
  std::u16string m_text;
};

// The text of a wide buffer up to its first NUL, or up to count characters.
inline CString FromWide(const SQLWCHAR* text, size_t count = std::u16string::npos) {
  std::u16string_view view(reinterpret_cast<const char16_t*>(text));
  if (count < view.size()) view = view.substr(0, count);
  return Utf16ToText(view);
}

}  // namespace ODBC

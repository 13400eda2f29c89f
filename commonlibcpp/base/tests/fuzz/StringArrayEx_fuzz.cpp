// Splits outside text (query strings, form data, header values) at a character or a text, with and without
// quoting: the items with their separators put back must give the text again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "commonlibcpp/base/StringArrayEx.h"

namespace {

std::string Joined(const CStringArrayEx& array, const std::string& separator) {
  std::string text;
  for (INT_PTR i = 0; i < array.GetSize(); ++i) {
    if (i > 0) text += separator;
    text += array.GetAt(i).str();
  }
  return text;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  char separator = static_cast<char>(data[0] ? data[0] : '|');
  char quote = static_cast<char>(data[1] == separator ? 0 : data[1]);
  BOOL trim = data[2] & 1;
  std::string text(reinterpret_cast<const char*>(data + 3), size - 3);
  text = text.c_str();

  CStringArrayEx byChar(text.c_str(), separator, FALSE, trim, quote);
  if (!trim) Check(Joined(byChar, std::string(1, separator)) == text);

  std::string separatorText(2, separator);
  CStringArrayEx byText(text.c_str(), separatorText.c_str(), TRUE, FALSE, quote);
  Check(Joined(byText, "") == text);
  for (INT_PTR i = 0; i <= byText.GetSize(); ++i) {
    char buffer[8];
    byText.GetItem(i, buffer, sizeof buffer);
  }
  return 0;
}

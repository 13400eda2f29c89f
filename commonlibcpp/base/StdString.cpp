/*
 * Formats, replaces, splits, compares and converts standard strings. Except for the two
 * conversions, the public functions are thin wrappers over templates in the unnamed namespace, so
 * std::string and std::wstring follow the same rules; the overloads of FormatInto and Lowered
 * cover what differs between the character types. No state is kept between calls, but formatting
 * and lowering depend on the C locale in force.
 */
#include "commonlibcpp/base/StdString.h"

#include <cerrno>
#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <cwctype>

namespace {

int FormatInto(char* buffer, size_t size, const char* format, va_list args) {
  return std::vsnprintf(buffer, size, format, args);
}

int FormatInto(wchar_t* buffer, size_t size, const wchar_t* format, va_list args) {
  return std::vswprintf(buffer, size, format, args);
}

// The bounded printf reports the length it needs (8-bit) or -1 when the buffer is too small (wide,
// errno untouched); any other failure ends the formatting with an empty result.
template <class Char>
std::basic_string<Char> FormatV(const Char* format, va_list args) {
  std::basic_string<Char> result;
  if (!format || !*format) return result;
  // The format is not empty here, so the size is at least 2 and doubling it always makes it grow.
  size_t size = 2 * std::char_traits<Char>::length(format);
  for (;;) {
    result.resize(size);
    va_list copy;
    // A printf call uses up its va_list, so each attempt works on a copy and args stays fresh for
    // the next.
    va_copy(copy, args);
    // Cleared so that a value found after the call comes from this attempt and not from earlier
    // work.
    errno = 0;
    int length = FormatInto(result.data(), size, format, copy);
    va_end(copy);
    // The length must be below size because the NUL needs a place too. The format %s starts with
    // size 4; for the argument hello the call reports 5, and the second round runs with size 6 and
    // fits.
    if (length >= 0 && static_cast<size_t>(length) < size) {
      result.resize(static_cast<size_t>(length));
      return result;
    }
    // The limit on size ends the doubling when a wide format keeps failing without setting errno,
    // and keeps 2 * size within an int.
    if ((length < 0 && errno != 0) || size >= INT_MAX / 2) return {};
    size = length >= 0 ? static_cast<size_t>(length) + 1 : 2 * size;
  }
}

template <class Char>
std::basic_string<Char> ReplaceAll(const std::basic_string<Char>& text, const std::basic_string<Char>& search,
                                   const std::basic_string<Char>& replacement) {
  // An empty search would be found at the same position for ever, so it has to be turned away
  // before the loop.
  if (text.empty() || search.empty() || search == replacement) return text;
  std::basic_string<Char> result;
  size_t from = 0;
  for (size_t at = text.find(search); at != std::basic_string<Char>::npos; at = text.find(search, from)) {
    // Only the source text is searched, so a replacement that contains search is not replaced
    // again: a to aa turns aba into aabaa.
    result.append(text, from, at - from).append(replacement);
    from = at + search.size();
  }
  return result.append(text, from);
}

template <class Char>
std::vector<std::basic_string<Char>> Split(const std::basic_string<Char>& text,
                                           const std::basic_string<Char>& separator) {
  std::vector<std::basic_string<Char>> pieces;
  // As in ReplaceAll, an empty separator would never move the search forward.
  if (separator.empty()) {
    if (!text.empty()) pieces.push_back(text);
    return pieces;
  }
  size_t from = 0;
  for (size_t at = text.find(separator); at != std::basic_string<Char>::npos; at = text.find(separator, from)) {
    pieces.push_back(text.substr(from, at - from));
    from = at + separator.size();
  }
  // After a trailing separator from equals the text's size and no piece is added: a,,b, split at
  // commas gives a, an empty piece and b, and a lone comma gives one empty piece.
  if (from < text.size()) pieces.push_back(text.substr(from));
  return pieces;
}

int Lowered(char c, BOOL ignoreCase) {
  // tolower is undefined for negative values other than EOF, and a plain char may be negative from
  // 0x80 on. The cast also makes such bytes sort after ASCII.
  int code = static_cast<unsigned char>(c);
  return ignoreCase ? std::tolower(code) : code;
}

int Lowered(wchar_t c, BOOL ignoreCase) {
  return static_cast<int>(ignoreCase ? std::towlower(static_cast<wint_t>(c)) : static_cast<wint_t>(c));
}

// Orders by character code, not by the rules of a language. For a against B the result is 97 - 66
// = 31 with case and 97 - 98 = -1 without, so ignoring case can turn the order round. Embedded
// NULs count like other characters.
template <class Char>
int Compare(const std::basic_string<Char>& a, const std::basic_string<Char>& b, BOOL ignoreCase) {
  for (size_t i = 0;; ++i) {
    // Testing both ends before reading keeps the index in range; ab against abc gives -1, and
    // equal strings give 0.
    if (i == a.size()) return i == b.size() ? 0 : -1;
    if (i == b.size()) return 1;
    int difference = Lowered(a[i], ignoreCase) - Lowered(b[i], ignoreCase);
    if (difference != 0) return difference;
  }
}

}  // namespace

std::string StdFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string result = FormatV(format, args);
  va_end(args);
  return result;
}

std::wstring StdFormat(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::wstring result = FormatV(format, args);
  va_end(args);
  return result;
}

std::string StdReplaceAll(const std::string& text, const std::string& search, const std::string& replacement) {
  return ReplaceAll(text, search, replacement);
}

std::wstring StdReplaceAll(const std::wstring& text, const std::wstring& search, const std::wstring& replacement) {
  return ReplaceAll(text, search, replacement);
}

std::vector<std::string> StdSplit(const std::string& text, const std::string& separator) {
  return Split(text, separator);
}

std::vector<std::string> StdSplit(const std::string& text, char separator) {
  // The length is given explicitly, so even a NUL works as a separator.
  return Split(text, std::string(1, separator));
}

std::vector<std::wstring> StdSplit(const std::wstring& text, const std::wstring& separator) {
  return Split(text, separator);
}

std::vector<std::wstring> StdSplit(const std::wstring& text, wchar_t separator) {
  return Split(text, std::wstring(1, separator));
}

int StdCompare(const std::string& a, const std::string& b, BOOL ignoreCase) { return Compare(a, b, ignoreCase); }
int StdCompare(const std::wstring& a, const std::wstring& b, BOOL ignoreCase) { return Compare(a, b, ignoreCase); }
int StdCompareNoCase(const std::string& a, const std::string& b) { return Compare(a, b, TRUE); }
int StdCompareNoCase(const std::wstring& a, const std::wstring& b) { return Compare(a, b, TRUE); }
BOOL StdEquals(const std::string& a, const std::string& b, BOOL ignoreCase) { return Compare(a, b, ignoreCase) == 0; }
BOOL StdEquals(const std::wstring& a, const std::wstring& b, BOOL ignoreCase) {
  return Compare(a, b, ignoreCase) == 0;
}
BOOL StdEqualsNoCase(const std::string& a, const std::string& b) { return Compare(a, b, TRUE) == 0; }
BOOL StdEqualsNoCase(const std::wstring& a, const std::wstring& b) { return Compare(a, b, TRUE) == 0; }

std::wstring StdToWide(const std::string& text) {
  std::wstring wide;
  wide.reserve(text.size());
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    // The OR writes the sign extension out, so the result depends neither on plain char being
    // signed nor on the width of wchar_t: the byte 0xE9 becomes U+FFE9.
    wide.push_back(static_cast<wchar_t>(byte < 0x80 ? byte : 0xFF00 | byte));
  }
  return wide;
}

std::string StdToNarrow(const std::wstring& text) {
  std::string narrow;
  narrow.reserve(text.size());
  // Reverses StdToWide, as U+FFE9 gives 0xE9 again. Other characters lose their upper bits: U+0141
  // becomes 0x41, the letter A.
  for (wchar_t c : text) narrow.push_back(static_cast<char>(static_cast<unsigned>(c) & 0xFF));
  return narrow;
}

/*
 * Works on bytes and minds UTF-8 only where text is cut. Searches go through one function, which
 * the replacement calls repeatedly on the remaining text. The number conversions share one digit
 * reader, pass it their own upper limit and then apply sign and range themselves.
 */
#include "commonlibcpp/base/TextUtils.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <strings.h>

#include "commonlibcpp/base/StoredValue.h"

namespace {

constexpr int kMaxReplacedLength = 499;

bool StartsWith(const char* at, const char* search, size_t length, BOOL noCase) {
  return noCase ? strncasecmp(at, search, length) == 0 : std::strncmp(at, search, length) == 0;
}

// Leading white space, an optional sign, then the digits up to the first other character; the
// number stops growing once it is above limit.
uint64_t ReadDecimal(const char* text, bool& negative, uint64_t limit) {
  // A null text is read as an empty one and so gives 0.
  const char* c = text ? text : "";
  while (*c == ' ' || (*c >= '\t' && *c <= '\r')) ++c;
  negative = *c == '-';
  if (*c == '-' || *c == '+') ++c;
  uint64_t number = 0;
  // Stopping once number exceeds limit keeps it at most 10 * limit + 9, so with the 32-bit limits
  // used here 64 bits cannot overflow, however many digits follow.
  for (; *c >= '0' && *c <= '9' && number <= limit; ++c) number = number * 10 + static_cast<uint64_t>(*c - '0');
  return number;
}

}  // namespace

const char* FindString(const char* text, const char* search, BOOL noCase) {
  if (!text || !search) return nullptr;
  size_t length = std::strlen(search);
  if (length == 0) return text;
  // The comparison stops at the NUL, so a search text longer than what is left cannot read past
  // the end.
  for (const char* at = text; *at; ++at) {
    if (StartsWith(at, search, length, noCase)) return at;
  }
  return nullptr;
}

const char* FindString(const char* text, const char* search) { return FindString(text, search, FALSE); }

const char* FindStringNoCase(const char* text, const char* search) { return FindString(text, search, TRUE); }

int ReplaceAll(CString& buffer, const char* search, const char* replacement, BOOL noCase) {
  if (!search || !*search) return 0;
  CString result;
  CString rest = buffer;
  int count = 0;
  size_t length = std::strlen(search);
  while (const char* found = FindString(rest, search, noCase)) {
    int at = static_cast<int>(found - rest.GetString());
    result += rest.Left(at) + replacement;
    // The search goes on behind the match, so a replacement that contains the search text is not
    // replaced again.
    rest = rest.Mid(at + static_cast<int>(length));
    ++count;
  }
  result += rest;
  // Cut after counting, so the count includes replacements that no longer fit.
  CutText(result, kMaxReplacedLength);
  buffer = result;
  return count;
}

void CutText(CString& text, int maxBytes) {
  // A cut that would fall on a continuation byte (10xxxxxx) moves back to the start of its
  // character: the bytes 61 C3 A9 cut at 2 find A9 there, step back to C3 at 1 and keep only 61.
  if (text.GetLength() <= maxBytes) return;
  while (maxBytes > 0 && (static_cast<unsigned char>(text[maxBytes]) & 0xC0) == 0x80) --maxBytes;
  text.Truncate(maxBytes);
}

void CutToCharacters(std::string& text, size_t maxCharacters) {
  size_t characters = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    // Here i is the first byte of the character after the last one allowed, so cutting at i leaves
    // that last one whole.
    if (characters++ == maxCharacters) {
      text.resize(i);
      return;
    }
  }
}

// Null, empty and letterless texts pass both this test and the upper-case one.
BOOL IsAllLower(const char* text) {
  for (const char* at = text; at && *at; ++at) {
    if (*at >= 'A' && *at <= 'Z') return FALSE;
  }
  return TRUE;
}

BOOL IsAllUpper(const char* text) {
  for (const char* at = text; at && *at; ++at) {
    if (*at >= 'a' && *at <= 'z') return FALSE;
  }
  return TRUE;
}

CString IntToString(int value) { return FormatString("%d", value); }

DWORD TextToDword(const char* text) {
  bool negative = false;
  uint64_t number = ReadDecimal(text, negative, 0xFFFFFFFFull);
  // Tested before the sign, so -4294967296 also gives 0xFFFFFFFF.
  if (number > 0xFFFFFFFFull) return 0xFFFFFFFFu;
  return negative ? static_cast<DWORD>(0u - static_cast<DWORD>(number)) : static_cast<DWORD>(number);
}

int TextToInt(const char* text) {
  bool negative = false;
  // The limit is one above the int maximum, so -2147483648 is still read exactly, while 2147483648
  // is clamped to 2147483647.
  auto number = static_cast<int64_t>(ReadDecimal(text, negative, 0x80000000ull));
  return static_cast<int>(std::clamp<int64_t>(negative ? -number : number, INT32_MIN, INT32_MAX));
}

// 65537 becomes 1 and -1 becomes 65535.
WORD TextToWord(const char* text) { return static_cast<WORD>(TextToDword(text) & 0xFFFF); }

CString WordToText(WORD value) { return FormatString("%u", static_cast<unsigned>(value)); }

double GetPercent(double a, double b) { return b == 0 ? 0.0 : a * 100.0 / b; }

// With b equal to 0 this gives 100.
double GetPercentRemaining(double a, double b) { return 100.0 - GetPercent(a, b); }

CString GetDecryptedValue(const char* text) {
  CString plain;
  return DecryptValue(text, plain) ? plain : CString();
}

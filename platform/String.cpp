/*
 * Implements the string class on top of std::string, counting positions and lengths in bytes.
 * Out-of-range positions and counts are mostly cut to the string by Clamp instead of raising an
 * error, and a null text or character set is mostly read as an empty one. The editing members
 * change the string in place, while the extracting ones return new strings. Formatting ends in
 * AppendFormatV, and SplitPath is a loop over Tokenize, whose position argument carries the state
 * between calls.
 */
#include "platform/String.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Works on ASCII letters without regard to the locale, so the bytes of multi-byte UTF-8 characters
// pass through unchanged.
char FoldLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }
char FoldUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c; }

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Brings a signed argument into 0 to max; the negative test must come before the cast, which would
// turn -1 into a huge size.
size_t Clamp(int value, size_t max) {
  if (value < 0) return 0;
  return std::min(static_cast<size_t>(value), max);
}

}  // namespace

int CString::Compare(const char* text) const { return Sign(std::strcmp(m_s.c_str(), text ? text : "")); }

// Compares folded bytes as unsigned values, so bytes from 0x80 up sort after ASCII. The loop ends
// at the first difference or at a shared NUL: "ab" against "ABC" meets 0 and 'c' and gives -1.
int CString::CompareNoCase(const char* text) const {
  const unsigned char* a = reinterpret_cast<const unsigned char*>(m_s.c_str());
  const unsigned char* b = reinterpret_cast<const unsigned char*>(text ? text : "");
  for (;; ++a, ++b) {
    int ca = static_cast<unsigned char>(FoldLower(static_cast<char>(*a)));
    int cb = static_cast<unsigned char>(FoldLower(static_cast<char>(*b)));
    if (ca != cb || ca == 0) return Sign(ca - cb);
  }
}

// The full length is more than enough as a count; the other overload cuts it to what remains after
// first.
CString CString::Mid(int first) const { return Mid(first, GetLength()); }

CString CString::Mid(int first, int count) const {
  // Limiting from to the size first keeps substr from throwing and the subtraction below from
  // wrapping. Mid(5, 10) of "printer" gives from 5, n 2 and "er".
  size_t from = Clamp(first, m_s.size());
  size_t n = Clamp(count, m_s.size() - from);
  return CString(m_s.substr(from, n));
}

CString CString::Left(int count) const { return CString(m_s.substr(0, Clamp(count, m_s.size()))); }

CString CString::Right(int count) const {
  size_t n = Clamp(count, m_s.size());
  return CString(m_s.substr(m_s.size() - n));
}

CString CString::SpanIncluding(const char* chars) const {
  // The search gives npos when the whole string consists of chars; min turns that into the full
  // length. An empty set gives an empty result.
  return CString(m_s.substr(0, std::min(m_s.find_first_not_of(chars ? chars : ""), m_s.size())));
}

CString CString::SpanExcluding(const char* chars) const {
  // With no delimiter found, or an empty set, the result is the whole string.
  return CString(m_s.substr(0, std::min(m_s.find_first_of(chars ? chars : ""), m_s.size())));
}

int CString::Find(char ch, int start) const {
  // A start equal to the length is allowed, as std::string::find accepts it; an empty text is then
  // found right there.
  if (start < 0 || static_cast<size_t>(start) > m_s.size()) return -1;
  size_t at = m_s.find(ch, static_cast<size_t>(start));
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::Find(const char* text, int start) const {
  if (!text || start < 0 || static_cast<size_t>(start) > m_s.size()) return -1;
  size_t at = m_s.find(text, static_cast<size_t>(start));
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(char ch) const {
  size_t at = m_s.rfind(ch);
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::FindOneOf(const char* chars) const {
  size_t at = m_s.find_first_of(chars ? chars : "");
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::Replace(const char* oldText, const char* newText) {
  // An empty search text would match at every position without moving pos forward, so the loop
  // below would never end.
  if (!oldText || !*oldText) return 0;
  const size_t oldLen = std::strlen(oldText);
  const std::string replacement = newText ? newText : "";
  std::string out;
  int count = 0;
  size_t pos = 0;
  // The search resumes behind each match and reads only the old string, so inserted text is never
  // matched again: replacing "aa" by "b" in "aaa" gives "ba" and a count of 1.
  for (size_t at; (at = m_s.find(oldText, pos)) != std::string::npos; pos = at + oldLen) {
    out.append(m_s, pos, at - pos);
    out += replacement;
    ++count;
  }
  // Without a match m_s stays untouched; otherwise the rest after the last match is still to be
  // added.
  if (count) {
    out.append(m_s, pos, std::string::npos);
    m_s.swap(out);
  }
  return count;
}

int CString::Replace(char oldCh, char newCh) {
  int count = 0;
  for (char& c : m_s) {
    if (c == oldCh) {
      c = newCh;
      ++count;
    }
  }
  return count;
}

int CString::Remove(char ch) {
  size_t before = m_s.size();
  m_s.erase(std::remove(m_s.begin(), m_s.end(), ch), m_s.end());
  return static_cast<int>(before - m_s.size());
}

int CString::Insert(int index, const char* text) {
  // A negative index inserts at the front, one past the end appends.
  m_s.insert(Clamp(index, m_s.size()), text ? text : "");
  return GetLength();
}

int CString::Insert(int index, char ch) {
  m_s.insert(Clamp(index, m_s.size()), 1, ch);
  return GetLength();
}

int CString::Delete(int index, int count) {
  size_t from = Clamp(index, m_s.size());
  m_s.erase(from, Clamp(count, m_s.size() - from));
  return GetLength();
}

// Cutting the right end first leaves fewer bytes for TrimLeft to move.
CString& CString::Trim() { return TrimRight().TrimLeft(); }
CString& CString::Trim(char ch) { return TrimRight(ch).TrimLeft(ch); }
CString& CString::Trim(const char* chars) { return TrimRight(chars).TrimLeft(chars); }

CString& CString::TrimLeft() {
  size_t n = 0;
  while (n < m_s.size() && IsSpace(m_s[n])) ++n;
  m_s.erase(0, n);
  return *this;
}

CString& CString::TrimLeft(char ch) {
  size_t n = 0;
  while (n < m_s.size() && m_s[n] == ch) ++n;
  m_s.erase(0, n);
  return *this;
}

CString& CString::TrimLeft(const char* chars) {
  // When every character is in the set the search gives npos, and min makes the erase cover the
  // whole string.
  m_s.erase(0, std::min(m_s.find_first_not_of(chars ? chars : ""), m_s.size()));
  return *this;
}

CString& CString::TrimRight() {
  while (!m_s.empty() && IsSpace(m_s.back())) m_s.pop_back();
  return *this;
}

CString& CString::TrimRight(char ch) {
  while (!m_s.empty() && m_s.back() == ch) m_s.pop_back();
  return *this;
}

CString& CString::TrimRight(const char* chars) {
  size_t last = m_s.find_last_not_of(chars ? chars : "");
  // No character outside the set means that everything is trimmed.
  m_s.erase(last == std::string::npos ? 0 : last + 1);
  return *this;
}

CString& CString::MakeUpper() {
  std::transform(m_s.begin(), m_s.end(), m_s.begin(), FoldUpper);
  return *this;
}

CString& CString::MakeLower() {
  std::transform(m_s.begin(), m_s.end(), m_s.begin(), FoldLower);
  return *this;
}

CString& CString::MakeReverse() {
  std::reverse(m_s.begin(), m_s.end());
  return *this;
}

void CString::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

void CString::AppendFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  AppendFormatV(format, args);
  va_end(args);
}

void CString::FormatV(const char* format, va_list args) {
  m_s.clear();
  AppendFormatV(format, args);
}

void CString::AppendFormatV(const char* format, va_list args) {
  if (!format) return;
  char stackBuffer[512];
  va_list copy;
  // vsnprintf uses up the argument list it is given, so the measuring pass works on a copy and
  // args stays fresh for a second pass.
  va_copy(copy, args);
  int needed = std::vsnprintf(stackBuffer, sizeof stackBuffer, format, copy);
  va_end(copy);
  // A negative result is a formatting error; nothing is appended, which leaves a FormatV result
  // empty.
  if (needed < 0) return;
  // needed doesn't count the NUL: 511 characters fit the stack buffer, 512 take the heap path.
  if (static_cast<size_t>(needed) < sizeof stackBuffer) {
    m_s.append(stackBuffer, static_cast<size_t>(needed));
    return;
  }
  std::vector<char> buffer(static_cast<size_t>(needed) + 1);
  std::vsnprintf(buffer.data(), buffer.size(), format, args);
  m_s.append(buffer.data(), static_cast<size_t>(needed));
}

// Skips delimiters from pos, returns the text up to the next one and moves pos behind it. For
// "a,,b" with ",": pos 0 gives "a" and pos 2, then "b" and pos 5, then an empty result and pos -1.
CString CString::Tokenize(const char* delims, int& pos) const {
  if (pos < 0) return CString();
  const char* set = delims ? delims : "";
  size_t start = m_s.find_first_not_of(set, static_cast<size_t>(pos));
  if (start == std::string::npos || static_cast<size_t>(pos) >= m_s.size()) {
    pos = -1;
    return CString();
  }
  size_t end = m_s.find_first_of(set, start);
  if (end == std::string::npos) end = m_s.size();
  // A token that reaches the end leaves pos at size + 1, not -1, so the caller can tell this last
  // token from the end of the list.
  pos = static_cast<int>(std::min(end + 1, m_s.size() + 1));
  return CString(m_s.substr(start, end - start));
}

char* CString::GetBuffer(int minLength) {
  // Only grows the string, filling with NULs; the present text stays at the front of the buffer.
  if (minLength > GetLength()) m_s.resize(static_cast<size_t>(minLength));
  return m_s.data();
}

char* CString::GetBufferSetLength(int length) {
  // Unlike GetBuffer this also shortens; a negative length counts as 0.
  m_s.resize(Clamp(length, static_cast<size_t>(length < 0 ? 0 : length)));
  return m_s.data();
}

void CString::ReleaseBuffer(int newLength) {
  if (newLength < 0) {
    m_s.resize(std::strlen(m_s.c_str()));
  } else {
    // Can only shorten: a length beyond the current buffer is cut to it.
    m_s.resize(std::min(static_cast<size_t>(newLength), m_s.size()));
  }
}

void CString::Truncate(int newLength) { m_s.resize(Clamp(newLength, m_s.size())); }

std::vector<CString> SplitPath(const CString& path) {
  std::vector<CString> names;
  int position = 0;
  // position is tested after the call, since only -1 marks the end. "/a//b" gives "a" and "b".
  for (CString name = path.Tokenize("/", position); position >= 0; name = path.Tokenize("/", position)) {
    names.push_back(name);
  }
  return names;
}

CString FormatString(const char* format, ...) {
  CString out;
  va_list args;
  va_start(args, format);
  out.FormatV(format, args);
  va_end(args);
  return out;
}

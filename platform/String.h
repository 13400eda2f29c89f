// CString: the class-library string of the product code, as UTF-8 bytes in a std::string.
// Case folding of the *NoCase members and MakeUpper/MakeLower touches the letters A to Z only.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Win32Types.h"

#define TROVANEL_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))

class CString {
 public:
  CString() = default;
  CString(const char* text) : m_s(text ? text : "") {}
  CString(const char* text, int length) : m_s(text ? std::string(text, length > 0 ? length : 0) : std::string()) {}
  CString(const std::string& text) : m_s(text) {}
  CString(std::string&& text) : m_s(std::move(text)) {}
  CString(std::string_view text) : m_s(text) {}
  CString(char ch, int repeat = 1) : m_s(repeat > 0 ? repeat : 0, ch) {}

  // Length in bytes.
  int GetLength() const { return static_cast<int>(m_s.size()); }
  bool IsEmpty() const { return m_s.empty(); }
  void Empty() { m_s.clear(); }

  const char* GetString() const { return m_s.c_str(); }
  operator const char*() const { return m_s.c_str(); }
  const std::string& str() const { return m_s; }
  std::string& str() { return m_s; }

  char GetAt(int index) const { return m_s.at(static_cast<size_t>(index)); }
  void SetAt(int index, char ch) { m_s.at(static_cast<size_t>(index)) = ch; }
  char operator[](int index) const { return GetAt(index); }

  CString& operator=(const char* text) { m_s = text ? text : ""; return *this; }
  CString& operator=(const std::string& text) { m_s = text; return *this; }
  CString& operator=(char ch) { m_s.assign(1, ch); return *this; }
  CString& operator+=(const CString& text) { m_s += text.m_s; return *this; }
  CString& operator+=(const char* text) { if (text) m_s += text; return *this; }
  CString& operator+=(char ch) { m_s += ch; return *this; }
  CString& Append(const char* text, int length) { m_s.append(text, static_cast<size_t>(length)); return *this; }
  CString& AppendChar(char ch) { m_s += ch; return *this; }

  friend CString operator+(const CString& a, const CString& b) { return CString(a.m_s + b.m_s); }
  friend CString operator+(const CString& a, const char* b) { return CString(a.m_s + (b ? b : "")); }
  friend CString operator+(const char* a, const CString& b) { return CString((a ? a : "") + b.m_s); }
  friend CString operator+(const CString& a, char b) { return CString(a.m_s + b); }
  friend CString operator+(char a, const CString& b) { return CString(a + b.m_s); }

  friend bool operator==(const CString& a, const CString& b) { return a.m_s == b.m_s; }
  friend bool operator==(const CString& a, const char* b) { return a.m_s == (b ? b : ""); }
  friend bool operator==(const char* a, const CString& b) { return b == a; }
  friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
  friend bool operator!=(const CString& a, const char* b) { return !(a == b); }
  friend bool operator!=(const char* a, const CString& b) { return !(b == a); }
  friend bool operator<(const CString& a, const CString& b) { return a.m_s < b.m_s; }

  // strcmp-like results (negative, 0, positive).
  int Compare(const char* text) const;
  int CompareNoCase(const char* text) const;

  CString Mid(int first) const;
  CString Mid(int first, int count) const;
  CString Left(int count) const;
  CString Right(int count) const;
  CString SpanIncluding(const char* chars) const;
  CString SpanExcluding(const char* chars) const;

  // -1 when not found.
  int Find(char ch, int start = 0) const;
  int Find(const char* text, int start = 0) const;
  int ReverseFind(char ch) const;
  int FindOneOf(const char* chars) const;

  // Number of replacements or removals.
  int Replace(const char* oldText, const char* newText);
  int Replace(char oldCh, char newCh);
  int Remove(char ch);
  // New length.
  int Insert(int index, const char* text);
  int Insert(int index, char ch);
  int Delete(int index, int count = 1);

  CString& Trim();
  CString& Trim(char ch);
  CString& Trim(const char* chars);
  CString& TrimLeft();
  CString& TrimLeft(char ch);
  CString& TrimLeft(const char* chars);
  CString& TrimRight();
  CString& TrimRight(char ch);
  CString& TrimRight(const char* chars);

  CString& MakeUpper();
  CString& MakeLower();
  CString& MakeReverse();

  void Format(const char* format, ...) TROVANEL_PRINTF(2, 3);
  void AppendFormat(const char* format, ...) TROVANEL_PRINTF(2, 3);
  void FormatV(const char* format, va_list args);
  void AppendFormatV(const char* format, va_list args);

  // The next token after pos delimited by any of delims (empty delimiters runs skipped);
  // pos becomes -1 and the result empty when no token is left.
  CString Tokenize(const char* delims, int& pos) const;

  // A writable buffer of at least minLength bytes; ReleaseBuffer(-1) cuts at the first NUL.
  char* GetBuffer(int minLength = 0);
  char* GetBufferSetLength(int length);
  void ReleaseBuffer(int newLength = -1);
  void Truncate(int newLength);

 private:
  std::string m_s;
};

// A CString built by printf-style formatting.
CString FormatString(const char* format, ...) TROVANEL_PRINTF(1, 2);

// The names of a path's levels, in order; runs of '/' (leading, repeated, trailing) give none.
std::vector<CString> SplitPath(const CString& path);

namespace std {
template <>
struct hash<CString> {
  size_t operator()(const CString& s) const { return hash<string>()(s.str()); }
};
}  // namespace std

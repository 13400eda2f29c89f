// Free functions on std::string and std::wstring: formatting, replacing, splitting, comparing and
// character-wise conversion between the two.
#pragma once

#include <string>
#include <vector>

#include "platform/Win32Types.h"

// printf-style formatting into a string of any length; "" for an empty format or one that cannot be
// formatted (a character the locale cannot convert).
std::string StdFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::wstring StdFormat(const wchar_t* format, ...);

// A copy of text with every occurrence of search (with case, not overlapping) replaced.
std::string StdReplaceAll(const std::string& text, const std::string& search, const std::string& replacement);
std::wstring StdReplaceAll(const std::wstring& text, const std::wstring& search, const std::wstring& replacement);

// The pieces between separators: empty pieces stay, except after a trailing separator; an empty text
// gives no pieces, an empty separator the whole text.
std::vector<std::string> StdSplit(const std::string& text, const std::string& separator);
std::vector<std::string> StdSplit(const std::string& text, char separator);
std::vector<std::wstring> StdSplit(const std::wstring& text, const std::wstring& separator);
std::vector<std::wstring> StdSplit(const std::wstring& text, wchar_t separator);

// The difference of the first differing (lowered) characters; 1 when b ends first, -1 when a does.
int StdCompare(const std::string& a, const std::string& b, BOOL ignoreCase);
int StdCompare(const std::wstring& a, const std::wstring& b, BOOL ignoreCase);
int StdCompareNoCase(const std::string& a, const std::string& b);
int StdCompareNoCase(const std::wstring& a, const std::wstring& b);
BOOL StdEquals(const std::string& a, const std::string& b, BOOL ignoreCase);
BOOL StdEquals(const std::wstring& a, const std::wstring& b, BOOL ignoreCase);
BOOL StdEqualsNoCase(const std::string& a, const std::string& b);
BOOL StdEqualsNoCase(const std::wstring& a, const std::wstring& b);

// No code page: a byte becomes one 16-bit character by sign extension (0x80..0xFF give
// U+FF80..U+FFFF), and a wide character keeps its low byte.
std::wstring StdToWide(const std::string& text);
std::string StdToNarrow(const std::wstring& text);

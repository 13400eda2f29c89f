// The ANSI code page (TROVANEL_ANSI_CODEPAGE, an iconv name; UTF-8 when unset) and the
// conversions of UTF-8 text to and from it and to and from UTF-16LE.
// A character the target lacks, or a byte sequence the source cannot hold, becomes '?'.
#pragma once

#include <string>
#include <string_view>

#include "platform/String.h"
#include "platform/Win32Types.h"

#define CP_UTF8 65001u

// The iconv name of the ANSI code page ("UTF-8" by default).
CString GetACPName();

// The Windows number of the ANSI code page: 65001 for UTF-8, the digits of names such as
// "WINDOWS-1252" or "CP850", 28591 to 28599 for ISO-8859-1 to -9, 0 for other names.
UINT GetACP();

// UTF-8 text to bytes of the ANSI code page, and back.
std::string TextToAnsi(std::string_view utf8);
CString AnsiToText(std::string_view ansi);

// The same against any iconv code page name.
std::string TextToCodePage(std::string_view utf8, const char* codePage);
CString CodePageToText(std::string_view bytes, const char* codePage);

// UTF-8 text to UTF-16 code units and little-endian bytes, and back (a lone surrogate becomes '?').
std::u16string TextToUtf16(std::string_view utf8);
CString Utf16ToText(std::u16string_view utf16);
std::string TextToUtf16LE(std::string_view utf8);
CString Utf16LEToText(std::string_view bytes);

// Text tools of the HTTP server and client: percent and UTF-8 decoding, HTTP dates, MIME types and
// the name/value split of header lines. All are reentrant.
#pragma once

#include "platform/String.h"
#include "platform/SystemTime.h"
#include "platform/Win32Types.h"

// '+' becomes a space and "%hh" the byte hh; a '%' without two hexadecimal digits stays. FALSE (with
// the text decoded so far) when a decoded byte is NUL, which no path, name or value may carry.
BOOL UrlDecode(const char* text, CString& decoded);
// Checks that the bytes are well-formed UTF-8 (no overlong form, surrogate, value above U+10FFFF, cut
// sequence or NUL) and gives them as text; FALSE leaves the text empty, so "%C0%AF" never reads as "/".
BOOL DecodeUtf8Bytes(const CString& bytes, CString& text);
// Letters, digits and ! $ ' ( ) * + , - . _ stay; every other byte becomes "%HH".
CString UrlEncode(const char* text);

// "Sun, 06 Nov 1994 08:49:37 GMT".
CString FormatHttpDate(const SYSTEMTIME& time);
// The RFC 1123, RFC 850 and asctime forms; milliseconds are 0.
BOOL ParseHttpDate(const char* text, SYSTEMTIME& time);

// The type of a file extension without its dot; "text/plain" for none, "application/octet-stream"
// for an unknown one.
CString GetMimeTypeFromExtension(const char* extension);

// Name = the text before the first separator (not trimmed), value = the text after it without its
// leading white space; with stripQuotes one leading and one trailing '"' go. FALSE, with both
// untouched, when the separator is absent.
BOOL SplitNameValue(const CString& line, char separator, CString& name, CString& value, BOOL stripQuotes);

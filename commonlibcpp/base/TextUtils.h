// Text search and replacement, case tests, numbers, percentages and stored values. Comparisons without regard to
// case fold the letters A to Z only.
#pragma once

#include <string>

#include "platform/String.h"
#include "platform/Win32Types.h"

// The first position of the text where the search text starts; null when there is none. An empty
// search text matches at the first position.
const char* FindString(const char* text, const char* search, BOOL noCase);
const char* FindString(const char* text, const char* search);
const char* FindStringNoCase(const char* text, const char* search);

// Replaces every occurrence of the search text (none for an empty one); the result is cut at 499
// bytes. The number of replacements.
int ReplaceAll(CString& buffer, const char* search, const char* replacement, BOOL noCase);

// Cuts the text to at most maxBytes bytes without splitting a UTF-8 character.
void CutText(CString& text, int maxBytes);
// Cuts the text to its first maxCharacters characters (UTF-8 sequences kept whole).
void CutToCharacters(std::string& text, size_t maxCharacters);

// TRUE when no letter of the text is upper case / lower case.
BOOL IsAllLower(const char* text);
BOOL IsAllUpper(const char* text);

CString IntToString(int value);

// The text as an unsigned 32-bit decimal number, as the C library of a 32-bit long reads it: leading
// white space skipped, an optional sign, the digits up to the first other character; no digits give 0,
// a minus sign negates modulo 2^32 ("-1" is 0xFFFFFFFF) and a number above 4294967295 gives 4294967295.
DWORD TextToDword(const char* text);
// The text as a signed decimal number: leading white space, an optional sign, the digits up to the
// first other character; no digits give 0, a number outside the int range gives its nearest end.
int TextToInt(const char* text);
// TextToDword's number narrowed to its low 16 bits.
WORD TextToWord(const char* text);
// "%u" of the number.
CString WordToText(WORD value);

// a * 100 / b; 0 when b is 0.
double GetPercent(double a, double b);
double GetPercentRemaining(double a, double b);

// The plain text of a stored value ("{CRYPTED_VALUE}..."), decrypted with the installation's key; a
// text without the prefix comes back as it is; "" when it cannot be decrypted.
CString GetDecryptedValue(const char* text);

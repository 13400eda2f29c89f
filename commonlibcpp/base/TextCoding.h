// Hexadecimal and base64 (RFC 4648, standard alphabet, '=' padding, no line breaks) text forms.
#pragma once

#include "platform/Win32Types.h"

// The byte of two hexadecimal digits, first digit high; either case is accepted, any other
// character counts as digit 0 (callers check with HexDigitValue first).
BYTE HexPairToByte(char high, char low);
// 0 to 15 for a hexadecimal digit of either case, -1 for any other character.
int HexDigitValue(char ch);

// Writes 4 characters per group of 3 bytes and a NUL into out, which holds 4 * ceil(length / 3) + 1
// characters; length 0 or less writes only the NUL.
void Base64Encode(const BYTE* bytes, int length, char* out);
// One group of 1 to 3 bytes as 4 characters, '=' filling a short group.
void Base64EncodeGroup(const BYTE* bytes, int count, char out[4]);

// Decodes the whole groups of four characters of the NUL-terminated text into out (room for
// 3 * (strlen(text) / 4) bytes) and returns the number of bytes written; a group that is not valid
// base64 writes nothing. The characters of an unfinished last group (at most 3) are moved to the
// start of the text, which ends after them, and their number goes to *remainder: a caller
// decoding a text that arrives in pieces appends the next piece there and calls again.
int Base64Decode(char* text, BYTE* out, int* remainder);
// 0 (an invalid group), 1, 2 or 3 bytes written.
int Base64DecodeGroup(const char in[4], BYTE out[3]);

// "%02X " per byte on standard output, 16 bytes a line with an extra space after the eighth.
void PrintHexDump(const BYTE* bytes, int count);

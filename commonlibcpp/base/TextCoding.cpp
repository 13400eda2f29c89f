/*
 * Converts bytes to and from hexadecimal and base64 text. Both base64 directions pack a group into
 * one 24-bit number, first byte highest, and the whole-text functions only step through the
 * groups. Decoding in pieces keeps its state in the caller's text buffer, where the undecoded tail
 * is put back.
 */
#include "commonlibcpp/base/TextCoding.h"

#include <cstdio>
#include <cstring>

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// One above the highest digit value, so padding cannot be mistaken for a digit; it must become 0
// before the bits are joined.
const int kPadding = 64;

// 0 to 63 for an alphabet character, kPadding for '=', -1 for anything else (NUL included).
int Base64Value(char ch) {
  if (ch >= 'A' && ch <= 'Z') return ch - 'A';
  if (ch >= 'a' && ch <= 'z') return ch - 'a' + 26;
  if (ch >= '0' && ch <= '9') return ch - '0' + 52;
  if (ch == '+') return 62;
  if (ch == '/') return 63;
  return ch == '=' ? kPadding : -1;
}

}  // namespace

int HexDigitValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  return -1;
}

BYTE HexPairToByte(char high, char low) {
  int h = HexDigitValue(high), l = HexDigitValue(low);
  return static_cast<BYTE>((h < 0 ? 0 : h) * 16 + (l < 0 ? 0 : l));
}

void Base64EncodeGroup(const BYTE* bytes, int count, char out[4]) {
  // Missing bytes stay 0: the single byte 0x4D gives 0x4D0000, hence the values 19 and 16 and the
  // text TQ==.
  DWORD bits = static_cast<DWORD>(bytes[0]) << 16;
  if (count > 1) bits |= static_cast<DWORD>(bytes[1]) << 8;
  if (count > 2) bits |= bytes[2];
  out[0] = kAlphabet[(bits >> 18) & 63];
  out[1] = kAlphabet[(bits >> 12) & 63];
  out[2] = count > 1 ? kAlphabet[(bits >> 6) & 63] : '=';
  out[3] = count > 2 ? kAlphabet[bits & 63] : '=';
}

void Base64Encode(const BYTE* bytes, int length, char* out) {
  for (int i = 0; i < length; i += 3, out += 4) Base64EncodeGroup(bytes + i, length - i < 3 ? length - i : 3, out);
  *out = '\0';
}

int Base64DecodeGroup(const char in[4], BYTE out[3]) {
  int values[4];
  for (int i = 0; i < 4; ++i) {
    values[i] = Base64Value(in[i]);
    // The first byte needs two digits, so '=' in either of the first two places makes the group
    // invalid.
    if (values[i] < 0 || (i < 2 && values[i] == kPadding)) return 0;
  }
  if (values[2] == kPadding && values[3] != kPadding) return 0;
  int count = values[2] == kPadding ? 1 : values[3] == kPadding ? 2 : 3;
  DWORD bits = 0;
  for (int i = 0; i < 4; ++i) bits = (bits << 6) | static_cast<DWORD>(values[i] == kPadding ? 0 : values[i]);
  for (int i = 0; i < count; ++i) out[i] = static_cast<BYTE>(bits >> (16 - 8 * i));
  return count;
}

int Base64Decode(char* text, BYTE* out, int* remainder) {
  size_t length = std::strlen(text);
  size_t whole = length - length % 4;
  int written = 0;
  // An invalid group returns 0, so the next one is written in its place and leaves no gap.
  for (size_t offset = 0; offset < whole; offset += 4) written += Base64DecodeGroup(text + offset, out + written);
  *remainder = static_cast<int>(length - whole);
  // The + 1 takes the NUL along; 10 characters give whole = 8 and a tail of 2.
  std::memmove(text, text + whole, length - whole + 1);
  return written;
}

void PrintHexDump(const BYTE* bytes, int count) {
  for (int i = 0; i < count; ++i) {
    if (i > 0 && i % 16 == 0) std::printf("\n");
    if (i % 16 == 8) std::printf(" ");
    std::printf("%02X ", bytes[i]);
  }
  std::printf("\n");
}

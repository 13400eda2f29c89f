/*
 * Digests input of any length by gathering it into 64-byte blocks and mixing each full block into
 * four 32-bit words of state. The running bit count also tells how full the buffer is, so no
 * separate fill position is kept between calls. Finishing sends the padding and the length through
 * the same path as the data.
 */
#include "commonlibcpp/base/MD4Context.h"

#include <cstring>

namespace {

// n must stay within 1 to 31, since shifting a 32-bit value by 32 is undefined.
DWORD Rotate(DWORD x, int n) { return (x << n) | (x >> (32 - n)); }
DWORD F(DWORD x, DWORD y, DWORD z) { return (x & y) | (~x & z); }
DWORD G(DWORD x, DWORD y, DWORD z) { return (x & y) | (x & z) | (y & z); }
DWORD H(DWORD x, DWORD y, DWORD z) { return x ^ y ^ z; }

DWORD LoadLittleEndian(const BYTE* p) {
  return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
         static_cast<DWORD>(p[3]) << 24;
}

void StoreLittleEndian(BYTE* p, ULONGLONG value, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<BYTE>(value >> (8 * i));
}

}  // namespace

void CMD4Context::Init() {
  m_state[0] = 0x67452301;
  m_state[1] = 0xEFCDAB89;
  m_state[2] = 0x98BADCFE;
  m_state[3] = 0x10325476;
  m_bits = 0;
}

void CMD4Context::Transform(const BYTE block[64]) {
  DWORD x[16];
  for (int i = 0; i < 16; ++i) x[i] = LoadLittleEndian(block + 4 * i);
  DWORD a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
  // Each round applies its function to the words in its order with its four shifts, rotating a, b, c, d.
  auto round = [&](DWORD (*f)(DWORD, DWORD, DWORD), DWORD constant, const int order[16], const int shifts[4]) {
    for (int i = 0; i < 16; ++i) {
      // The four words change roles at each step, so after 16 steps each is back under its own
      // name.
      DWORD t = Rotate(a + f(b, c, d) + x[order[i]] + constant, shifts[i % 4]);
      a = d;
      d = c;
      c = b;
      b = t;
    }
  };
  static const int order1[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  static const int order2[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
  static const int order3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
  static const int shifts1[4] = {3, 7, 11, 19}, shifts2[4] = {3, 5, 9, 13}, shifts3[4] = {3, 9, 11, 15};
  round(F, 0, order1, shifts1);
  round(G, 0x5A827999, order2, shifts2);
  round(H, 0x6ED9EBA1, order3, shifts3);
  m_state[0] += a;
  m_state[1] += b;
  m_state[2] += c;
  m_state[3] += d;
}

void CMD4Context::Update(const void* data, size_t length) {
  const BYTE* input = static_cast<const BYTE*>(data);
  // Taken before m_bits grows: after 100 bytes m_bits is 800, which gives 36 bytes waiting.
  size_t used = static_cast<size_t>(m_bits / 8 % 64);
  m_bits += static_cast<ULONGLONG>(length) * 8;
  while (length > 0) {
    size_t take = length < 64 - used ? length : 64 - used;
    std::memcpy(m_buffer + used, input, take);
    used += take;
    input += take;
    length -= take;
    if (used == 64) {
      Transform(m_buffer);
      used = 0;
    }
  }
}

BOOL CMD4Context::Final(BYTE digest[16]) {
  BYTE length[8];
  // Saved first, because the padding Update below also advances m_bits.
  StoreLittleEndian(length, m_bits, 8);
  size_t used = static_cast<size_t>(m_bits / 8 % 64);
  static const BYTE padding[64] = {0x80};
  // Pads to 56 modulo 64, leaving room for the length: 10 bytes used take 46, while 60 take 60 and
  // spill into another block.
  Update(padding, used < 56 ? 56 - used : 120 - used);
  Update(length, 8);
  for (int i = 0; i < 4; ++i) StoreLittleEndian(digest + 4 * i, m_state[i], 4);
  Init();
  return TRUE;
}

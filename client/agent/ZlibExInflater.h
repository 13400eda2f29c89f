// The decoding half of CZlibEx: a DEFLATE stream fed in pieces of any size. Partial codes wait in the
// bit buffer and the state between calls; the two header bytes are skipped unread, BFINAL is ignored
// and no trailer is expected, because the product's stream never ends.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "client/agent/HuffmanTable.h"
#include "platform/Win32Types.h"

class CZlibExInflater {
 public:
  CZlibExInflater();

  // Back to the header state with an empty bit buffer; the history ring is kept.
  void Init();
  // Appends what the input decodes to out (emptied first). FALSE on a decoding failure, with the bytes
  // decoded before it in out; the stream cannot go on after that.
  BOOL Inflate(const BYTE* input, DWORD length, std::vector<BYTE>& out);

 private:
  enum State {
    kHeader = 0,
    kBlock = 1,
    kDynamicHeader = 2,
    kCodeLengthCode = 3,
    kLengths = 4,
    kRepeat = 5,
    kCodes = 6,
    kLengthExtra = 7,
    kDistance = 8,
    kDistanceExtra = 9,
    kStoredLength = 10,
    kStoredComplement = 11,
    kStoredBytes = 12,
    kFailed = 13
  };
  enum Step { kNeedBits, kDone, kFailure };

  // Moves input bytes into the bit buffer while a whole byte fits below bit 63 (eight at a time when
  // there are), so it never holds 64 bits.
  void Refill() {
    if (m_inEnd - m_in >= 8) {
      uint64_t next;
      std::memcpy(&next, m_in, 8);
      int bytes = (63 - m_bitCount) >> 3;
      m_bits |= next << m_bitCount;
      m_in += bytes;
      m_bitCount += bytes * 8;
      if (m_bitCount < 64) m_bits &= (uint64_t{1} << m_bitCount) - 1;
      return;
    }
    while (m_bitCount <= 55 && m_in < m_inEnd) {
      m_bits |= static_cast<uint64_t>(*m_in++) << m_bitCount;
      m_bitCount += 8;
    }
  }
  Step RunState();
  Step Block();
  Step CodeLengthCode();
  Step Lengths();
  Step Repeat();
  // A literal is output, 256 ends the block, 257 to 285 start a match.
  Step LiteralOrLength(int symbol);
  Step Codes();
  // Codes while eight input bytes remain and the history has room for a longest match: the bit buffer
  // and the output position stay in registers. kNeedBits when it stops for either reason.
  Step FastCodes();
  // The fast loop's bit buffer and input position, in registers while it runs.
  struct FastBits {
    uint64_t bits;
    int count;
    const BYTE* next;
    // Eight bytes read, the whole ones that fit below bit 64 taken; the bits above the count are the
    // next byte's, read again with it.
    void Refill() {
      uint64_t word;
      std::memcpy(&word, next, 8);
      bits |= word << count;
      next += (63 - count) >> 3;
      count |= 56;
    }
    DWORD Take(int n) {
      DWORD value = static_cast<DWORD>(bits & ((uint64_t{1} << n) - 1));
      bits >>= n;
      count -= n;
      return value;
    }
  };
  // Stores the fast loop's state back.
  void Leave(FastBits in, const BYTE* out);
  Step LengthExtra();
  Step Distance();
  Step DistanceExtra();
  Step StoredBytes();

  BOOL Has(int bits) const { return m_bitCount >= bits; }
  DWORD Take(int bits) {
    DWORD value = static_cast<DWORD>(m_bits & ((uint64_t{1} << bits) - 1));
    m_bits >>= bits;
    m_bitCount -= bits;
    return value;
  }
  // Decodes one symbol of the table into `symbol`.
  Step DecodeSymbol(const CHuffmanTable& table, int& symbol) {
    int used = 0;
    CHuffmanTable::Result result = table.Decode(static_cast<DWORD>(m_bits), m_bitCount, symbol, used);
    if (result == CHuffmanTable::kNeedBits) return kNeedBits;
    if (result == CHuffmanTable::kNoCode) return kFailure;
    Take(used);
    return kDone;
  }
  // A match: `length` bytes from `distance` back in the history (the copy may overlap what it writes).
  void CopyMatch(DWORD distance, DWORD length);
  void Slide();
  void Grow(size_t needed);
  void Put(BYTE value) {
    if (m_length == m_history.size()) Grow(1);
    m_history[m_length++] = value;
  }

  State m_state = kHeader;
  CHuffmanTable m_fixedLiterals, m_fixedDistances, m_dynamicLiterals, m_dynamicDistances, m_codeLengths;
  const CHuffmanTable* m_literals = nullptr;
  const CHuffmanTable* m_distances = nullptr;

  int m_hlit = 0, m_hdist = 0, m_hclen = 0, m_read = 0;
  BYTE m_codeLengthLengths[19] = {0};
  BYTE m_lengths[320] = {0};
  int m_repeatBits = 0, m_repeatBase = 0, m_repeatValue = 0;
  int m_symbol = 0;
  DWORD m_matchLength = 0;
  DWORD m_storedLength = 0;

  // Up to 64 bits of input ahead of the decoder, taken from the least significant end.
  uint64_t m_bits = 0;
  int m_bitCount = 0;
  const BYTE* m_in = nullptr;
  const BYTE* m_inEnd = nullptr;

  // The history: everything decoded, of which at least the last 32 KiB are kept (32 KiB of zeros before
  // the first byte), the current call's output at its end. InflateInit keeps it.
  std::vector<BYTE> m_history;
  size_t m_length = 0;
};

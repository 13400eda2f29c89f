// The compressor as the stream format describes it, plainly and slowly, for comparing bytes: every
// earlier position of the window whose first three bytes match is a candidate, newest first, at most 32;
// the newest of the longest is the match (its length not limited to 258, but to the chunk); one pending
// match with lazy evaluation; fixed codes only; each chunk closed by an end of block, an empty fixed
// block and the next block's header. It shares no code with CZlibEx but RFC 1951's tables.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "client/agent/DeflateTables.h"

class ReferenceDeflater {
 public:
  std::vector<BYTE> Deflate(const std::vector<BYTE>& chunk) {
    m_out.clear();
    if (m_first) {
      Put(0x9C78, 16);
      Put(2, 3);
      m_first = false;
    }
    size_t at = m_stream.size();
    m_stream.insert(m_stream.end(), chunk.begin(), chunk.end());
    RunMatcher(at, m_stream.size());
    Put(0, 7);
    Put(2, 10);
    Put(2, 3);
    return m_out;
  }

 private:
  struct Match {
    size_t length = 0, distance = 0;
  };

  uint32_t Trigram(size_t at) const { return (m_stream[at] << 16) | (m_stream[at + 1] << 8) | m_stream[at + 2]; }

  // Every position before `at` is in the history once it has two successors.
  void InsertBelow(size_t at) {
    for (; m_inserted < at && m_inserted + 2 < m_stream.size(); ++m_inserted)
      m_positions[Trigram(m_inserted)].push_back(m_inserted);
  }

  Match Search(size_t at, size_t end, size_t atLeast) {
    Match best;
    size_t left = end - at;
    if (left < 3 || left < atLeast) return Match();
    InsertBelow(at);
    const std::vector<size_t>& earlier = m_positions[Trigram(at)];
    int taken = 0;
    for (auto it = earlier.rbegin(); it != earlier.rend() && taken < 32; ++it, ++taken) {
      if (at - *it > rfc1951::kWindow) break;
      size_t length = 0;
      while (length < left && m_stream[*it + length] == m_stream[at + length]) ++length;
      if (length > best.length) best = {length, at - *it};
    }
    return best.length >= atLeast ? best : Match();
  }

  void RunMatcher(size_t at, size_t end) {
    Match pending;
    BYTE pendingLiteral = 0;
    while (at < end) {
      Match found = Search(at, end, pending.length > 0 ? pending.length + 2 : 3);
      if (found.length > 0 && pending.length == 0) {
        pending = found, pendingLiteral = m_stream[at], at += 1;
      } else if (found.length > 0) {
        Literal(pendingLiteral);
        pending = found, pendingLiteral = m_stream[at], at += 1;
      } else if (pending.length > 0) {
        MatchCodes(pending);
        at += pending.length - 1;
        pending = Match();
      } else {
        Literal(m_stream[at]);
        at += 1;
      }
    }
    if (pending.length > 0) MatchCodes(pending);
  }

  // A Huffman code, most significant bit first.
  void Code(uint32_t code, int bits) {
    for (int i = bits - 1; i >= 0; --i) Put((code >> i) & 1, 1);
  }

  void Symbol(int s) {
    if (s < 144) return Code(0x30 + s, 8);
    if (s < 256) return Code(0x190 + (s - 144), 9);
    if (s < 280) return Code(s - 256, 7);
    Code(0xC0 + (s - 280), 8);
  }

  void Literal(BYTE value) { Symbol(value); }

  void MatchCodes(const Match& match) {
    int d = 29;
    while (rfc1951::kDistanceBase[d] > match.distance) --d;
    for (size_t rest = match.length; rest > 0;) {
      size_t piece = rest > 260 ? 258 : rest >= 259 ? rest - 3 : rest;
      int s = 28;
      while (rfc1951::kLengthBase[s] > piece) --s;
      Symbol(257 + s);
      Put(static_cast<uint32_t>(piece - rfc1951::kLengthBase[s]), rfc1951::kLengthExtraBits[s]);
      Code(d, 5);
      Put(static_cast<uint32_t>(match.distance - rfc1951::kDistanceBase[d]), rfc1951::kDistanceExtraBits[d]);
      rest -= piece;
    }
  }

  // Bits from the least significant; whole bytes go out, the rest waits for the next chunk.
  void Put(uint32_t value, int bits) {
    for (int i = 0; i < bits; ++i) {
      m_byte |= ((value >> i) & 1) << m_bitCount;
      if (++m_bitCount == 8) {
        m_out.push_back(static_cast<BYTE>(m_byte));
        m_byte = 0;
        m_bitCount = 0;
      }
    }
  }

  std::vector<BYTE> m_stream;
  std::map<uint32_t, std::vector<size_t>> m_positions;
  size_t m_inserted = 0;
  std::vector<BYTE> m_out;
  uint32_t m_byte = 0;
  int m_bitCount = 0;
  bool m_first = true;
};

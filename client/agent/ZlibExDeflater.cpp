#include "client/agent/ZlibExDeflater.h"

#include <array>
#include <cstdint>
#include <cstring>

#include <endian.h>

#include "client/agent/DeflateTables.h"

namespace {

using namespace rfc1951;

// The candidates of a position are the earlier positions whose first three bytes equal its own,
// newest first. Chains over 2^15 heads of a multiplicative hash hold fewer strangers than the 2039 heads
// of (257*b0 + 263*b1 + 269*b2) mod 2039, and the filtered list, hence every output byte, is the same.
const int kHashBits = 15;
const int kHashSize = 1 << kHashBits;
const DWORD kMaxCandidates = 32;
// Bytes after the chunk that the 8-byte comparisons may read; they never count as matched.
const size_t kPadding = 8;
// What a lazy search may spend on showing that no candidate is long enough: chain steps, and how far
// on in the needed bytes the three it follows may lie (so that the most recent candidates, checked
// one by one, stay few).
const DWORD kMaxProofSteps = 16;
const DWORD kMaxProofOffset = 32;

// Where positions slide down by the window: the first that 16 bits cannot hold.
const DWORD kSlideAt = 1u << 16;

uint32_t Load32(const BYTE* at) {
  uint32_t value;
  std::memcpy(&value, at, 4);
  return le32toh(value);
}

uint64_t Load64(const BYTE* at) {
  uint64_t value;
  std::memcpy(&value, at, 8);
  return value;
}

// The bits of the first `count` bytes (1 or more) of a 64-bit load.
uint64_t PrefixMask(DWORD count) { return count >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * count)) - 1; }

// Whether the `count` bytes (5 or more) at a and at b are the same; 8 bytes from each are readable.
bool SameBytes(const BYTE* a, const BYTE* b, DWORD count) {
  if (count <= 8) return ((Load64(a) ^ Load64(b)) & PrefixMask(count)) == 0;
  if (Load64(a) != Load64(b) || Load64(a + count - 8) != Load64(b + count - 8)) return false;
  for (DWORD at = 8; at + 8 < count; at += 8) {
    if (Load64(a + at) != Load64(b + at)) return false;
  }
  return true;
}

// The distance code of 1 to 32768: the position of the highest bit of distance - 1 and the bit below it.
int DistanceSymbol(DWORD distance) {
  DWORD x = distance - 1;
  if (x < 4) return static_cast<int>(x);
  int k = 31 - __builtin_clz(x);
  return 2 * k + static_cast<int>((x >> (k - 1)) & 1u);
}

// The hash of the three bytes at `bytes`, read in one load of four (the fourth masked off).
int Hash(const BYTE* bytes) {
  return static_cast<int>(((Load32(bytes) & 0xFFFFFFu) * 2654435761u) >> (32 - kHashBits));
}

// Fixed codes of RFC 1951 3.2.6, already bit-reversed for the LSB-first writer.
struct FixedCodes {
  std::array<WORD, 288> literal{};
  std::array<BYTE, 288> literalBits{};
  // Per match length 3 to 258: its length code and extra bits in one value, and their bit count.
  std::array<DWORD, 259> length{};
  std::array<BYTE, 259> lengthBits{};
  std::array<BYTE, 30> distance{};
  FixedCodes() {
    for (int s = 0; s < 288; ++s) {
      DWORD code;
      int bits;
      if (s < 144) {
        code = 0x30 + s, bits = 8;
      } else if (s < 256) {
        code = 0x190 + (s - 144), bits = 9;
      } else if (s < 280) {
        code = s - 256, bits = 7;
      } else {
        code = 0xC0 + (s - 280), bits = 8;
      }
      literal[s] = static_cast<WORD>(rfc1951::ReverseBits(code, bits));
      literalBits[s] = static_cast<BYTE>(bits);
    }
    for (int d = 0; d < 30; ++d) distance[d] = static_cast<BYTE>(rfc1951::ReverseBits(d, 5));
    for (DWORD l = 3, symbol = 0; l <= 258; ++l) {
      while (symbol < 28 && kLengthBase[symbol + 1] <= l) ++symbol;
      length[l] = literal[257 + symbol] | ((l - kLengthBase[symbol]) << literalBits[257 + symbol]);
      lengthBits[l] = static_cast<BYTE>(literalBits[257 + symbol] + kLengthExtraBits[symbol]);
    }
  }
};
const FixedCodes kCodes;

}  // namespace

CZlibExDeflater::CZlibExDeflater()
    : m_linear(kPadding, 0), m_older(kWindow, 0), m_heads(kHashSize, 0), m_position(kWindow + 1) {}

void CZlibExDeflater::Deflate(const BYTE* input, DWORD length, std::vector<BYTE>& out) {
  // At most 9 bits a byte, the header, the closing codes and the held bits, and the 4 bytes that
  // PutBits stores ahead.
  out.resize(length + length / 8 + 16);
  m_cursor = out.data();
  if (m_first) {
    PutBits(0x9C78, 16);
    PutBits(2, 3);
    m_first = FALSE;
  }
  AppendToLinear(input, length);
  InsertKeptAside(input, length);
  RunMatcher(m_linear.data() + m_chunkStart, length);
  PutBits(0, 7);
  PutBits(2, 10);
  PutBits(2, 3);
  FlushWholeBytes();
  out.resize(static_cast<size_t>(m_cursor - out.data()));
  m_cursor = nullptr;
}

void CZlibExDeflater::AppendToLinear(const BYTE* input, DWORD length) {
  m_linear.resize(m_linear.size() - kPadding);
  if (m_linear.size() > 3 * kWindow) m_linear.erase(m_linear.begin(), m_linear.end() - kWindow);
  m_chunkStart = m_linear.size();
  m_linear.insert(m_linear.end(), input, input + length);
  m_linear.resize(m_linear.size() + kPadding, 0);
}

void CZlibExDeflater::InsertKeptAside(const BYTE* input, DWORD length) {
  // The kept bytes, then the chunk: each kept byte goes in once two successors are known.
  BYTE joined[5] = {};
  int count = m_keptCount;
  for (int i = 0; i < count; ++i) joined[i] = m_kept[i];
  for (DWORD i = 0; i < length && count + static_cast<int>(i) < 4; ++i) joined[count + i] = input[i];
  int available = count + static_cast<int>(length < 4 ? length : 4);
  int inserted = 0;
  while (inserted < m_keptCount && available - inserted >= 3) {
    Insert(joined + inserted);
    ++inserted;
  }
  m_keptCount -= inserted;
  for (int i = 0; i < m_keptCount; ++i) m_kept[i] = joined[inserted + i];
}

void CZlibExDeflater::Insert(const BYTE* bytes) {
  if (m_position == kSlideAt) Slide();
  Link(Hash(bytes));
}

void CZlibExDeflater::Link(int hash) {
  m_older[m_position & (kWindow - 1)] = m_heads[hash];
  m_heads[hash] = static_cast<WORD>(m_position++);
}

void CZlibExDeflater::Slide() {
  // By the window, so that every position keeps its ring slot. The next position (32768) is inserted
  // at once, so none is searched from before the counter is back at 32769.
  for (std::vector<WORD>* table : {&m_older, &m_heads}) {
    for (WORD& entry : *table) entry = static_cast<WORD>(entry >= kWindow ? entry - kWindow : 0);
  }
  m_position -= kWindow;
}

void CZlibExDeflater::Advance(const BYTE* input, DWORD length, DWORD at, DWORD count) {
  DWORD end = at + count;
  DWORD hashable = length >= 2 ? length - 2 : 0;  // positions with two successors
  DWORD stop = end < hashable ? end : hashable;
  if (at < stop && kSlideAt - m_position >= stop - at) {
    // No slide within the run. The position and the tables are held in locals, which the stores into
    // the tables would otherwise make the loop reload.
    WORD* older = m_older.data();
    WORD* heads = m_heads.data();
    DWORD position = m_position;
    for (; at < stop; ++at) {
      int hash = Hash(input + at);
      older[position & (kWindow - 1)] = heads[hash];
      heads[hash] = static_cast<WORD>(position++);
    }
    m_position = position;
  }
  for (; at < stop; ++at) Insert(input + at);
  // The last bytes of the stream so far (at most 2: a chunk of 2 bytes or more takes every kept byte in).
  for (; at < end; ++at) m_kept[m_keptCount++] = input[at];
}

DWORD CZlibExDeflater::CommonLength(const BYTE* a, const BYTE* b, DWORD limit) const {
  DWORD length = 0;
  while (length + 8 <= limit) {
    uint64_t x, y;
    std::memcpy(&x, a + length, 8);
    std::memcpy(&y, b + length, 8);
    if (x != y) return length + static_cast<DWORD>(__builtin_ctzll(x ^ y) / 8);
    length += 8;
  }
  while (length < limit && a[length] == b[length]) ++length;
  return length;
}

// A candidate of `need` bytes also holds the three bytes found `offset` on from here, `offset` before a
// position on their chain, unless it is so recent that the position is not in the history yet. That
// chain is often far shorter than the one of the first three bytes; the newest position of each of a
// few offsets tells which one to follow.
bool CZlibExDeflater::NoneAsLong(const BYTE* here, DWORD need, size_t before) const {
  auto headAt = [&](DWORD offset) -> DWORD { return m_heads[Hash(here + offset)]; };
  DWORD offset = need - 3 < kMaxProofOffset ? need - 3 : kMaxProofOffset;
  DWORD head = headAt(offset);
  // The offset is 2 or more; a quarter of it is at least 1 (no branch, whose outcome the data decides).
  for (DWORD other : {offset / 2, offset / 4 + (offset < 4)}) {
    DWORD otherHead = headAt(other);
    if (m_position - otherHead > m_position - head) offset = other, head = otherHead;
  }
  // The most recent positions one by one; nearly all differ in their first 8 bytes.
  const uint64_t mine = Load64(here), mask = PrefixMask(need);
  const DWORD recent = offset < before ? offset : static_cast<DWORD>(before);
  for (DWORD back = 1; back <= recent; ++back) {
    if (((Load64(here - back) ^ mine) & mask) == 0 && SameBytes(here - back, here, need)) return false;
  }
  const WORD* older = m_older.data();
  const DWORD reach = before < kWindow ? static_cast<DWORD>(before) : kWindow;
  DWORD position = head;
  for (DWORD step = 0; step < kMaxProofSteps; ++step) {
    DWORD back = m_position - position + offset;  // no earlier position of the chain is nearer
    if (back > reach) return true;
    if (SameBytes(here - back, here, need)) return false;
    position = older[position & (kWindow - 1)];
  }
  return false;
}

// The chain of the position's hash from the newest to the oldest gives at most 32 candidates whose
// first three bytes match; the match is the first (newest) of the longest, its length not limited to 258.
// Matches shorter than atLeast change nothing for the caller, so they are not measured; a lazy search
// (atLeast 5 or more) that fails mostly fails without walking that chain.
CZlibExDeflater::Match CZlibExDeflater::FindMatch(const BYTE* input, DWORD length, DWORD at, DWORD atLeast) const {
  Match best;
  DWORD left = length - at;
  if (left < 3 || left < atLeast) return best;
  const BYTE* here = input + at;
  if (atLeast > 3 && NoneAsLong(here, atLeast, m_chunkStart + at)) return best;
  const uint64_t mine = Load64(here);
  // A candidate becomes the match only when it reaches `need` bytes. Its first 8 bytes, and for a
  // longer need the 8 bytes that end there, tell most that cannot at once.
  // For a need of 8 or less both tests look at the first bytes.
  DWORD need = 0, tailAt = 0;
  uint64_t prefixMask = 0, tail = 0;
  auto setNeed = [&](DWORD value) {
    need = value;
    prefixMask = PrefixMask(need);
    tailAt = need > 8 ? need - 8 : 0;
    tail = Load64(here + tailAt);
  };
  setNeed(atLeast);
  const WORD* older = m_older.data();
  const DWORD origin = m_position;
  const DWORD oldest = origin - kWindow;  // older positions (none, 0, among them) have left the history
  DWORD count = kMaxCandidates;
  for (DWORD position = m_heads[Hash(here)]; position >= oldest;) {
    const DWORD distance = origin - position;
    const BYTE* there = here - distance;
    position = older[position & (kWindow - 1)];
    uint64_t diff = Load64(there) ^ mine;
    if ((diff & 0xFFFFFF) != 0) continue;  // another trigram of the same hash
    if (((diff | (Load64(there + tailAt) ^ tail)) & prefixMask) == 0) {
      DWORD matched = diff != 0 ? static_cast<DWORD>(__builtin_ctzll(diff) / 8)
                      : left > 8 ? 8 + CommonLength(there + 8, here + 8, left - 8)
                                 : left;
      if (matched > left) matched = left;  // the padding after the chunk
      if (matched >= need) {
        best.length = matched;
        best.distance = distance;
        if (matched == left) break;  // no later candidate can be longer
        setNeed(matched + 1);
      }
    }
    if (--count == 0) break;
  }
  return best;
}

void CZlibExDeflater::RunMatcher(const BYTE* input, DWORD length) {
  Match pending;
  BYTE pendingLiteral = 0;
  DWORD at = 0;
  auto skip = [&](DWORD count) {
    Advance(input, length, at, count);
    at += count;
  };
  while (at < length) {
    // A pending match wins unless the new one is at least 2 longer.
    Match found = FindMatch(input, length, at, pending.length > 0 ? pending.length + 2 : 3);
    if (found.length > 0 && pending.length == 0) {
      pending = found;
      pendingLiteral = input[at];
      skip(1);
    } else if (found.length > 0 && found.length >= pending.length + 2) {
      EmitLiteral(pendingLiteral);
      pending = found;
      pendingLiteral = input[at];
      skip(1);
    } else if (pending.length > 0) {
      EmitMatch(pending.length, pending.distance);
      skip(pending.length - 1);
      pending = Match();
    } else {
      EmitLiteral(input[at]);
      skip(1);
    }
  }
  if (pending.length > 0) EmitMatch(pending.length, pending.distance);
}

void CZlibExDeflater::PutBits(uint64_t value, int count) {
  m_bits |= value << m_bitCount;
  m_bitCount += count;
  // The low 32 bits are stored every time (the buffer has room) and kept once they are whole: no
  // branch, whose outcome the data decides.
  const uint32_t word = htole32(static_cast<uint32_t>(m_bits));
  std::memcpy(m_cursor, &word, 4);
  const int whole = m_bitCount & 32;
  m_cursor += whole / 8;
  m_bits >>= whole;
  m_bitCount -= whole;
}

void CZlibExDeflater::FlushWholeBytes() {
  while (m_bitCount >= 8) {
    *m_cursor++ = static_cast<BYTE>(m_bits);
    m_bits >>= 8;
    m_bitCount -= 8;
  }
}

void CZlibExDeflater::EmitLiteral(BYTE value) { PutBits(kCodes.literal[value], kCodes.literalBits[value]); }

void CZlibExDeflater::EmitMatch(DWORD length, DWORD distance) {
  int symbol = DistanceSymbol(distance);
  uint64_t distanceBits = kCodes.distance[symbol] | (static_cast<uint64_t>(distance - kDistanceBase[symbol]) << 5);
  int distanceCount = 5 + kDistanceExtraBits[symbol];
  while (length > 0) {
    DWORD piece = length > 260 ? 258 : length >= 259 ? length - 3 : length;
    PutBits(kCodes.length[piece] | (distanceBits << kCodes.lengthBits[piece]),
            kCodes.lengthBits[piece] + distanceCount);
    length -= piece;
  }
}

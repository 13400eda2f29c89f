/*
 * Decodes a compressed bit stream, fed in pieces, as a state machine whose output collects in one
 * growing history that also serves as the source of matches. Inflate refills the bit buffer and
 * runs one state after another until the input or the bits run out, then copies out what this call
 * added. A state that lacks bits returns kNeedBits and keeps its progress in members, so the next
 * call resumes there. Block chooses the tables, and Codes decodes with them, first in the fast
 * loop and then piecewise near the end of the input. A failure is final until Init.
 */
#include "client/agent/ZlibExInflater.h"

#include <algorithm>
#include <cstring>

#include "client/agent/DeflateTables.h"

namespace {

using namespace rfc1951;

const BYTE kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// The longest match and the up to 15 bytes that a 16-byte step of its copy may write beyond it.
const size_t kMatchRoom = 258 + 16;

// A match copy that may write up to 15 bytes past its end (they are rewritten later or never read).
void CopyWithSlack(BYTE* to, DWORD distance, DWORD length) {
  if (distance == 1) {
    std::memset(to, to[-1], length);
    return;
  }
  // A short distance repeats with every multiple of it: byte by byte until a multiple of at least 8
  // lies behind, then 8 bytes a step from that far back.
  BYTE* end = to + length;
  if (distance >= 16) {
    for (const BYTE* from = to - distance; to < end; to += 16, from += 16) std::memcpy(to, from, 16);
    return;
  }
  // For distance 3 the period becomes 9: six bytes go singly, after which the source 9 back is the
  // original start of the pattern, and 8-byte steps no longer read bytes they have yet to write.
  DWORD period = distance;
  while (period < 8) period += distance;
  for (BYTE* bytewise = to + std::min(period - distance, length); to < bytewise; ++to) *to = *(to - distance);
  for (const BYTE* from = to - period; to < end; to += 8, from += 8) std::memcpy(to, from, 8);
}

}  // namespace

// The length starts at one window, not 0, so a match at the very start of the stream reaches back
// into zeros instead of before the buffer.
CZlibExInflater::CZlibExInflater() : m_history(2 * kWindow, 0), m_length(kWindow) {
  BYTE lengths[288];
  // All 288 literal and 32 distance codes are built because the fixed code defines them; symbols
  // 286, 287, 30 and 31 get a code but are refused when decoded.
  for (int s = 0; s < 288; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
  m_fixedLiterals.Build(lengths, 288);
  for (int s = 0; s < 32; ++s) lengths[s] = 5;
  m_fixedDistances.Build(lengths, 32);
  Init();
}

void CZlibExInflater::Init() {
  m_state = kHeader;
  m_bits = 0;
  m_bitCount = 0;
  m_literals = m_distances = nullptr;
}

BOOL CZlibExInflater::Inflate(const BYTE* input, DWORD length, std::vector<BYTE>& out) {
  // An index, not a pointer, since growing the history may move it.
  size_t start = m_length;
  m_in = input;
  m_inEnd = input + length;
  Step step = kDone;
  while (m_state != kFailed && (m_in < m_inEnd || m_bitCount > 0)) {
    Refill();
    step = RunState();
    if (step == kFailure) m_state = kFailed;
    // With input left, kNeedBits only means another refill is due; without it, the held bits wait
    // for the next call.
    if (step == kNeedBits && m_in == m_inEnd) break;
  }
  out.assign(m_history.begin() + static_cast<std::ptrdiff_t>(start),
             m_history.begin() + static_cast<std::ptrdiff_t>(m_length));
  // After the copy to out, because sliding moves the bytes that start and m_length refer to.
  Slide();
  return m_state == kFailed ? FALSE : TRUE;
}

// Only the last 32 KiB are needed for the next call.
void CZlibExInflater::Slide() {
  // Waiting until four windows have filled keeps the move rare when calls are small.
  if (m_length <= 4 * kWindow) return;
  std::memmove(m_history.data(), m_history.data() + (m_length - kWindow), kWindow);
  m_length = kWindow;
}

void CZlibExInflater::Grow(size_t needed) {
  if (m_length + needed > m_history.size()) m_history.resize(std::max(m_history.size() * 2, m_length + needed));
}

void CZlibExInflater::CopyMatch(DWORD distance, DWORD length) {
  // Growing may reallocate, so the pointers are taken afterwards. At least 32 KiB lie before
  // m_length at all times, which covers the longest distance.
  Grow(length);
  BYTE* to = m_history.data() + m_length;
  const BYTE* from = to - distance;
  if (distance >= length) {
    std::memcpy(to, from, length);
  } else {
    for (DWORD i = 0; i < length; ++i) to[i] = from[i];  // the copy overlaps what it writes
  }
  m_length += length;
}

CZlibExInflater::Step CZlibExInflater::RunState() {
  switch (m_state) {
    case kHeader:
      if (!Has(16)) return kNeedBits;
      Take(16);
      m_state = kBlock;
      return kDone;
    case kBlock:
      return Block();
    case kDynamicHeader:
      if (!Has(14)) return kNeedBits;
      m_hlit = 257 + static_cast<int>(Take(5));
      m_hdist = 1 + static_cast<int>(Take(5));
      m_hclen = 4 + static_cast<int>(Take(4));
      // Lengths that a block does not send count as 0, so those of an earlier block are cleared:
      // with m_hclen 4, just symbols 16, 17, 18 and 0 are read.
      for (BYTE& l : m_codeLengthLengths) l = 0;
      m_read = 0;
      m_state = kCodeLengthCode;
      return kDone;
    case kCodeLengthCode:
      return CodeLengthCode();
    case kLengths:
      return Lengths();
    case kRepeat:
      return Repeat();
    case kCodes:
      return Codes();
    case kLengthExtra:
      return LengthExtra();
    case kDistance:
      return Distance();
    case kDistanceExtra:
      return DistanceExtra();
    case kStoredLength:
      if (!Has(16)) return kNeedBits;
      m_storedLength = Take(16);
      m_state = kStoredComplement;
      return kDone;
    case kStoredComplement:
      if (!Has(16)) return kNeedBits;
      Take(16);
      m_state = m_storedLength == 0 ? kBlock : kStoredBytes;
      return kDone;
    case kStoredBytes:
      return StoredBytes();
    case kFailed:
      break;
  }
  return kFailure;
}

CZlibExInflater::Step CZlibExInflater::Block() {
  if (!Has(3)) return kNeedBits;
  DWORD header = Take(3);
  switch (header >> 1) {
    case 0:
      // Input enters in whole bytes, so the remainder is what is left of the current one: 3 bits
      // used of 32 leave 29, and 5 are dropped to reach the boundary.
      Take(m_bitCount % 8);
      m_state = kStoredLength;
      return kDone;
    case 1:
      m_literals = &m_fixedLiterals;
      m_distances = &m_fixedDistances;
      m_state = kCodes;
      return kDone;
    case 2:
      m_state = kDynamicHeader;
      return kDone;
  }
  return kFailure;
}

CZlibExInflater::Step CZlibExInflater::CodeLengthCode() {
  while (m_read < m_hclen) {
    if (!Has(3)) return kNeedBits;
    m_codeLengthLengths[kCodeLengthOrder[m_read++]] = static_cast<BYTE>(Take(3));
  }
  if (!m_codeLengths.Build(m_codeLengthLengths, 19)) return kFailure;
  m_read = 0;
  m_state = kLengths;
  return kDone;
}

CZlibExInflater::Step CZlibExInflater::Lengths() {
  // Both tables' lengths form one run, so a repeat may cross from literals into distances. The
  // largest counts, 288 and 32, exactly fill m_lengths.
  while (m_read < m_hlit + m_hdist) {
    int symbol = 0;
    Step step = DecodeSymbol(m_codeLengths, symbol);
    if (step != kDone) return step;
    if (symbol < 16) {
      m_lengths[m_read++] = static_cast<BYTE>(symbol);
      continue;
    }
    if (symbol == 16) {
      if (m_read == 0) return kFailure;  // nothing to repeat
      m_repeatBits = 2, m_repeatBase = 3, m_repeatValue = m_lengths[m_read - 1];
    } else if (symbol == 17) {
      m_repeatBits = 3, m_repeatBase = 3, m_repeatValue = 0;
    } else {
      m_repeatBits = 7, m_repeatBase = 11, m_repeatValue = 0;
    }
    // The symbol's bits are already consumed, so its extra bits get a state of their own and may
    // arrive in a later call.
    m_state = kRepeat;
    return kDone;
  }
  if (!m_dynamicLiterals.Build(m_lengths, m_hlit) || !m_dynamicDistances.Build(m_lengths + m_hlit, m_hdist)) {
    return kFailure;
  }
  m_literals = &m_dynamicLiterals;
  m_distances = &m_dynamicDistances;
  m_state = kCodes;
  return kDone;
}

CZlibExInflater::Step CZlibExInflater::Repeat() {
  if (!Has(m_repeatBits)) return kNeedBits;
  int count = m_repeatBase + static_cast<int>(Take(m_repeatBits));
  // A repeat is cut at the end of the run. Symbol 18 with extra value 127 asks for 11 + 127 = 138
  // lengths.
  for (int i = 0; i < count && m_read < m_hlit + m_hdist; ++i) m_lengths[m_read++] = static_cast<BYTE>(m_repeatValue);
  m_state = kLengths;
  return kDone;
}

CZlibExInflater::Step CZlibExInflater::LiteralOrLength(int symbol) {
  if (symbol < 256) {
    Put(static_cast<BYTE>(symbol));
    return kDone;
  }
  if (symbol == 256) {
    m_state = kBlock;
    return kDone;
  }
  if (symbol > 285) return kFailure;
  // An index into the length tables; Distance reuses the member, so LengthExtra must have turned
  // it into m_matchLength by then.
  m_symbol = symbol - 257;
  m_state = kLengthExtra;
  return kDone;
}

CZlibExInflater::Step CZlibExInflater::FastCodes() {
  FastBits in{m_bits, m_bitCount, m_in};
  const BYTE* const inEnd = m_inEnd;
  BYTE* out = m_history.data() + m_length;
  // Up to here a longest match and its copy's slack still fit, so the loop needs one check per
  // symbol and never grows the buffer.
  BYTE* const limit = m_history.data() + m_history.size() - kMatchRoom;
  const CHuffmanTable::CWhole literals = m_literals->Whole(), distances = m_distances->Whole();
  Step step = kNeedBits;
  int symbol = 0, used = 0;
  while (inEnd - in.next >= 8 && out <= limit) {
    // Leaves 56 to 63 bits, enough for a whole match: 15 + 5 for the length and 15 + 13 for the
    // distance make 48.
    in.Refill();
    if (!literals.Decode(in.bits, symbol, used)) {
      step = kFailure;
      break;
    }
    in.Take(used);
    if (symbol < 256) {
      *out++ = static_cast<BYTE>(symbol);
      continue;
    }
    if (symbol == 256 || symbol > 285) {
      step = symbol == 256 ? kDone : kFailure;
      break;
    }
    DWORD length = kLengthBase[symbol - 257] + in.Take(kLengthExtraBits[symbol - 257]);
    if (!distances.Decode(in.bits, symbol, used) || symbol > 29) {
      step = kFailure;
      break;
    }
    in.Take(used);
    DWORD distance = kDistanceBase[symbol] + in.Take(kDistanceExtraBits[symbol]);
    CopyWithSlack(out, distance, length);
    out += length;
  }
  if (step == kDone) m_state = kBlock;
  // Done after a failure too, so that the bytes written before it count in m_length and reach the
  // caller.
  Leave(in, out);
  return step;
}

void CZlibExInflater::Leave(FastBits in, const BYTE* out) {
  // The bits above the count belong to the byte at next, which will be read again, so they are
  // cleared.
  m_bits = in.bits & ((uint64_t{1} << in.count) - 1);
  m_bitCount = in.count;
  m_in = in.next;
  m_length = static_cast<size_t>(out - m_history.data());
}

CZlibExInflater::Step CZlibExInflater::Codes() {
  Step fast = FastCodes();
  // kNeedBits with eight or more input bytes left means the history was full; growing by
  // kMatchRoom lets the fast loop start again.
  for (; fast == kNeedBits && m_inEnd - m_in >= 8; fast = FastCodes()) Grow(kMatchRoom);
  if (fast != kNeedBits) return fast;
  // With room for a whole match (length code and extra bits, distance code and extra bits: 48 bits)
  // a match is decoded in one go; near the end of the input the states take one piece at a time.
  for (Refill(); m_bitCount >= 48; Refill()) {
    int symbol = 0;
    if (DecodeSymbol(*m_literals, symbol) != kDone || LiteralOrLength(symbol) != kDone) return kFailure;
    if (m_state == kBlock) return kDone;
    if (m_state != kLengthExtra) continue;
    // The 48 bits checked above cover this and DistanceExtra, so neither can run short; Distance
    // can still fail on a bad code.
    LengthExtra();
    if (Distance() != kDone) return kFailure;
    DistanceExtra();
  }
  int symbol = 0;
  Step step = DecodeSymbol(*m_literals, symbol);
  return step == kDone ? LiteralOrLength(symbol) : step;
}

CZlibExInflater::Step CZlibExInflater::LengthExtra() {
  if (!Has(kLengthExtraBits[m_symbol])) return kNeedBits;
  m_matchLength = kLengthBase[m_symbol] + Take(kLengthExtraBits[m_symbol]);
  m_state = kDistance;
  return kDone;
}

CZlibExInflater::Step CZlibExInflater::Distance() {
  Step step = DecodeSymbol(*m_distances, m_symbol);
  if (step != kDone) return step;
  if (m_symbol > 29) return kFailure;
  m_state = kDistanceExtra;
  return kDone;
}

CZlibExInflater::Step CZlibExInflater::DistanceExtra() {
  if (!Has(kDistanceExtraBits[m_symbol])) return kNeedBits;
  // Distance symbol 10 has base 33 and 4 extra bits, so an extra value of 5 gives 38.
  DWORD distance = kDistanceBase[m_symbol] + Take(kDistanceExtraBits[m_symbol]);
  CopyMatch(distance, m_matchLength);
  m_state = kCodes;
  return kDone;
}

CZlibExInflater::Step CZlibExInflater::StoredBytes() {
  // Bytes come through the bit buffer, as a refill may already have taken some of them from the
  // input. The remaining count survives between calls.
  while (m_storedLength > 0) {
    if (!Has(8)) return kNeedBits;
    Put(static_cast<BYTE>(Take(8)));
    --m_storedLength;
  }
  m_state = kBlock;
  return kDone;
}

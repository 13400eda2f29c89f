/*
 * Turns code lengths into the table that both Decode functions index with raw input bits. Build
 * checks the lengths, assigns canonical codes, reserves the sub-tables and then fills the entries.
 * It must have succeeded once before decoding, since the table is empty until then.
 */
#include "client/agent/HuffmanTable.h"

#include "client/agent/DeflateTables.h"

namespace {

const int kMaxBits = 15;
const int kMaxRootBits = 9;

}  // namespace

BOOL CHuffmanTable::Build(const BYTE* lengths, int count) {
  int perLength[kMaxBits + 1] = {0};
  int longest = 0;
  for (int s = 0; s < count; ++s) {
    ++perLength[lengths[s]];
    if (lengths[s] > longest) longest = lengths[s];
  }
  perLength[0] = 0;
  // Codes still free at each length, doubled with each further bit. Three lengths of 1 give 2 - 3
  // = -1 and are refused before the old table is touched.
  int left = 1;
  for (int bits = 1; bits <= kMaxBits; ++bits) {
    left = (left << 1) - perLength[bits];
    if (left < 0) return FALSE;
  }
  m_rootBits = longest == 0 ? 1 : (longest < kMaxRootBits ? longest : kMaxRootBits);
  DWORD rootMask = (1u << m_rootBits) - 1;
  m_entries.assign(1u << m_rootBits, Entry());

  DWORD next[kMaxBits + 2] = {0};
  for (int bits = 1, code = 0; bits <= kMaxBits; ++bits) {
    code = (code + perLength[bits - 1]) << 1;
    next[bits] = static_cast<DWORD>(code);
  }
  std::vector<DWORD> codes(count, 0);
  std::vector<int> subBits(1u << m_rootBits, 0);
  for (int s = 0; s < count; ++s) {
    int bits = lengths[s];
    if (bits == 0) continue;
    codes[s] = rfc1951::ReverseBits(next[bits]++, bits);
    if (bits > m_rootBits && bits - m_rootBits > subBits[codes[s] & rootMask]) {
      subBits[codes[s] & rootMask] = bits - m_rootBits;
    }
  }
  for (DWORD prefix = 0; prefix <= rootMask; ++prefix) {
    if (subBits[prefix] == 0) continue;
    Entry& link = m_entries[prefix];
    link.kind = kSubTable;
    link.bits = static_cast<BYTE>(subBits[prefix]);
    // Set before the resize, which may move the array and leave the link reference dangling.
    link.value = static_cast<WORD>(m_entries.size());
    m_entries.resize(m_entries.size() + (1u << subBits[prefix]));
  }
  for (int s = 0; s < count; ++s) {
    int bits = lengths[s];
    if (bits == 0) continue;
    Entry entry;
    entry.bits = static_cast<BYTE>(bits);
    entry.kind = kSymbol;
    entry.value = static_cast<WORD>(s);
    if (bits <= m_rootBits) {
      // A code shorter than the index matches whatever bits follow it, so its entry repeats.
      // Lengths {2, 1, 3, 3} make a 3-bit table in which symbol 1, code 0, fills entries 0, 2, 4
      // and 6.
      for (DWORD i = codes[s]; i <= rootMask; i += 1u << bits) m_entries[i] = entry;
      continue;
    }
    const Entry& link = m_entries[codes[s] & rootMask];
    int tail = bits - m_rootBits;
    for (DWORD i = codes[s] >> m_rootBits; i < (1u << link.bits); i += 1u << tail) m_entries[link.value + i] = entry;
  }
  return TRUE;
}

// A canonical Huffman decoding table (RFC 1951 3.2.2) read least significant bit first: a first-level
// table of as many bits as the longest code (at most 9) and sub-tables for the longer codes.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Win32Types.h"

class CHuffmanTable {
 public:
  enum Result { kNeedBits = 0, kDecoded = 1, kNoCode = -1 };

  // FALSE when the lengths ask for more codes than their bit counts hold. Lengths that are all 0 build
  // a table in which nothing decodes; an incomplete set leaves its unused patterns without a code.
  BOOL Build(const BYTE* lengths, int count);
  // Decodes one symbol from the low `available` bits of `bits`.
  Result Decode(DWORD bits, int available, int& symbol, int& used) const {
    const Entry& root = m_entries[bits & ((1u << m_rootBits) - 1)];
    if (root.kind != kSubTable) return Lookup(root, available, m_rootBits, symbol, used);
    if (available < m_rootBits) return kNeedBits;
    const Entry& entry = m_entries[root.value + ((bits >> m_rootBits) & ((1u << root.bits) - 1))];
    return Lookup(entry, available, m_rootBits + root.bits, symbol, used);
  }
  class CWhole;
  // The look-up for a loop that has at least 15 bits at hand (held apart from the table, so that its
  // fields stay in registers while the loop writes bytes).
  CWhole Whole() const;

 private:
  enum Kind : BYTE { kInvalid, kSymbol, kSubTable };
  struct Entry {
    BYTE bits = 0;  // symbol: the code length; sub-table: its index bits
    Kind kind = kInvalid;
    WORD value = 0;  // symbol, or the sub-table's first entry
  };

  static Result Lookup(const Entry& entry, int available, int needed, int& symbol, int& used) {
    if (entry.kind == kInvalid) return available >= needed ? kNoCode : kNeedBits;
    if (entry.bits > available) return kNeedBits;
    symbol = entry.value;
    used = entry.bits;
    return kDecoded;
  }

  std::vector<Entry> m_entries;
  int m_rootBits = 1;
};

class CHuffmanTable::CWhole {
 public:
  CWhole(const Entry* entries, int rootBits) : m_entries(entries), m_rootBits(rootBits) {}
  // The symbol and its code length; FALSE when the bits are no code.
  BOOL Decode(uint64_t bits, int& symbol, int& used) const {
    const Entry* entry = &m_entries[bits & ((1u << m_rootBits) - 1)];
    if (entry->kind == kSubTable) entry = &m_entries[entry->value + ((bits >> m_rootBits) & ((1u << entry->bits) - 1))];
    symbol = entry->value;
    used = entry->bits;
    return entry->kind == kSymbol ? TRUE : FALSE;
  }

 private:
  const Entry* m_entries;
  int m_rootBits;
};

inline CHuffmanTable::CWhole CHuffmanTable::Whole() const { return CWhole(m_entries.data(), m_rootBits); }

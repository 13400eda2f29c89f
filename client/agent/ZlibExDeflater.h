// The compressing half of CZlibEx: one endless stream of fixed-Huffman blocks, one flushed chunk per
// call. The 32 KiB history and its hash chains span chunks; the 0 to 7 bits that do not fill a byte
// stay here and start the next chunk's output.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Win32Types.h"

class CZlibExDeflater {
 public:
  CZlibExDeflater();

  // Appends the chunk's whole bytes to out (which is emptied first).
  void Deflate(const BYTE* input, DWORD length, std::vector<BYTE>& out);
  // The bits held back for the next chunk (0 to 7).
  int GetHeldBits() const { return m_bitCount; }

 private:
  struct Match {
    DWORD length = 0;
    DWORD distance = 0;
  };

  // The per-byte steps are inline (defined and used in ZlibExDeflater.cpp only), so that a
  // position-independent build still inlines them into the matcher.

  // The history's last 32 KiB, then the chunk, then a few bytes of padding, in one run of bytes.
  void AppendToLinear(const BYTE* input, DWORD length);
  void InsertKeptAside(const BYTE* input, DWORD length);
  // Inserts the position whose three bytes start at `bytes` (4 of them readable).
  inline void Insert(const BYTE* bytes);
  // Puts the next position in front of the chain of its hash.
  inline void Link(int hash);
  // Moves every position down by the window once the next one would not fit in 16 bits.
  void Slide();
  // Moves over count positions from at: each goes into the history, or aside when it lacks two successors.
  inline void Advance(const BYTE* input, DWORD length, DWORD at, DWORD count);
  // The bytes two positions have in common, up to `limit`.
  inline DWORD CommonLength(const BYTE* a, const BYTE* b, DWORD limit) const;
  // True when no position of the window starts with the `need` bytes (5 or more) from here, which
  // `before` bytes of the stream precede; false also when showing it would take long.
  bool NoneAsLong(const BYTE* here, DWORD need, size_t before) const;
  inline Match FindMatch(const BYTE* input, DWORD length, DWORD at, DWORD atLeast) const;
  void RunMatcher(const BYTE* input, DWORD length);

  // Adds count bits (at most 32) above those held; whole 32-bit groups go to the output (4 bytes from
  // the cursor are written each time).
  inline void PutBits(uint64_t value, int count);
  void FlushWholeBytes();
  inline void EmitLiteral(BYTE value);
  inline void EmitMatch(DWORD length, DWORD distance);

  std::vector<BYTE> m_linear;
  size_t m_chunkStart = 0;  // where the current chunk begins in m_linear
  // Stream positions in 16 bits, 32769 to 65536 when searched from (so that 0, which is none, is always
  // more than the window back): per ring slot the next older position of its chain, and the newest
  // position of each chain. A position more than 32768 back has left the history. Small tables stay
  // in the cache, and the slide is one pass the compiler vectorises.
  std::vector<WORD> m_older;
  std::vector<WORD> m_heads;
  DWORD m_position;  // the next position to insert
  BYTE m_kept[2] = {0, 0};
  int m_keptCount = 0;

  BYTE* m_cursor = nullptr;  // the next output byte, in a buffer sized for the chunk
  uint64_t m_bits = 0;
  int m_bitCount = 0;
  BOOL m_first = TRUE;
};

// The compressing half of CZlibEx: one endless stream of fixed-Huffman blocks, one flushed chunk per
// call. The 32 KiB history and its hash chains span chunks; the 0 to 7 bits that do not fill a byte
// stay here and start the next chunk's output.
#pragma once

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

  void InsertKeptAside(const BYTE* input, DWORD length);
  void Insert(BYTE b0, BYTE b1, BYTE b2);
  void Advance(const BYTE* input, DWORD length, DWORD at);
  // The byte `distance` positions before input[at + offset] (history, or the input itself).
  BYTE ByteBefore(const BYTE* input, DWORD at, DWORD offset, DWORD distance) const;
  Match FindMatch(const BYTE* input, DWORD length, DWORD at) const;
  void RunMatcher(const BYTE* input, DWORD length);

  void PutBits(DWORD value, int count);
  void EmitLiteral(BYTE value);
  void EmitMatch(DWORD length, DWORD distance);
  void EmitLengthPiece(DWORD length);

  std::vector<BYTE> m_window;
  std::vector<SHORT> m_older, m_newer, m_hash;
  std::vector<SHORT> m_heads;
  int m_insert = 0;
  BYTE m_kept[2] = {0, 0};
  int m_keptCount = 0;

  std::vector<BYTE>* m_out = nullptr;
  DWORD m_bits = 0;
  int m_bitCount = 0;
  BOOL m_first = TRUE;
};

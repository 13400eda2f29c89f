// CZlibEx: the product's own DEFLATE codec for raw print jobs. One endless stream per job: the zlib
// header bytes 78 9C once, then fixed-Huffman blocks whose BFINAL is always 0; every chunk ends with an
// end of block, an empty fixed block and the next block's header, so whatever a chunk carries decodes
// from the bytes sent so far. No final block, no Adler-32 trailer. Used by one thread at a time.
#pragma once

#include <memory>
#include <vector>

#include "client/agent/ZlibExDeflater.h"
#include "client/agent/ZlibExInflater.h"
#include "platform/Win32Types.h"

class CZlibEx {
 public:
  CZlibEx();
  ~CZlibEx();
  CZlibEx(const CZlibEx&) = delete;
  CZlibEx& operator=(const CZlibEx&) = delete;

  // A new compressor: empty history, the header due with the first chunk.
  void DeflateInit();
  // One chunk's whole bytes into out (emptied first). Always TRUE; DeflateInit comes first.
  BOOL Deflate(const BYTE* input, DWORD length, std::vector<BYTE>& out);
  // The compressor's bits kept for its next chunk (0 to 7).
  int GetDeflateHeldBits() const;

  // The inflater back to the stream's header; the history ring is kept.
  void InflateInit();
  // What the input decodes into out (emptied first); FALSE on a decoding failure, out then holding the
  // bytes decoded before it.
  BOOL Inflate(const BYTE* input, DWORD length, std::vector<BYTE>& out);

 private:
  std::unique_ptr<CZlibExDeflater> m_deflater;
  CZlibExInflater m_inflater;
};

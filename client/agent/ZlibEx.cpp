/*
 * Puts a compressor, replaced for each new stream, and an inflater, held as long as the object,
 * behind one class; the two directions share no state.
 */
#include "client/agent/ZlibEx.h"

CZlibEx::CZlibEx() = default;
CZlibEx::~CZlibEx() = default;

void CZlibEx::DeflateInit() { m_deflater = std::make_unique<CZlibExDeflater>(); }

BOOL CZlibEx::Deflate(const BYTE* input, DWORD length, std::vector<BYTE>& out) {
  // A first chunk without DeflateInit starts a stream by itself.
  if (!m_deflater) DeflateInit();
  m_deflater->Deflate(input, length, out);
  return TRUE;
}

int CZlibEx::GetDeflateHeldBits() const { return m_deflater ? m_deflater->GetHeldBits() : 0; }

void CZlibEx::InflateInit() { m_inflater.Init(); }

BOOL CZlibEx::Inflate(const BYTE* input, DWORD length, std::vector<BYTE>& out) {
  return m_inflater.Inflate(input, length, out);
}

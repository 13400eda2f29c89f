// CMD4Context: an MD4 digest (RFC 1320) fed in pieces. Written here rather than taken from libcrypto,
// whose MD4 sits in a provider that not every installation loads.
#pragma once

#include <cstddef>

#include "platform/Win32Types.h"

class CMD4Context {
 public:
  CMD4Context() { Init(); }
  virtual ~CMD4Context() = default;

  void Init();
  void Update(const void* data, size_t length);
  // Writes the digest and starts a new one; TRUE.
  BOOL Final(BYTE digest[16]);

 private:
  void Transform(const BYTE block[64]);

  DWORD m_state[4];
  ULONGLONG m_bits;
  BYTE m_buffer[64];
};

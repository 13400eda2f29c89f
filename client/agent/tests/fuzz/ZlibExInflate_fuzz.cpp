// The inflater on any bytes, fed in two pieces: it must never read or write out of bounds.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "client/agent/ZlibEx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CZlibEx codec;
  codec.InflateInit();
  std::vector<BYTE> out;
  size_t half = size / 2;
  codec.Inflate(data, static_cast<DWORD>(half), out);
  codec.Inflate(data + half, static_cast<DWORD>(size - half), out);
  return 0;
}

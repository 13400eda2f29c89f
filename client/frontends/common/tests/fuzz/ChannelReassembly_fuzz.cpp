// Chunk reassembly of the channel front ends: the input is a run of chunks, each a 4-byte header (flags,
// the announced total as 12 bits, the chunk length in 16-byte steps) and its bytes. Every unit handed
// over must fit the buffer, and a V3 frame must be exactly as long as its header says.
#include <cstdint>
#include <cstring>

#include "client/frontends/common/ChannelReassembly.h"

namespace {

void Check(void*, const BYTE* data, WORD length) {
  if (length == 0 || length > CHANNEL_MESSAGE_MAX) __builtin_trap();
  if (data[0] == 0x03 && (length < 8 || length != 8 + (data[6] << 8 | data[7]))) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CLogger* logger = nullptr;
  CChannelReassembly reassembly(logger, &Check, nullptr);
  size_t at = 0;
  while (at + 4 <= size) {
    UINT32 flags = data[at];
    UINT32 total = static_cast<UINT32>(data[at + 1]) << 4 | data[at + 2];
    size_t length = data[at + 3] * 16u;
    at += 4;
    if (length > size - at) length = size - at;
    if (flags == 0xFF) {
      reassembly.Reset();
      continue;
    }
    reassembly.Add(data + at, static_cast<UINT32>(length), total, flags);
    at += length;
  }
  return 0;
}

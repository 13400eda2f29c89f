// Chunk reassembly of the channel front ends: the input is a run of chunks, each a 4-byte header (flags,
// the announced total as 16 bits, the chunk length) and its bytes. A whole message must be exactly
// what its chunks carried, in the buffer's bounds.
#include <cstdint>
#include <cstring>
#include <string>

#include "client/frontends/common/ChannelReassembly.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CLogger* logger = nullptr;
  CChannelReassembly reassembly(logger);
  std::string expected;
  size_t at = 0;
  while (at + 4 <= size) {
    UINT32 flags = data[at];
    UINT32 total = static_cast<UINT32>(data[at + 1]) << 4 | data[at + 2];
    size_t length = data[at + 3] * 16u;
    at += 4;
    if (length > size - at) length = size - at;
    if (flags & CHANNEL_FLAG_FIRST) expected.clear();
    expected.append(reinterpret_cast<const char*>(data + at), length);
    CChannelReassembly::EResult result =
        reassembly.Add(data + at, static_cast<UINT32>(length), total, flags);
    at += length;
    if (result == CChannelReassembly::kComplete) {
      if (reassembly.TotalLength() != expected.size() || reassembly.TotalLength() > CHANNEL_MESSAGE_MAX ||
          std::memcmp(reassembly.Message(), expected.data(), expected.size()) != 0) {
        __builtin_trap();
      }
    }
    if (result != CChannelReassembly::kMore) expected.clear();
  }
  return 0;
}

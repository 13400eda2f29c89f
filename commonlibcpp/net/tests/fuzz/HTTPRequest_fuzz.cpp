// Feeds arbitrary bytes to the HTTP request parser as the receive loop does: the header block's
// faults and framing, then the request line, header lines, URL decoding and the query split.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "commonlibcpp/net/HTTPRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CHTTPRequest request;
  request.AllocateBuffer(8192);
  size_t taken = size < request.FreeSize() - 1 ? size : request.FreeSize() - 1;
  std::memcpy(request.FreeSpace(), data, taken);
  request.m_received = static_cast<unsigned>(taken);
  request.FreeSpace()[0] = 0;
  int terminator = request.FindTerminator("\r\n\r\n");
  unsigned length = 0;
  BOOL present = FALSE;
  unsigned headerEnd = terminator >= 0 ? static_cast<unsigned>(terminator) : request.m_received;
  if (request.FindHeaderFault(0, headerEnd) != headerEnd) return 0;
  if (terminator >= 0 && request.ReadFraming(headerEnd, "\r\n", length, present) != 0) return 0;
  request.Parse("\r\n\r\n", "\r\n");
  CArray<CHTTPRequestParam> params;
  request.GetQueryParams(params);
  return 0;
}

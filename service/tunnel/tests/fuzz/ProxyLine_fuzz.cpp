// Feeds arbitrary bytes to the PROXY line reader and checks what it reports of an accepted line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "service/tunnel/ProxyLine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CProxyLine line;
  size_t used = 0;
  CString error;
  const char* text = reinterpret_cast<const char*>(data);
  if (!line.Parse(text, size, used, error)) return 0;
  if (used < 8 || used > CProxyLine::MaxLength || used > size) abort();
  if (text[used - 2] != '\r' || text[used - 1] != '\n') abort();
  if (!line.IsUnknown() && (line.GetSourceAddress().IsEmpty() || line.GetDestinationAddress().IsEmpty())) abort();
  return 0;
}

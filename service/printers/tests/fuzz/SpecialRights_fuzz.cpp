// Arbitrary subnet items of the special rights: an item that parses has an address and a mask part (before
// the first '/' and up to the next one; anything after a second '/' is not read) of digits and dots only.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "productcommon/common/TrovanelCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The parser reads a C text: what follows a NUL is not part of the item.
  std::string item(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
  DWORD subnet = 0, mask = 0;
  if (!CTrovanelCommon::ParseSubnet(item.c_str(), subnet, mask)) return 0;
  size_t slash = item.find('/');
  std::string read = item.substr(0, slash == std::string::npos ? slash : item.find('/', slash + 1));
  if (read.find_first_not_of("0123456789./") != std::string::npos) std::abort();
  CTrovanelCommon::IsInSubnet(0x7F000001, subnet, mask);
  return 0;
}

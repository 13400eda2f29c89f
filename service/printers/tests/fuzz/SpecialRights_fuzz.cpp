// Arbitrary subnet items of the special rights: an item that parses holds digits, dots and '/' only.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "productcommon/common/TrovanelCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string item(reinterpret_cast<const char*>(data), size);
  DWORD subnet = 0, mask = 0;
  if (!CTrovanelCommon::ParseSubnet(item.c_str(), subnet, mask)) return 0;
  if (item.find_first_not_of("0123456789./") != std::string::npos) std::abort();
  CTrovanelCommon::IsInSubnet(0x7F000001, subnet, mask);
  return 0;
}

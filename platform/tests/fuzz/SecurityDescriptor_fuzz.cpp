// Self-relative descriptors as the spooler reads them from its store: validated against their
// length, then read the way an access check reads them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Security.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<BYTE> bytes(data, data + size);
  PSECURITY_DESCRIPTOR sd = bytes.empty() ? nullptr : bytes.data();
  if (!IsValidRelativeSecurityDescriptor(sd, static_cast<DWORD>(bytes.size()))) return 0;
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  PSID owner = nullptr;
  GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted);
  GetSecurityDescriptorOwner(sd, &owner, &defaulted);
  if (owner) SidToString(owner);
  if (present) GetGrantedRights(dacl, {SidFromText("S-1-1-0")}, nullptr);
  if (GetSecurityDescriptorLength(sd) > bytes.size()) __builtin_trap();
  return 0;
}

// DNs as a server may send them: split, take the first name, and check that escaping a value and
// reading it back gives the value again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "commonlibcpp/ads/ADsHelpers.h"
#include "commonlibcpp/ads/LdapText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CString text(std::string(reinterpret_cast<const char*>(data), size));
  CStringArray rdns = SplitDN(text);
  for (const CString& rdn : rdns) UnescapeDNValue(rdn);
  CString parent, name;
  int kind = 0;
  ParseLDAPPath(text, parent, name, kind);
  if (UnescapeDNValue(EscapeDNValue(text)) != text) std::abort();
  CStringArray one = SplitDN("CN=" + EscapeDNValue(text) + ",DC=x");
  if (one.GetSize() != 2) std::abort();
  EscapeFilterValue(text);
  return 0;
}

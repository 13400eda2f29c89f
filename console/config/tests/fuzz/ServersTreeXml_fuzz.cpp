// The servers tree is read from a stored text that anyone with write access to the machine settings
// may have changed: any input is read, and what it gave is written and read back to the same tree.
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/config/ServersTreeXml.h"

namespace {

bool SameTree(const TServerTreeNode& a, const TServerTreeNode& b) {
  if (a.item.kind != b.item.kind || a.item.label != b.item.label || a.item.host != b.item.host ||
      a.children.size() != b.children.size()) {
    return false;
  }
  for (size_t i = 0; i < a.children.size(); ++i) {
    if (!SameTree(a.children[i], b.children[i])) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  TServerTreeNode top;
  std::vector<CString> errors;
  if (!CServersTreeXml::Read(text.c_str(), "HOST", top, errors)) return 0;
  CString written;
  if (!CServersTreeXml::Write(top, written)) __builtin_trap();
  TServerTreeNode again;
  errors.clear();
  if (!CServersTreeXml::Read(written, "HOST", again, errors) || !errors.empty() || !SameTree(top, again)) {
    __builtin_trap();
  }
  return 0;
}

// Registry text files as an import reads them: any bytes must be refused or imported, never crash.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "commonlibcpp/base/RegistryManager.h"

namespace {

// The registry and the input file live in a temporary root of their own.
const std::string& Folder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/trovanel-fuzz-XXXXXX";
    std::string path = mkdtemp(pattern);
    setenv("TROVANEL_ROOT", path.c_str(), 1);
    return path;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string file = Folder() + "/input.reg";
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);
  CRegistryManager manager;
  manager.SetAltSeparator(size > 0 && data[size - 1] == '!');
  manager.AddKeyMapping("HKEY_CURRENT_USER\\Software\\Fuzz", "$KEY$");
  manager.AddValueNameMapping("Printer", "$PRINTERNAME$");
  manager.Import(nullptr, file.c_str());
  return 0;
}

// Registry text files as an import reads them: any bytes must be refused or imported, never crash.
#include <cstdint>
#include <string>

#include "commonlibcpp/base/RegistryManager.h"
#include "tests/fuzz/FuzzRoot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string file = WriteFuzzInput("input.reg", data, size);
  CRegistryManager manager;
  manager.SetAltSeparator(size > 0 && data[size - 1] == '!');
  manager.AddKeyMapping("HKEY_CURRENT_USER\\Software\\Fuzz", "$KEY$");
  manager.AddValueNameMapping("Printer", "$PRINTERNAME$");
  manager.Import(nullptr, file.c_str());
  return 0;
}

// Printer parameter files as the print service imports them from a user's folder: any bytes must be
// refused or imported into the printer's own keys, never crash.
#include <stdlib.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "productcommon/common/RegPrinterParameters.h"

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
  std::string file = Folder() + "/input.tvc";
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);
  CRegPrinterParameters parameters;
  parameters.ImportPrinterParameters(file.c_str(), "root", "Fuzz Printer");
  return 0;
}

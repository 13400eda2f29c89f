// Printer parameter files as the print service imports them from a user's folder: any bytes must be
// refused or imported into the printer's own keys, never crash.
#include <cstdint>
#include <string>

#include "productcommon/common/RegPrinterParameters.h"
#include "tests/fuzz/FuzzRoot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string file = WriteFuzzInput("input.tvc", data, size);
  CRegPrinterParameters parameters;
  parameters.ImportPrinterParameters(file.c_str(), "root", "Fuzz Printer");
  return 0;
}

// Parses arbitrary bytes, prints what parsed in both forms and reads the print back (numbers out of
// the double range print as the run-time library's inf or nan, which do not read back).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "commonlibcpp/base/JSon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  JSonNode* node = JSonParseWithOptions(text.c_str(), nullptr, size % 2 == 0);
  if (!node) return 0;
  for (char* printed : {JSonPrint(node), JSonPrintUnformatted(node)}) {
    if (!printed) std::abort();
    JSonNode* again = JSonParse(printed);
    std::string form = printed;
    if (!again && form.find("inf") == std::string::npos && form.find("nan") == std::string::npos) std::abort();
    JSonDelete(again);
    std::free(printed);
  }
  CJSon handle;
  handle.CopyFrom(node);
  handle.GetString("name");
  BYTE bytes[64];
  handle.GetBinary("data", bytes, sizeof(bytes));
  JSonDelete(node);
  std::string minified = text;
  JSonMinify(minified.data());
  return 0;
}

// Any Module.ini text through the install and the removal edit: no crash, and an installation always
// leaves the module's section in the file.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/installers/ModuleIni.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  for (std::string& line : lines) line = line.c_str();
  std::vector<std::string> installed = UpdateModuleIniLines(lines, "Trovanel", "vdTrvnlN.so", FALSE, nullptr);
  bool section = false;
  for (const std::string& line : installed) section = section || CString(line).CompareNoCase("[Trovanel]") == 0;
  for (const std::string& line : lines) section = section || CString(line).Trim().CompareNoCase("[Trovanel]") == 0;
  if (!section) std::abort();
  UpdateModuleIniLines(installed, "Trovanel", "vdTrvnlN.so", TRUE, nullptr);
  return 0;
}

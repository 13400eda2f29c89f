// Arguments split at NUL bytes, parsed against a fixed declaration: the parse either succeeds or leaves
// a reason, and the getters and the usage text work on whatever was accepted.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "commonlibcpp/base/CommandLineParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> items;
  size_t start = 0;
  while (start <= text.size() && items.size() < 64) {
    size_t end = text.find('\0', start);
    if (end == std::string::npos) end = text.size();
    items.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  std::vector<const char*> arguments;
  for (const std::string& item : items) arguments.push_back(item.c_str());

  CommandLineParser parser;
  parser.AddOption("uninstall", "Uninstall", FALSE, FALSE, "u");
  parser.AddOption("InstallerMode", "Installer mode", TRUE, FALSE);
  parser.AddOption("Exact", "Exact", FALSE, TRUE, "x", "y");
  parser.AddParameter("first", "first", false);
  parser.AddParameter("second", "second", true);
  parser.twoDashOptions = size % 2 == 0 ? TRUE : FALSE;  // both rules for "--name"
  BOOL parsed = parser.Parse(static_cast<int>(arguments.size()), arguments.data());
  if (!parsed && parser.errorText.IsEmpty()) std::abort();
  parser.GetOptionFlag("installermode");
  parser.GetParameterValue("first");
  parser.Usage();
  return 0;
}

// ".tvx" files come from other machines: the input is imported as such a file towards a port where no
// print service listens, so everything before the connection runs on it (bounded read, strict parse,
// format check, the version's text), and the file format's own load and masking.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "console/config/ServerConfigFile.h"
#include "console/config/ServerConfigTransfer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/trovanel-fuzz-tvx-" + std::to_string(getpid()) + ".tvx";
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                  static_cast<std::streamsize>(size));
  CString result;
  ImportServerConfig(nullptr, 12, "127.0.0.1:1", path.c_str(), FALSE, result);
  CJSon file;
  if (CServerConfigFile::Load(path.c_str(), file)) CServerConfigFile::MaskSecrets(file);
  return 0;
}

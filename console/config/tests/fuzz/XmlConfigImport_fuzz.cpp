// XML configuration files come from other machines: the input is imported into a machine of its own
// (a temporary TROVANEL_ROOT with a driver), settings, ports, printers and rights included.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "console/config/ServerConfigXml.h"
#include "platform/Spooler.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static std::string root = "/tmp/trovanel-fuzz-xml-" + std::to_string(getpid());
  mkdir(root.c_str(), 0700);
  setenv("TROVANEL_ROOT", root.c_str(), 1);
  setenv("CUPS_SERVER", "127.0.0.1:1", 1);
  DRIVER_INFO_2 driver{3, const_cast<LPTSTR>("Raw Driver"), nullptr, const_cast<LPTSTR>("raw.so"), nullptr, nullptr};
  AddPrinterDriver(nullptr, 2, reinterpret_cast<LPBYTE>(&driver));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = std::string(getenv("TROVANEL_ROOT")) + "/import.xml";
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                  static_cast<std::streamsize>(size));
  CString reason;
  ImportServerConfigXml(nullptr, path.c_str(), &reason);
  return 0;
}

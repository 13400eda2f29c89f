// INI files come from driver folders and other programs: the input is written as a file and read by
// every reader of CIniFile, then one value is written into it and read back.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "console/config/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/trovanel-fuzz-ini-" + std::to_string(getpid()) + ".ini";
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                  static_cast<std::streamsize>(size));
  CIniFile ini;
  ini.FilePath = path.c_str();
  ini.Section = "PrinterDriver";
  CString text;
  int number = 0;
  BYTE bytes[16];
  char buffer[64], key[32], value[32];
  ini.GetValue("Model", text);
  ini.GetValue("Count", number);
  ini.GetValue("Binary", bytes, sizeof(bytes));
  ini.GetString("Model", buffer, sizeof(buffer));
  for (int i = 0, count = ini.GetKeyCount(); i < count && i < 8; ++i) ini.GetKeyValueAt(i, key, sizeof(key), value, sizeof(value));
  for (int i = 0, count = CIniFile::GetSectionCount(ini.FilePath); i < count && i < 8; ++i) {
    char name[250];
    CIniFile::GetSectionNameAt(ini.FilePath, i, name);
  }
  if (ini.SetValue("Model", "fuzz") && (!ini.GetValue("Model", text) || text != "fuzz")) __builtin_trap();
  return 0;
}

// The temporary root of a fuzz program: the registry store and the input files live there, never in the
// machine's own folders.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <fstream>
#include <string>

inline const std::string& FuzzRootFolder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/trovanel-fuzz-XXXXXX";
    std::string path = mkdtemp(pattern);
    setenv("TROVANEL_ROOT", path.c_str(), 1);
    return path;
  }();
  return folder;
}

// Writes one input into the root under the given name and gives its path.
inline std::string WriteFuzzInput(const char* name, const uint8_t* data, size_t size) {
  std::string file = FuzzRootFolder() + "/" + name;
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);
  return file;
}

// Feeds arbitrary archives to the ZIP unpacking of uploads: whatever it accepts lies inside the
// extraction folder, and the folder is emptied again for the next input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "service/mobile/ZipUnpacker.h"
#include "tests/fuzz/FuzzRoot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string archive = WriteFuzzInput("upload.zip", data, size);
  std::string folder = FuzzRootFolder() + "/out";
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  std::filesystem::create_directories(folder);
  CZipUnpacker zip(1 << 20);
  CString error, item;
  CListFiles files;
  if (zip.Open(archive.c_str(), error) && zip.ExtractAll(folder.c_str(), files, item, error)) {
    for (const CString& file : files) {
      if (file.Left(static_cast<int>(folder.size()) + 1) != CString((folder + "/").c_str())) abort();
    }
  }
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ignored)) {
    std::filesystem::path relative = std::filesystem::relative(entry.path(), folder, ignored);
    if (relative.empty() || *relative.begin() == "..") abort();
  }
  return 0;
}

// Feeds arbitrary bytes to the form decoder: the first line is the Content-Type, the rest the entity.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "commonlibcpp/net/HTTPFormDecoder.h"
#include "platform/FileSystem.h"

// Input without a newline is skipped. For "a/b\nxyz" the content type is "a/b" and the entity
// "xyz"; a '\r' before the newline stays in the content type.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Made once, on the first input, and shared by the later ones.
  static const std::string folder = [] {
    char pattern[] = "/tmp/trovanel-fuzz-XXXXXX";
    return std::string(mkdtemp(pattern));
  }();
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t lineEnd = input.find('\n');
  if (lineEnd == std::string_view::npos) return 0;
  CString contentType(input.substr(0, lineEnd));
  std::string_view entity = input.substr(lineEnd + 1);
  CHTTPFormDecoder decoder("\r\n\r\n", "\r\n", folder.c_str(), "fz");
  CHTTPFormDatas fields;
  CHTTPFormFiles files;
  unsigned status = 0;
  CString error;
  decoder.Decode(contentType, static_cast<unsigned>(entity.size()), entity, fields, files, status, error);
  // Files are removed whatever Decode answered, so that a long run does not fill the folder.
  for (INT_PTR i = 0; i < files.GetSize(); ++i) DeleteFile(files[i].m_tempFilePath);
  return 0;
}

// Any bytes as the text file: the writer succeeds and the file ends with its trailer.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "service/jobs/TextToPDF.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Made once per process; later runs overwrite the same two files.
  static const std::string folder = [] {
    char pattern[] = "/tmp/trovanel-fuzz-pdf-XXXXXX";
    return std::string(mkdtemp(pattern));
  }();
  std::string text = folder + "/in.txt", pdf = folder + "/out.pdf";
  // The temporary stream is closed here, so Convert reads the complete input, which may be empty.
  std::ofstream(text, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  CTextToPDF writer(842, 1190, 10, 10);
  if (!writer.Convert(text.c_str(), pdf.c_str())) std::abort();
  std::ifstream file(pdf, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The size test comes first because bytes.size() - 5 would wrap round for a shorter file.
  if (bytes.size() < 5 || bytes.compare(bytes.size() - 5, 5, "%%EOF") != 0) std::abort();
  return 0;
}

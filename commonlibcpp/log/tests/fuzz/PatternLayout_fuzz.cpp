// Conversion patterns, date patterns and file names come from configuration files: formats an event
// with the input as conversion pattern, as date pattern and as file name to expand.
#include <cstddef>
#include <cstdint>
#include <string>

#include "commonlibcpp/log/DateFormat.h"
#include "commonlibcpp/log/FilePath.h"
#include "commonlibcpp/log/PatternLayout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  CLoggingEvent event;
  event.m_category = "net.brevok.common.registry";
  CPatternLayout layout;
  layout.SetParam("ConversionPattern", text.c_str());
  CString out;
  layout.Format(event, out);
  SYSTEMTIME time{};
  time.wYear = 2024;
  time.wMonth = static_cast<WORD>(size % 14);
  AppendDate(out, text.c_str(), time);
  ExpandFileName(text.c_str());
  CString folder, base, extension;
  SplitPath(text.c_str(), folder, base, extension);
  return 0;
}

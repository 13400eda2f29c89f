// Formats an event by an arbitrary conversion pattern: the first line of the input is the pattern,
// the rest the message and category.
#include <cstddef>
#include <cstdint>
#include <string>

#include "commonlibcpp/log/PatternLayout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t cut = input.find('\n');
  std::string pattern = input.substr(0, cut);
  std::string rest = cut == std::string::npos ? std::string() : input.substr(cut + 1);
  CPatternLayout layout;
  layout.SetParam("ConversionPattern", pattern.c_str());
  CLoggingEvent event;
  event.m_message = rest.c_str();
  event.m_category = rest.c_str();
  event.m_priority = size > 0 ? static_cast<int>(data[size - 1]) * 100 : PRIORITY_INFO;
  CString text;
  layout.Format(event, text);
  return 0;
}

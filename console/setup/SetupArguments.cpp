#include "console/setup/SetupArguments.h"

namespace {

BOOL CarriesSecret(const CString& option) {
  return (option.Left(1) == "-" || option.Left(1) == "/") && option.Mid(1).CompareNoCase("dbPassword") == 0;
}

}  // namespace

CString MaskedArgument(const std::vector<CString>& arguments, size_t index) {
  if (index > 1 && index < arguments.size() && CarriesSecret(arguments[index - 1])) return "******";
  return index < arguments.size() ? arguments[index] : CString();
}

CString MaskedCommandLine(const std::vector<CString>& arguments) {
  CString line;
  for (size_t i = 1; i < arguments.size(); ++i) line += (i > 1 ? " " : "") + MaskedArgument(arguments, i);
  return line;
}

/*
 * Converts between the setting text and the list of mappings. Parse splits twice, into entries and
 * then into fields, while Build relies on the list's own GetText.
 */
#include "console/ui/DriverMappingsText.h"

#include <vector>

namespace {

constexpr char kEntrySeparator = '^';
constexpr char kFieldSeparator = '!';

// The pieces between the separators, empty ones too.
std::vector<CString> Split(const CString& text, char separator) {
  std::vector<CString> pieces;
  const std::string& whole = text.str();
  size_t start = 0;
  for (;;) {
    size_t end = whole.find(separator, start);
    // A closing separator leaves an empty last piece: "a!b^" splits at '^' into "a!b" and "".
    pieces.emplace_back(whole.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return pieces;
    start = end + 1;
  }
}

}  // namespace

void CDriverMappingsText::Parse(const CString& text, CTrovanelCommon::CDriverMappings& mappings) {
  mappings.RemoveAll();
  for (const CString& piece : Split(text, kEntrySeparator)) {
    std::vector<CString> fields = Split(piece, kFieldSeparator);
    CTrovanelCommon::CDriverMapping mapping;
    // Split returns at least one piece, even for an empty text, so the first field exists.
    mapping.Source = fields[0];
    // Later fields are dropped: "a!b!c" gives "a" and "b".
    if (fields.size() > 1) mapping.Substitute = fields[1];
    mappings.Add(mapping);
  }
}

CString CDriverMappingsText::Build(const CTrovanelCommon::CDriverMappings& mappings) { return mappings.GetText(); }

BOOL CDriverMappingsText::IsValidName(const CString& name) {
  return name.Find(kEntrySeparator) < 0 && name.Find(kFieldSeparator) < 0;
}

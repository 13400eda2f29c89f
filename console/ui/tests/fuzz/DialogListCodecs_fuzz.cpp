// The list texts of the printer dialogs come from the print service: the driver mappings text
// ('^' between entries, '!' inside) and the special-rights entries (stored joined by '!'). Every text
// parses, builds back to a text that parses to the same mappings, and the entries the rights dialog
// accepts survive the stored form unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/ui/DriverMappingsText.h"
#include "console/ui/RightsEntries.h"

namespace {

void CheckMappings(const CString& text) {
  CTrovanelCommon::CDriverMappings first, second;
  CDriverMappingsText::Parse(text, first);
  CDriverMappingsText::Parse(CDriverMappingsText::Build(first), second);
  if (first.GetSize() != second.GetSize()) std::abort();
  for (INT_PTR i = 0; i < first.GetSize(); ++i) {
    if (first[i].Source != second[i].Source || first[i].Substitute != second[i].Substitute) std::abort();
    if (!CDriverMappingsText::IsValidName(first[i].Source) || !CDriverMappingsText::IsValidName(first[i].Substitute)) {
      std::abort();
    }
  }
}

// Lines are entries; the accepted ones are joined as the service stores them and split again.
void CheckRights(const std::string& text) {
  CListCells rows;
  rows.InsertColumn(0, "");
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    CString entry(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (CRightsEntries::IsValidEntry(entry)) CRightsEntries::AddEntryUnique(rows, entry);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  CStringArray entries;
  CRightsEntries::ReadIntoArray(rows, entries);
  std::string stored;
  for (INT_PTR i = 0; i < entries.GetSize(); ++i) stored += (i ? "!" : "") + entries[i].str();
  INT_PTR index = 0;
  size_t from = 0;
  while (!stored.empty() && from <= stored.size()) {
    size_t end = stored.find('!', from);
    std::string piece = stored.substr(from, end == std::string::npos ? std::string::npos : end - from);
    if (index >= entries.GetSize() || piece != entries[index].str()) std::abort();
    ++index;
    if (end == std::string::npos) break;
    from = end + 1;
  }
  if (index != entries.GetSize()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  CheckMappings(CString(text));
  CheckRights(text);
  return 0;
}

// The list texts of the ports dialogs come from the print service: the ports bandwidth table (';'
// between entries, '=' and '/' inside) and the unknown direct-print identifiers ('?' between entries,
// '!' inside). Every text parses; what the dialogs write back parses to the same rows and is written
// back the same way again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/ui/ComboBoxHalqordIdent.h"
#include "console/ui/ListCtrlPortsBandwidth.h"
#include "console/ui/PortBandwidthSettingsDlg.h"

namespace {

CString Rows(LPCTSTR text, int* count) {
  CListCells cells;
  CListCtrlPortsBandwidth::Columns().InsertInto(cells, 9);
  CListCtrlPortsBandwidth::FillCells(cells, text);
  if (count) *count = cells.GetItemCount();
  return CListCtrlPortsBandwidth::FormatCells(cells);
}

void CheckBandwidthTable(const CString& text) {
  int first = 0, second = 0;
  CString written = Rows(text, &first);
  if (Rows(written, &second) != written || first != second) std::abort();
}

// One entry typed in the bandwidth dialog (fields on lines): an accepted entry is one entry of the table.
void CheckTypedEntry(const std::string& text) {
  CStringArray fields;
  size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    size_t end = text.find('\n', start);
    fields.Add(CString(text.substr(start, end == std::string::npos ? std::string::npos : end - start)));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  DWORD bandwidth = 0;
  if (!CPortBandwidthSettingsDlg::CheckEntry(fields[0], fields[1], fields[2], fields[3], bandwidth).IsEmpty()) return;
  CPortBandwidth entry;
  entry.Name = fields[0];
  entry.AddressText = fields[1];
  entry.MaskText = fields[2];
  entry.Bandwidth = bandwidth;
  CListCells cells;
  CListCtrlPortsBandwidth::Columns().InsertInto(cells, 9);
  CListCtrlPortsBandwidth::AppendRow(cells, entry);
  int count = 0;
  Rows(CListCtrlPortsBandwidth::FormatCells(cells), &count);
  if (count > 1) std::abort();
}

void CheckIdentifiers(const CString& text) {
  CHalqordEntries first, second;
  first.Parse(text);
  second.Parse(first.Format());
  if (second.Format() != first.Format() || first.GetSize() != second.GetSize()) std::abort();
  CComboModel model = CComboBoxHalqordIdent::Entries(first);
  for (int i = 0; i < model.GetCount(); ++i) {
    model.Select(i);
    if (CComboBoxHalqordIdent::SelectedAddress(model, first) != first[i].Address) std::abort();
    if (first[i].Identifier.IsEmpty() || first[i].Address.IsEmpty()) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  CheckBandwidthTable(CString(text));
  CheckTypedEntry(text);
  CheckIdentifiers(CString(text));
  return 0;
}

/*
 * Turns the JSON array of ports into list rows and selects one by name. FillCells is static and
 * works on bare cells, so it needs no window; FillFromJson wraps it with the freeze, the refresh
 * and the scrolling.
 */
#include "console/ui/ListCtrlPorts.h"

#include "console/ui/ListSelection.h"
#include "productcommon/common/PortConfig.h"

#include <wx/wupdlock.h>

namespace {

const TListColumn kColumns[] = {
    {89, 115, wxLIST_FORMAT_LEFT},  {90, 105, wxLIST_FORMAT_LEFT}, {97, 105, wxLIST_FORMAT_LEFT},
    {107, 105, wxLIST_FORMAT_LEFT}, {117, 25, wxLIST_FORMAT_LEFT}, {94, 25, wxLIST_FORMAT_LEFT},
    {95, 25, wxLIST_FORMAT_LEFT},   {96, 200, wxLIST_FORMAT_LEFT},
};

CString Star(BOOL set) { return set ? "*" : ""; }

// The service writes the bandwidth as a 32-bit value that may be unsigned; shown as the signed one.
int Bandwidth(const CJSon& port) {
  // The step through long long keeps negative values defined, as a negative double must not be
  // converted straight to an unsigned type. Both 4294967295 and -1 come out as -1.
  return static_cast<int>(static_cast<DWORD>(static_cast<long long>(port.GetDouble("MaxBandwidth"))));
}

}  // namespace

const CListColumns& CListCtrlPorts::Columns() {
  static const CListColumns s_columns(kColumns, static_cast<int>(std::size(kColumns)));
  return s_columns;
}

void CListCtrlPorts::FillCells(CListCells& cells, const CJSon& ports, const CString& selectName) {
  cells.DeleteAllItems();
  for (int i = 0; i < ports.GetCount(); ++i) {
    CJSon port;
    port.ReferTo(ports, i);
    int row = cells.InsertItem(10000, port.GetString("name"));
    cells.SetCellText(row, 1, CPortConfig::GetPortTypeName(port.GetInt("PortType")));
    // Column 2 shows one of two fields, depending on how the port finds its host.
    cells.SetCellText(row, 2, port.GetString(port.GetBool("DynamicHosting") ? "DynamicIdentifier" : "RemoteHost"));
    cells.SetCellText(row, 3, port.GetString("RemotePrinter"));
    cells.SetCellText(row, 4, FormatString("%d", Bandwidth(port)));
    cells.SetCellText(row, 5, Star(port.GetBool("Archived")));
    cells.SetCellText(row, 6, Star(port.GetBool("Leased")));
    cells.SetCellText(row, 7, port.GetString("Description"));
  }
  // Runs after the loop, when all the rows it searches exist.
  SelectItemByText(cells, selectName);
}

void CListCtrlPorts::FillFromJson(const CJSon& ports, const CString& selectName) {
  wxWindowUpdateLocker lock(this);
  FillCells(Cells(), ports, selectName);
  Refresh();
  // Must follow Refresh, which tells the control its new row count; before that the row may not
  // exist there.
  if (Cells().GetFirstSelectedItem() >= 0) EnsureVisible(Cells().GetFirstSelectedItem());
}

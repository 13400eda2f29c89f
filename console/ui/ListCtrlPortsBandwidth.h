// The rows of the ports bandwidth table (setting TrovanelPortsBandwidthTable): one row an entry in
// table order, its label, subnet and mask as the table writes them and its bandwidth "%u". The rows
// carry no item data; the table is written back from them whole.
#pragma once

#include "console/config/PortsBandwidth.h"
#include "console/ui/ListColumns.h"
#include "console/ui/ListCtrlEx2.h"

class CListCtrlPortsBandwidth : public CListCtrlEx2 {
 public:
  using CListCtrlEx2::CListCtrlEx2;

  static const CListColumns& Columns();

  // Columns in the language and one row per readable entry of the text.
  void SetupAndFill(LPCTSTR text, WORD language);
  static void FillCells(CListCells& cells, LPCTSTR text);
  // The table text of the rows in list order (bandwidth read as a decimal number).
  CString FormatTable() { return FormatCells(Cells()); }
  static CString FormatCells(const CListCells& cells);

  static int AppendRow(CListCells& cells, const CPortBandwidth& entry);
  static CPortBandwidth GetRow(const CListCells& cells, int item);
  static void SetRow(CListCells& cells, int item, const CPortBandwidth& entry);
};

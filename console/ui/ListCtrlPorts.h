// The ports of the product's port monitor as the print service reports them ("ports" of the ports and
// printers configuration): one row a port, named by column 0 (no item data).
#pragma once

#include "commonlibcpp/base/JSon.h"
#include "console/ui/ListColumns.h"

class CListCtrlPorts : public CListCtrlEx {
 public:
  using CListCtrlEx::CListCtrlEx;

  static const CListColumns& Columns();

  void InitColumns(WORD language) { Columns().InsertInto(*this, language); }
  void Relocalize(WORD language) { Columns().Relocalize(*this, language); }
  // The rows replaced by the ports; the port of that name (exact) selected, focused and scrolled to.
  void FillFromJson(const CJSon& ports, const CString& selectName);
  static void FillCells(CListCells& cells, const CJSon& ports, const CString& selectName);
};

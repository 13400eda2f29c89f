// The printers as the print service reports them ("printers" of the ports and printers configuration,
// or a printers list): one row a printer, named by column 0 (no item data). Without the port column
// that column is still there, zero wide, so the others keep their numbers.
#pragma once

#include "commonlibcpp/base/JSon.h"
#include "console/ui/ListColumns.h"
#include "productcommon/common/PrinterConfig.h"

class CListCtrlPrinters : public CListCtrlEx {
 public:
  using CListCtrlEx::CListCtrlEx;

  static const CListColumns& Columns();

  void InitColumns(WORD language, BOOL withPortColumn);
  static void InitCells(CListCells& cells, WORD language, BOOL withPortColumn);
  void Relocalize(WORD language) { Columns().Relocalize(*this, language); }
  // The rows replaced by the printers; the printer of that name (exact) selected, focused and scrolled to.
  void FillFromJson(const CJSon& printers, const CString& selectName);
  static void FillCells(CListCells& cells, const CJSon& printers, const CString& selectName);
  // One row appended per record (name, comment, location, driver); nothing selected.
  void FillFromList(const CPrinterArray& printers);
  static void AppendCells(CListCells& cells, const CPrinterArray& printers);
};

// The driver mapping list: one row per mapping, the workstation driver in column 0 and the server
// driver in column 1, in insertion order (no item data). The rows live in the list's cells, so a page
// fills and reads them as it does its other controls.
#pragma once

#include "console/ui/ListCtrlEx.h"
#include "productcommon/common/TrovanelCommon.h"

class CListCtrlDriverMappings : public CListCtrlEx {
 public:
  using CListCtrlEx::CListCtrlEx;

  // The two columns titled in the language. The generic list has no column drag of its own, and
  // the data-moving drag of the sortable list would swap the two names: the columns stay in place.
  void InitColumns(WORD language);
  void FillFromArray(const CTrovanelCommon::CDriverMappings& mappings);
  void ReadIntoArray(CTrovanelCommon::CDriverMappings& mappings) const;
  void AddEntry(const CString& workstationDriver, const CString& serverDriver);
  // FALSE for a row that does not exist.
  BOOL GetEntry(int row, CString& workstationDriver, CString& serverDriver) const;
  BOOL SetEntry(int row, const CString& workstationDriver, const CString& serverDriver);
  void Relocalize(WORD language);

 private:
  void AppendRow(const CString& workstationDriver, const CString& serverDriver);
};

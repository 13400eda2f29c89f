// Command 38: the printers of this service that a user may use from a client. Two sources of rights,
// each printer's access list and the product's special-rights users lists, merged; then each candidate
// must pass its special-rights conditions (client subnet, directory unit, workstation). An item of those
// lists that does not parse grants nothing.
#pragma once

#include "platform/Array.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

class CUserPrintersList {
 public:
  // Always TRUE. result is the printers list text ("" when no printer qualifies); count is left as it
  // was when no candidate printer is found at all.
  static BOOL GetUserPrintersList(UINT connection, LPCTSTR userName, LPCTSTR domain, CString& result, UINT& count,
                                  BOOL printersOnly, LPCTSTR clientAddress, LPCTSTR workstation, DWORD flags);
  // Every item of first, then the items of second that result does not hold yet (with case).
  static void MergeStringArrays(const CStringArray& first, const CStringArray& second, CStringArray& result);
};

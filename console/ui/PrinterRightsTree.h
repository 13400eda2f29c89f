// The contents of the printer rights page's tree, built without a display from the spooler of the
// console's own machine: one top-level item a printer, in the reverse of the listing order (each is
// placed first), with its permission entries, its special-rights users and, under their group titles,
// its subnets, OUs and workstations. A printer that cannot be opened shows no permissions, one whose
// special rights cannot be read shows none, and a failed listing gives no item; none is reported.
#pragma once

#include "platform/String.h"
#include "platform/Win32Types.h"

#include <vector>

// The images of the items, in the order the tree's image list holds them.
enum { RIGHTS_IMAGE_PRINTER, RIGHTS_IMAGE_ACCOUNT, RIGHTS_IMAGE_SUBNET, RIGHTS_IMAGE_OU, RIGHTS_IMAGE_WORKSTATION };

struct TRightsItem {
  CString text;
  int image = RIGHTS_IMAGE_PRINTER;
  std::vector<TRightsItem> children;
};

class CPrinterRightsTree {
 public:
  // The local printers, all or only the product's (CPrinterConfig::EnumProductPrinterNames).
  static std::vector<TRightsItem> Build(BOOL allPrinters, WORD language);
  // The item of one printer (its children as the tree shows them).
  static TRightsItem PrinterItem(const CString& printerName, WORD language);
  // "account (rights)" of a permission line "account!SID!rights!mask" (the account may hold '!');
  // "" for a line with fewer fields.
  static CString PermissionText(const CString& line);
};

// The list of a printer's special-rights subnets in the rights dialog (control 1237).
#pragma once

#include "console/ui/ListCtrlRights.h"

#define IDC_RIGHTS_LIST_SUBNETS 1237

class CListCtrlSubnets : public CListCtrlRights {
 public:
  explicit CListCtrlSubnets(wxWindow* parent) : CListCtrlRights(parent, IDC_RIGHTS_LIST_SUBNETS, 162, 220) {}
};

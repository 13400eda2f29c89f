// The list of a printer's special-rights workstations in the rights dialog (control 1241).
#pragma once

#include "console/ui/ListCtrlRights.h"

#define IDC_RIGHTS_LIST_WORKSTATIONS 1241

class CListCtrlWorkstations : public CListCtrlRights {
 public:
  explicit CListCtrlWorkstations(wxWindow* parent) : CListCtrlRights(parent, IDC_RIGHTS_LIST_WORKSTATIONS, 174, 220) {}
};

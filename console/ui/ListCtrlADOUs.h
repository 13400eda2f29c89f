// The list of a printer's special-rights AD organisational units in the rights dialog (control 1238).
#pragma once

#include "console/ui/ListCtrlRights.h"

#define IDC_RIGHTS_LIST_ADOUS 1238

class CListCtrlADOUs : public CListCtrlRights {
 public:
  explicit CListCtrlADOUs(wxWindow* parent) : CListCtrlRights(parent, IDC_RIGHTS_LIST_ADOUS, 169, 220) {}
};

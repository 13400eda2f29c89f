// The list of a printer's special-rights users in the rights dialog (control 1235).
#pragma once

#include "console/ui/ListCtrlRights.h"

#define IDC_RIGHTS_LIST_USERS 1235

class CListCtrlUsers : public CListCtrlRights {
 public:
  explicit CListCtrlUsers(wxWindow* parent) : CListCtrlRights(parent, IDC_RIGHTS_LIST_USERS, 84, 150) {}
};

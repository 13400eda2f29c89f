// The alert types of the alerts page (list 1188): module and alert type, a check box a row, the type as
// the row's user value.
#pragma once

#include "console/ui/ListCtrlEx.h"

class CListCtrlAlertsType : public CListCtrlEx {
 public:
  CListCtrlAlertsType(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
      : CListCtrlEx(parent, id, pos, size, wxLC_SINGLE_SEL) {}
};

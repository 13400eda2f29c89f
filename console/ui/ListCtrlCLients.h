// The sessions of the client administration page (list 1146): user, computer, status, protocol and
// session id, the session id as the row's user value.
#pragma once

#include "console/ui/ListCtrlEx.h"

class CListCtrlCLients : public CListCtrlEx {
 public:
  CListCtrlCLients(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
      : CListCtrlEx(parent, id, pos, size) {}
};

// The console's look of the property sheet's caption band, above the current page: a gradient from
// white to the active-caption colour with a one-pixel frame, the page's icon when it has one, and its
// caption on one line, cut with an ellipsis when too long. One per sheet.
#pragma once

#include "console/ui/PropPageFrameDefault.h"

class CMyPropPageFrameDefault : public TreePropSheet::CPropPageFrameDefault {
 public:
  using TreePropSheet::CPropPageFrameDefault::CPropPageFrameDefault;

  void DrawCaption(wxDC& dc, wxRect rect, const wxString& caption, BOOL drawIcon) override;
};

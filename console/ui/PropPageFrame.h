// The tree property sheet's page frame: the band above the current page that shows its caption. The
// sheet creates one through its factory (CTreePropSheet::CreatePageFrame) and tells it the caption of
// every page it shows.
#pragma once

// Ours first: the toolkit's headers then keep their own _T.
#include "platform/Win32Types.h"

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/window.h>

namespace TreePropSheet {

class CPropPageFrame {
 public:
  virtual ~CPropPageFrame() = default;

  // The frame's window (a child of the sheet's page tree).
  virtual wxWindow* GetWnd() = 0;
  // The caption of the current page and its icon (none: an invalid bitmap).
  virtual void SetCaption(const wxString& caption, const wxBitmap& icon) = 0;
  virtual const wxString& GetCaption() const = 0;
  // The caption drawn into the rectangle; the icon only when drawIcon is set.
  virtual void DrawCaption(wxDC& dc, wxRect rect, const wxString& caption, BOOL drawIcon) = 0;
};

}  // namespace TreePropSheet

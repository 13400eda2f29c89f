// The caption band of the server property sheet, above the current page: a gradient from white to the
// active-caption colour with a one-pixel frame, the page's icon when it has one, and its caption on one
// line, cut with an ellipsis when too long. One per sheet.
#pragma once

// Ours first: the toolkit's headers then keep their own _T.
#include "platform/Win32Types.h"

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/window.h>

class CMyPropPageFrameDefault : public wxWindow {
 public:
  static constexpr int kCaptionHeight = 24;

  CMyPropPageFrameDefault(wxWindow* parent, wxWindowID id);

  // The caption of the current page and its icon (none: an invalid bitmap).
  void SetCaption(const wxString& caption, const wxBitmap& icon = wxNullBitmap);
  const wxString& GetCaption() const { return m_caption; }

  // The caption drawn into the rectangle; the icon only when drawIcon is set.
  void DrawCaption(wxDC& dc, wxRect rect, const wxString& caption, BOOL drawIcon);

 private:
  void OnPaint(wxPaintEvent& event);

  wxString m_caption;
  wxBitmap m_icon;
};

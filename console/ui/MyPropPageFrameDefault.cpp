/*
 * Paints the caption band from back to front: gradient, frame lines, icon, then the text in the
 * width that is left.
 */
#include "console/ui/MyPropPageFrameDefault.h"

#include <wx/control.h>
#include <wx/settings.h>

namespace {

constexpr int kSideMargin = 4;
constexpr int kIconLeft = 8;
constexpr int kIconGap = 3;
const wxColour kFrameDark(21, 60, 115);

}  // namespace

void CMyPropPageFrameDefault::DrawCaption(wxDC& dc, wxRect rect, const wxString& caption, BOOL drawIcon) {
  rect.x += kSideMargin;
  rect.width -= 2 * kSideMargin;
  if (rect.width <= 0 || rect.height <= 0) return;
  dc.GradientFillLinear(rect, *wxWHITE, wxSystemSettings::GetColour(wxSYS_COLOUR_ACTIVECAPTION), wxEAST);

  dc.SetPen(wxPen(*wxWHITE));
  dc.DrawLine(rect.GetLeft(), rect.GetTop(), rect.GetRight(), rect.GetTop());
  dc.DrawLine(rect.GetLeft(), rect.GetTop(), rect.GetLeft(), rect.GetBottom());
  dc.SetPen(wxPen(kFrameDark));
  // A wxDC line leaves out its end point; the + 1 makes this one cover the bottom right corner,
  // which the next line does not reach.
  dc.DrawLine(rect.GetRight(), rect.GetTop(), rect.GetRight(), rect.GetBottom() + 1);
  dc.DrawLine(rect.GetLeft(), rect.GetBottom(), rect.GetRight(), rect.GetBottom());

  wxRect text = rect;
  const wxBitmap& icon = GetIcon();
  if (drawIcon && icon.IsOk()) {
    dc.DrawBitmap(icon, kIconLeft, rect.y + (rect.height - icon.GetHeight()) / 2, true);
    // The icon sits at a fixed x, so rect.x is taken off again: with rect.x 4 and an icon 16 wide
    // the shift is 23 and the text area starts at 27.
    int shift = kIconLeft + icon.GetWidth() + kIconGap - rect.x;
    text.x += shift;
    text.width -= shift;
  }
  text.Offset(5, 2);
  text.width -= 5;
  text.height -= 2;
  if (text.width <= 0) return;

  wxDCFontChanger font(dc, wxSystemSettings::GetFont(wxSYS_SYSTEM_FONT));
  wxDCTextColourChanger colour(dc, *wxBLACK);
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  // Measures with the font set in dc, so the font has to be changed first.
  wxString shown = wxControl::Ellipsize(caption, dc, wxELLIPSIZE_END, text.width);
  dc.DrawLabel(shown, text, wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL);
}

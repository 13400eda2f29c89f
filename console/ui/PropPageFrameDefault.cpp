/*
 * Paints a caption band of fixed height. SetCaption stores the text and icon and asks for a
 * repaint; OnPaint clears the window and hands the text to the virtual DrawCaption, so a derived
 * class can change the look alone.
 */
#include "console/ui/PropPageFrameDefault.h"

#include <wx/dcclient.h>
#include <wx/settings.h>

namespace TreePropSheet {

CPropPageFrameDefault::CPropPageFrameDefault(wxWindow* parent, wxWindowID id)
    : wxWindow(parent, id, wxDefaultPosition, wxSize(-1, kCaptionHeight)) {
  SetMinSize(wxSize(-1, kCaptionHeight));
  // Leaves the background to the paint handler, which therefore has to cover the whole window.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CPropPageFrameDefault::OnPaint, this);
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    Refresh();
    event.Skip();
  });
}

void CPropPageFrameDefault::SetCaption(const wxString& caption, const wxBitmap& icon) {
  m_caption = caption;
  m_icon = icon;
  Refresh();
}

void CPropPageFrameDefault::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
  dc.Clear();
  DrawCaption(dc, GetClientRect(), m_caption, TRUE);
}

// The icon flag is unnamed because this look draws text only; derived classes reach the icon
// through GetIcon.
void CPropPageFrameDefault::DrawCaption(wxDC& dc, wxRect rect, const wxString& caption, BOOL) {
  dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_ACTIVECAPTION)));
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.DrawRectangle(rect);
  dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_CAPTIONTEXT));
  dc.DrawLabel(caption, rect.Deflate(4, 0), wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL);
}

}  // namespace TreePropSheet

/*
 * Shows a bitmap with the pixels of one key colour left out. LoadBitmap decodes a resource into an
 * image and hands it to SetBitmap, which stores it with its key colour and calls SizeToBitmap;
 * that resizes the control and requests a repaint, and OnPaint then draws through DrawTransparent.
 * SetCentered just stores its flag, so it has to be set before the bitmap is, or be followed by
 * SizeToBitmap, to move the control.
 */
#include "productcommon/controls/StaticTransparentBitmap.h"

#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/mstream.h>

CStaticTransparentBitmap::CStaticTransparentBitmap(wxWindow* parent, wxWindowID id, const wxPoint& position,
                                                   const wxSize& size)
    : wxControl(parent, id, position, size, wxBORDER_NONE) {
  Bind(wxEVT_PAINT, &CStaticTransparentBitmap::OnPaint, this);
}

BOOL CStaticTransparentBitmap::LoadBitmap(UINT resourceId, COLORREF transparentColor) {
  HRSRC resource = FindResource(nullptr, MAKEINTRESOURCE(resourceId), RT_BITMAP);
  LPVOID data = resource ? LockResource(LoadResource(nullptr, resource)) : nullptr;
  if (!data) return FALSE;
  wxMemoryInputStream stream(data, SizeofResource(nullptr, resource));
  wxImage image(stream, wxBITMAP_TYPE_ANY);
  if (!image.IsOk()) return FALSE;
  SetBitmap(wxBitmap(image), transparentColor);
  return TRUE;
}

void CStaticTransparentBitmap::SetBitmap(const wxBitmap& bitmap, COLORREF transparentColor) {
  m_bitmap = bitmap;
  m_transparentColor = transparentColor;
  SizeToBitmap();
}

void CStaticTransparentBitmap::SizeToBitmap() {
  int width = 10, height = 10;
  // GetBitmapSize leaves both values alone when there is no bitmap, so the 10 x 10 stands.
  GetBitmapSize(width, height);
  wxPoint place = GetPosition();
  if (m_centered && GetParent()) place.x = GetParent()->GetClientSize().GetWidth() / 2 - width / 2;
  SetSize(place.x, place.y, width, height);
  Refresh();
}

BOOL CStaticTransparentBitmap::SetCentered(BOOL centered) {
  BOOL previous = m_centered;
  m_centered = centered;
  return previous;
}

BOOL CStaticTransparentBitmap::GetBitmapSize(int& width, int& height) const {
  if (!m_bitmap.IsOk()) return FALSE;
  width = m_bitmap.GetWidth();
  height = m_bitmap.GetHeight();
  return TRUE;
}

void CStaticTransparentBitmap::DrawTransparent(wxDC& dc) const {
  if (!m_bitmap.IsOk()) return;
  // The mask of the key colour does what the monochrome copy (SRCCOPY) and the SRCINVERT, SRCAND,
  // SRCINVERT blits do.
  wxBitmap masked = m_bitmap;
  // The bitmap takes ownership of the new mask, so nothing deletes it here. The mask goes on a
  // copy, which keeps m_bitmap as it was handed in.
  masked.SetMask(new wxMask(m_bitmap, wxColour(GetRValue(m_transparentColor), GetGValue(m_transparentColor),
                                               GetBValue(m_transparentColor))));
  dc.DrawBitmap(masked, 0, 0, true);
}

void CStaticTransparentBitmap::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  DrawTransparent(dc);
}

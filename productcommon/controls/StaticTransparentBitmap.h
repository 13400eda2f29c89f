// A bitmap whose pixels of one key colour stay transparent (the parent's background shows through),
// which can size itself to the bitmap and centre itself in its parent. The bitmap comes from the
// program's resources (type RT_BITMAP, a BMP or PNG file) or is handed in.
#pragma once

// Ours first: the toolkit's headers then keep their own _T.
#include "platform/ModuleResource.h"
#include "platform/Win32Types.h"

#include <wx/bitmap.h>
#include <wx/control.h>

#ifndef RT_BITMAP
#define RT_BITMAP MAKEINTRESOURCE(2)
#endif

class wxDC;

class CStaticTransparentBitmap : public wxControl {
 public:
  CStaticTransparentBitmap(wxWindow* parent, wxWindowID id, const wxPoint& position = wxDefaultPosition,
                           const wxSize& size = wxDefaultSize);

  // The program's bitmap resource; FALSE (and nothing changed) when it is missing or no image.
  BOOL LoadBitmap(UINT resourceId, COLORREF transparentColor);
  void SetBitmap(const wxBitmap& bitmap, COLORREF transparentColor);
  // The bitmap's size (10 x 10 without one) at the same top; centred horizontally in the parent's
  // client area when the centred flag is set, else at the same left.
  void SizeToBitmap();
  // The previous flag.
  BOOL SetCentered(BOOL centered);
  // FALSE when there is no bitmap.
  BOOL GetBitmapSize(int& width, int& height) const;
  // The bitmap at (0, 0) without its key-colour pixels; nothing without a bitmap.
  void DrawTransparent(wxDC& dc) const;

 private:
  void OnPaint(wxPaintEvent& event);

  // wxBitmap in CBitmap's place.
  wxBitmap m_bitmap;
  BOOL m_centered = FALSE;
  COLORREF m_transparentColor = 0x00FFFF19;
};

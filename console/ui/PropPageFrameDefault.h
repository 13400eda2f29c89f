// The tree property sheet's default page frame: a window of the caption's height whose caption is
// the page's text on the active-caption colour. A sheet's own look overrides DrawCaption.
#pragma once

#include "console/ui/PropPageFrame.h"

namespace TreePropSheet {

class CPropPageFrameDefault : public wxWindow, public CPropPageFrame {
 public:
  static constexpr int kCaptionHeight = 24;

  CPropPageFrameDefault(wxWindow* parent, wxWindowID id);

  wxWindow* GetWnd() override { return this; }
  void SetCaption(const wxString& caption, const wxBitmap& icon) override;
  const wxString& GetCaption() const override { return m_caption; }
  void DrawCaption(wxDC& dc, wxRect rect, const wxString& caption, BOOL drawIcon) override;

 protected:
  const wxBitmap& GetIcon() const { return m_icon; }

 private:
  void OnPaint(wxPaintEvent& event);

  wxString m_caption;
  wxBitmap m_icon;
};

}  // namespace TreePropSheet

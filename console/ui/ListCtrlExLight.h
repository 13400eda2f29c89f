// A plain report-view list with the empty-list text and four cached colours (button face, gray text,
// window, window text, read again when the system colours change) for lists that paint nothing themselves.
#pragma once

#include "platform/String.h"
#include "platform/Win32Types.h"

#include <wx/imaglist.h>
#include <wx/listctrl.h>

class CListCtrlExLight : public wxListCtrl {
 public:
  CListCtrlExLight(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize, long style = 0);

  // A null text leaves it empty.
  void SetEmptyText(LPCTSTR text) { m_emptyText = text ? text : ""; }
  const CString& GetEmptyText() const { return m_emptyText; }
  const wxColour& GetFaceColor() const { return m_face; }
  const wxColour& GetGrayTextColor() const { return m_grayText; }
  const wxColour& GetWindowColor() const { return m_window; }
  const wxColour& GetWindowTextColor() const { return m_windowText; }
  wxImageList& GetImages() { return m_images; }

 private:
  void ReadColors();

  CString m_emptyText = "No item to display";
  wxColour m_face, m_grayText, m_window, m_windowText;
  wxImageList m_images;
};

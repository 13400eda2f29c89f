/*
 * Caches four system colours at construction and reads them again on each system colour change, so
 * the getters return current values without asking the system.
 */
#include "console/ui/ListCtrlExLight.h"

#include <wx/settings.h>

CListCtrlExLight::CListCtrlExLight(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                   long style)
    : wxListCtrl(parent, id, pos, size, style | wxLC_REPORT) {
  ReadColors();
  Bind(wxEVT_SYS_COLOUR_CHANGED, [this](wxSysColourChangedEvent& event) {
    // Skipped so that the toolkit's own handling of the colour change still runs.
    event.Skip();
    ReadColors();
  });
}

void CListCtrlExLight::ReadColors() {
  m_face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
  m_grayText = wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT);
  m_window = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
  m_windowText = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
}

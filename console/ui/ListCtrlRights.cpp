#include "console/ui/ListCtrlRights.h"

#include "console/config/ConsoleMessages.h"

CListCtrlRights::CListCtrlRights(wxWindow* parent, wxWindowID id, int titleMessage, int width)
    : CListCtrlEx2(parent, id, wxDefaultPosition, wxDefaultSize, wxLC_REPORT),
      m_titleMessage(titleMessage),
      m_width(width) {}

void CListCtrlRights::InitColumn(WORD language) {
  InsertColumn(0, CConsoleMessages::GetConsoleMessageText(language, 0, m_titleMessage), wxLIST_FORMAT_LEFT, m_width);
}

void CListCtrlRights::ShowRows(const CListCells& rows) {
  // The rows only: the columns stay the window's own, titled in the language.
  CListCells copy = rows;
  Cells().Items() = std::move(copy.Items());
  Refresh();
}

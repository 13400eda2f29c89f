/*
 * Ties a page to its sheet: the window is created only in CreatePage, and changed states are
 * passed on as messages.
 */
#include "console/ui/PropertyPage.h"

#include "console/ui/PSTrovanelAdm.h"

CPropertyPage::CPropertyPage(UINT dialogId) : m_dialogId(dialogId) {
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnRelocalize(); }, ID_PAGE_RELOCALIZE);
}

BOOL CPropertyPage::CreatePage(CPSTrovanelAdm& sheet, wxWindow* parent) {
  // Stored before OnInitDialog runs, so a page can already use GetSheet there.
  m_sheet = &sheet;
  if (!Create(parent, static_cast<wxWindowID>(m_dialogId))) return FALSE;
  return OnInitDialog();
}

void CPropertyPage::SetModified(BOOL changed) {
  m_modified = changed;
  if (m_sheet) m_sheet->OnWndMsg(changed ? PSM_CHANGED : PSM_UNCHANGED);
}

BOOL CPropertyPage::OnApply() {
  SetModified(FALSE);
  return TRUE;
}

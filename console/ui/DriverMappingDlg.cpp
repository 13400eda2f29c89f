/*
 * Holds the two names and decides whether OK is enabled; the window hands over the edits' texts on
 * each change and asks again.
 */
#include "console/ui/DriverMappingDlg.h"

#include "console/config/ConsoleMessages.h"
#include "console/ui/DriverMappingWindow.h"
#include "console/ui/DriverMappingsText.h"

#include <iterator>

namespace {

constexpr int kMsgCaption = 300;

const TControlText kTexts[] = {
    {IDC_MAPPING_WORKSTATION_LABEL, 301, FALSE},
    {IDC_MAPPING_SERVER_LABEL, 302, FALSE},
    {IDC_DIALOG_OK, 4, FALSE},
    {IDC_DIALOG_CANCEL, 5, FALSE},
};

// IsValidName alone accepts an empty name, which holds no separator, so emptiness is tested here.
BOOL IsUsableName(const CString& name) { return !name.IsEmpty() && CDriverMappingsText::IsValidName(name); }

}  // namespace

const TControlText* CDriverMappingDlg::Texts(size_t& count) {
  count = std::size(kTexts);
  return kTexts;
}

CString CDriverMappingDlg::GetCaption() const {
  return CConsoleMessages::GetConsoleMessageText(m_language, 0, kMsgCaption);
}

BOOL CDriverMappingDlg::OnInitDialog() {
  UpdateOkButton();
  return TRUE;
}

BOOL CDriverMappingDlg::UpdateOkButton() {
  m_okEnabled = IsUsableName(m_workstationDriver) && IsUsableName(m_serverDriver);
  return m_okEnabled;
}

int CDriverMappingDlg::DoModal() {
  // The window writes into this object while the user types, so the names may have changed after a
  // cancel too.
  CDriverMappingWindow window(m_parent, *this);
  return window.ShowModal();
}

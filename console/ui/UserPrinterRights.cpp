/*
 * Holds the rules of the printer rights dialog apart from its window. Each list exists twice: as
 * an array exchanged with the opener or the print service, and as rows that the user edits.
 * OnInitDialog copies arrays to rows and OnOK copies rows back, so a cancelled dialog leaves the
 * arrays as they were. A failed read sets m_readFailed, which disables OK and makes WriteRights
 * refuse until a later ReadRights succeeds.
 */
#include "console/ui/UserPrinterRights.h"

#include <iterator>

#include "commonlibcpp/base/SystemUtils.h"
#include "console/config/ConsoleMessages.h"
#include "console/ui/ContainerBrowserDlg.h"
#include "console/ui/RightsEntries.h"
#include "console/ui/UserPrinterRightsWindow.h"
#include "console/ui/WindowHelpers.h"

namespace {

constexpr int kMsgCaption = 157;
constexpr int kMsgBrowseCaption = 167;
constexpr int kMsgBrowseTitle = 168;
constexpr int kMsgBrowseFailed = 179;
constexpr int kMsgError = 1;
constexpr int kPathChars = 260;
constexpr int kTitleChars = 512;

// The window creates its labels and list buttons with empty text, and ApplyTexts fills them in
// from this table by control id. A new button there needs a row here.
const TControlText kTexts[] = {
    {IDC_DIALOG_CANCEL, 5, FALSE},
    {IDC_DIALOG_OK, 4, FALSE},
    {IDC_RIGHTS_USERS_LABEL, 158, TRUE},
    {IDC_RIGHTS_USERS_ADD, 159, FALSE},
    {IDC_RIGHTS_USERS_EDIT, 161, FALSE},
    {IDC_RIGHTS_USERS_DEL, 160, FALSE},
    {IDC_RIGHTS_SUBNETS_LABEL, 163, TRUE},
    {IDC_RIGHTS_SUBNETS_ADD, 164, FALSE},
    {IDC_RIGHTS_SUBNETS_EDIT, 166, FALSE},
    {IDC_RIGHTS_SUBNETS_DEL, 165, FALSE},
    {IDC_RIGHTS_ADOUS_LABEL, 170, TRUE},
    {IDC_RIGHTS_ADOUS_ADD, 171, FALSE},
    {IDC_RIGHTS_ADOUS_EDIT, 173, FALSE},
    {IDC_RIGHTS_ADOUS_DEL, 172, FALSE},
    {IDC_RIGHTS_WORKSTATIONS_LABEL, 175, TRUE},
    {IDC_RIGHTS_WORKSTATIONS_ADD, 176, FALSE},
    {IDC_RIGHTS_WORKSTATIONS_EDIT, 178, FALSE},
    {IDC_RIGHTS_WORKSTATIONS_DEL, 177, FALSE},
};

// The OU and workstation lists keep one entry of a name whatever its letter case.
BOOL IsUniqueList(int list) { return list == RIGHTS_ADOUS || list == RIGHTS_WORKSTATIONS; }

// Text within the limit passes unchanged; with a limit of 259, a text of 300 characters loses its
// last 41.
CString Cut(const CString& text, int chars) { return text.GetLength() > chars ? text.Left(chars) : text; }

}  // namespace

CUserPrinterRights::CUserPrinterRights(wxWindow* parent) : m_parent(parent) {
  // The rows need their single column before OnInitDialog can fill them.
  for (CListCells& rows : m_rows) rows.InsertColumn(0, "");
}

BOOL CUserPrinterRights::ReadRights(CSockZ& endpoint) {
  // The flag is assigned on success as well, so a good read after a failed one enables OK again.
  m_readFailed = !endpoint.GetPrinterSpecialRights(m_printerName, m_arrays[RIGHTS_USERS], m_arrays[RIGHTS_SUBNETS],
                                                   m_arrays[RIGHTS_ADOUS], m_arrays[RIGHTS_WORKSTATIONS]);
  if (!m_readFailed) return TRUE;
  SetReadFailed(endpoint.GetLastError());
  return FALSE;
}

void CUserPrinterRights::SetReadFailed(const CString& error) {
  m_readFailed = TRUE;
  m_error = error;
  for (CStringArray& array : m_arrays) array.RemoveAll();
}

BOOL CUserPrinterRights::WriteRights(CSockZ& endpoint) {
  // The arrays are empty after a failed read, and sending them would wipe the printer's stored
  // rights. m_error keeps the reason of the read.
  if (m_readFailed) return FALSE;
  if (endpoint.SetPrinterSpecialRights(m_printerName, m_arrays[RIGHTS_USERS], m_arrays[RIGHTS_SUBNETS],
                                       m_arrays[RIGHTS_ADOUS], m_arrays[RIGHTS_WORKSTATIONS])) {
    return TRUE;
  }
  m_error = endpoint.GetLastError();
  return FALSE;
}

BOOL CUserPrinterRights::OnInitDialog() {
  for (int list = 0; list < RIGHTS_LIST_COUNT; ++list) {
    // Old rows go first, so that running the dialog again on the same object does not double the
    // entries.
    m_rows[list].DeleteAllItems();
    CRightsEntries::FillFromArray(m_rows[list], m_arrays[list]);
  }
  UpdateButtons();
  return TRUE;
}

CString CUserPrinterRights::GetCaption() const {
  return CConsoleMessages::Format(m_language, kMsgCaption, m_printerName.GetString());
}

void CUserPrinterRights::ApplyTexts(wxWindow& window) const {
  ApplyControlTexts(window, m_language, kTexts, std::size(kTexts));
}

void CUserPrinterRights::UpdateButtons() {
  for (int list = 0; list < RIGHTS_LIST_COUNT; ++list) m_editEnabled[list] = CRightsEntries::HasOneSelected(m_rows[list]);
}

BOOL CUserPrinterRights::AddEntry(int list, const CString& text) {
  // Validity is checked before any row is touched. For the unique lists an entry already present
  // still returns TRUE, so the user gets no error for it.
  if (!CRightsEntries::IsValidEntry(text)) return FALSE;
  if (IsUniqueList(list)) {
    CRightsEntries::AddEntryUnique(m_rows[list], text);
  } else {
    CRightsEntries::AddEntry(m_rows[list], text);
  }
  return TRUE;
}

BOOL CUserPrinterRights::EditEntry(int list, const CString& text) {
  if (!CRightsEntries::IsValidEntry(text)) return FALSE;
  CRightsEntries::SetSelectedEntry(m_rows[list], text);
  UpdateButtons();
  return TRUE;
}

void CUserPrinterRights::DeleteEntry(int list) {
  CRightsEntries::DeleteSelectedEntry(m_rows[list]);
  UpdateButtons();
}

CString CUserPrinterRights::GetSelectedEntry(int list) const { return CRightsEntries::GetSelectedEntry(m_rows[list]); }

void CUserPrinterRights::OnOK() {
  for (int list = 0; list < RIGHTS_LIST_COUNT; ++list) CRightsEntries::ReadIntoArray(m_rows[list], m_arrays[list]);
}

CString CUserPrinterRights::GetBrowseRoot() {
  CString domain = GetEnvVar("USERDNSDOMAIN");
  CString root = "LDAP://";
  int pos = 0;
  for (;;) {
    int dot = domain.Find('.', pos);
    root += "dc=" + domain.Mid(pos, dot < 0 ? domain.GetLength() - pos : dot - pos);
    if (dot < 0) break;
    root += ",";
    pos = dot + 1;
  }
  return Cut(root, kPathChars - 1);
}

BOOL CUserPrinterRights::BrowseOU(wxWindow* owner, const CString& current, CString& chosen) const {
  CContainerBrowserDlg browser(owner);
  browser.SetCaption(Cut(CConsoleMessages::GetConsoleMessageText(m_language, 0, kMsgBrowseCaption), kTitleChars - 1));
  browser.SetTitle(Cut(CConsoleMessages::GetConsoleMessageText(m_language, 0, kMsgBrowseTitle), kTitleChars - 1));
  browser.SetRoot(GetBrowseRoot());
  browser.SetPath(Cut(current, kPathChars - 1));
  int result = browser.DoModal();
  // A browser that failed is told apart from Cancel: both return FALSE, but the failure is shown
  // to the user first.
  if (result == CONTAINER_BROWSER_FAILED) {
    CString text = CConsoleMessages::Format(m_language, kMsgBrowseFailed, browser.GetError().GetString());
    ConsoleMessageBox(owner, text, wxOK | wxICON_ERROR, m_language, kMsgError);
    return FALSE;
  }
  if (result != wxID_OK) return FALSE;
  // Assigned after the last use of current, so a caller may pass one string as both arguments, as
  // the window's OnEdit does. On FALSE it keeps its old value.
  chosen = browser.GetPath();
  return TRUE;
}

int CUserPrinterRights::DoModal() {
  // The window works on this object by reference, so after ShowModal the edits are already here.
  CUserPrinterRightsWindow window(m_parent, *this);
  return window.ShowModal();
}

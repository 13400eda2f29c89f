/*
 * Moves the print servers page between its JSON section and plain values that need no window. Load
 * and Save mirror each other: a value read in one has to be written in the other, or edits to it
 * are lost. The check boxes go through one table that pairs a control id with its getter and
 * setter, and IsChecked serves both Save and the enabling rules. GetControlStates and GetTestHosts
 * work from the current rows and their selection and change nothing.
 */
#include "console/ui/UsrTrovanelSServersValues.h"

#include "console/ui/ListCtrlTrovanelServers.h"
#include "productcommon/settings/Settings.h"

namespace {

struct TCheckMember {
  int id;
  BOOL (*get)(const CJSon&);
  void (*set)(CJSon&, const BOOL&);
};

// Pastes the member name onto JSonGet and JSonSet, so one row cannot pair the getter of one
// setting with the setter of another.
#define CHECK_MEMBER(id, K) {id, JSonGet##K, JSonSet##K}
const TCheckMember kCheckMembers[] = {
    CHECK_MEMBER(IDC_USR_AUTO_CREATE, TrovanelUSRAutoCreatePrinters),
    CHECK_MEMBER(IDC_USR_NO_AUTO_CREATION_FOR_ADMINS, TrovanelUSRNoAutoCreationForLocalAdmins),
    CHECK_MEMBER(IDC_USR_GET_ALL_PRINTERS, TrovanelUSRGetAllPrinters),
    CHECK_MEMBER(IDC_USR_DEFAULT_CLIENT_PRINTER, TrovanelUSRDefaultClientPrinterAsDefaultTrovanelSPrinter),
    CHECK_MEMBER(IDC_USR_DEFAULT_CLIENT_PRINTER_ONLY, TrovanelUSRAutoCreateDefaultClientPrinterOnly),
    CHECK_MEMBER(IDC_USR_DIRECT_PRINTING, TrovanelUSRDirectPrinting),
    CHECK_MEMBER(IDC_USR_ALERT_FINAL_USERS, TrovanelUSRAlertFinalUsers),
    CHECK_MEMBER(IDC_USR_ASK_DEFAULT_PRINTER, TrovanelUSRAskForChooseDefaultPrinter),
    CHECK_MEMBER(IDC_USR_ASK_SITE, TrovanelUSRAskForChooseTrovanelSSite),
    CHECK_MEMBER(IDC_USR_WAITING_MESSAGE, TrovanelUSRDisplayWaitingForPrintersCreationMessage),
    CHECK_MEMBER(IDC_USR_SAVE_PARAMETERS, TrovanelUSRSavePrinterParameters),
};
#undef CHECK_MEMBER

const char kMappings[] = "DriverMappings";

}  // namespace

// Lists the same ids as kCheckMembers in the same order. A new check box has to be added to both.
const int CUsrTrovanelSServersValues::kChecks[] = {
    IDC_USR_AUTO_CREATE,         IDC_USR_NO_AUTO_CREATION_FOR_ADMINS, IDC_USR_GET_ALL_PRINTERS,
    IDC_USR_DEFAULT_CLIENT_PRINTER, IDC_USR_DEFAULT_CLIENT_PRINTER_ONLY, IDC_USR_DIRECT_PRINTING,
    IDC_USR_ALERT_FINAL_USERS,   IDC_USR_ASK_DEFAULT_PRINTER,         IDC_USR_ASK_SITE,
    IDC_USR_WAITING_MESSAGE,     IDC_USR_SAVE_PARAMETERS};
const int CUsrTrovanelSServersValues::kCheckCount = sizeof kChecks / sizeof kChecks[0];

void CUsrTrovanelSServersValues::Load(const CJSon& section) {
  // The columns are set up on the first Load and kept for later ones, so loading again does not
  // add them twice.
  if (m_servers.GetColumnCount() == 0) CListCtrlTrovanelServers::InitColumns(m_servers, 9);
  for (const TCheckMember& member : kCheckMembers) m_checks[member.id] = member.get(section);
  m_mappings.SetText(section.GetString(kMappings));
  m_filters = JSonGetTrovanelUSRExcludedPrinterFilters(section);
  m_backupDir = JSonGetTrovanelUSRPrinterParametersDir(section);
  m_nameFormat = JSonGetTrovanelSvcAutoCreatedPrinterNameFormat(section);
  // The server list and the sites table are two members of the section but one set of rows here;
  // Save takes them apart again from the same rows.
  CListCtrlTrovanelServers::Fill(m_servers, JSonGetTrovanelUSRTrovanelServers(section),
                                 JSonGetTrovanelUSRTrovanelSSitesTable(section));
}

void CUsrTrovanelSServersValues::Save(CJSon& section) const {
  JSonSetTrovanelUSRTrovanelServers(section, CListCtrlTrovanelServers::GetServersText(m_servers));
  JSonSetTrovanelUSRTrovanelSSitesTable(section, CListCtrlTrovanelServers::GetSitesTable(m_servers));
  // Reads through IsChecked because m_checks[id] could insert an entry and is not available in a
  // const method.
  for (const TCheckMember& member : kCheckMembers) member.set(section, IsChecked(member.id));
  JSonSetTrovanelSvcAutoCreatedPrinterNameFormat(section, m_nameFormat);
  JSonSetTrovanelUSRExcludedPrinterFilters(section, m_filters);
  section.SetString(kMappings, m_mappings.GetText());
  JSonSetTrovanelUSRPrinterParametersDir(section, m_backupDir);
}

BOOL CUsrTrovanelSServersValues::IsChecked(int id) const {
  auto found = m_checks.find(id);
  // An id that was never loaded counts as unchecked.
  return found != m_checks.end() && found->second;
}

std::map<int, BOOL> CUsrTrovanelSServersValues::GetControlStates(int selectedMappings) const {
  int selected = 0;
  for (int row = 0; row < m_servers.GetItemCount(); ++row) selected += m_servers.IsItemSelected(row) ? 1 : 0;
  // With several rows selected the first one stands for all; with none the host is empty and the
  // test button is ruled out by the count.
  CString host = selected ? m_servers.GetCellText(m_servers.GetFirstSelectedItem(), 0) : CString();
  BOOL rows = m_servers.GetItemCount() > 0;
  BOOL autoCreate = IsChecked(IDC_USR_AUTO_CREATE);
  // The creation options mostly need both auto-create and a server row: with auto-create ticked
  // but the list empty, direct printing, alerts, the default printer question and the client
  // default are all disabled. Ids without a rule, such as IDC_USR_WAITING_MESSAGE, are left out of
  // the map.
  return {
      {IDC_USR_REMOVE_SERVER, selected == 1},
      {IDC_USR_EDIT_SERVER, selected >= 1},
      {IDC_USR_TEST_SERVER, selected >= 1 && host.Find("{CLIENTCHANNEL}") < 0 && host.Find("{CLIENTHOST}") < 0},
      {IDC_USR_AUTO_CREATE, rows},
      {IDC_USR_NO_AUTO_CREATION_FOR_ADMINS, autoCreate},
      {IDC_USR_ASK_SITE, rows},
      {IDC_USR_DIRECT_PRINTING, autoCreate && rows},
      {IDC_USR_ALERT_FINAL_USERS, autoCreate && rows},
      {IDC_USR_ASK_DEFAULT_PRINTER, autoCreate && rows},
      {IDC_USR_DEFAULT_CLIENT_PRINTER, autoCreate && rows},
      {IDC_USR_REMOVE_MAPPING, selectedMappings >= 1},
      {IDC_USR_EDIT_MAPPING, selectedMappings == 1},
      {IDC_USR_BACKUP_DIR, IsChecked(IDC_USR_SAVE_PARAMETERS)},
  };
}

CStringArray CUsrTrovanelSServersValues::GetTestHosts() const {
  CStringArray hosts;
  int row = m_servers.GetFirstSelectedItem();
  // No selection gives an empty array, unlike a selected row with empty text, which gives one
  // empty host.
  if (row < 0) return hosts;
  CString text = m_servers.GetCellText(row, 0);
  // For "srv1,srv2:9100" the comma at 4 gives Mid(0, 4), "srv1"; the next search from 5 finds
  // none, so Mid(5, 9) adds "srv2:9100" and the loop ends. Parts are neither trimmed nor skipped
  // when empty: "a,,b" gives three entries.
  for (int start = 0;;) {
    int end = text.Find(',', start);
    hosts.Add(text.Mid(start, end < 0 ? text.GetLength() - start : end - start));
    if (end < 0) break;
    start = end + 1;
  }
  return hosts;
}

/*
 * Moves the alert settings between their JSON section and the page's rows and text fields, and
 * mails a test with the values as they stand. Load ticks rows from the stored bit mask, GetMask
 * builds the mask again from the ticks, and Save writes it. Both directions find the bit through
 * the alert type kept as the row's user value, so a row's position has no influence on the mask.
 */
#include "console/ui/AlertConfigValues.h"

#include "console/config/ConsoleMessages.h"
#include "productcommon/common/TrovanelCommon.h"
#include "productcommon/settings/Settings.h"

void CAlertConfigValues::InitColumns(WORD language) {
  m_types.InsertColumn(0, CConsoleMessages::GetConsoleMessageText(language, 0, 250), 0, 150);
  m_types.InsertColumn(1, CConsoleMessages::GetConsoleMessageText(language, 0, 249), 0, 150);
}

void CAlertConfigValues::Load(const CJSon& section) {
  // Titles are added only once: a caller that wants another language than 9 calls InitColumns
  // before the first Load, and later loads keep the columns they find.
  if (m_types.GetColumnCount() == 0) InitColumns(9);
  m_types.DeleteAllItems();
  DWORD mask = JSonGetTrovanelAlertsType(section);
  for (int index = 0; index < CTrovanelCommon::GetAlertTypesCount(); ++index) {
    CString source, name;
    UINT type = 0;
    // Types from 99000 up, such as the test mail's 99002, get no row and so cannot be ticked.
    if (!CTrovanelCommon::GetAlertTypeByIndex(index, source, name, type) || type >= 99000) continue;
    int row = m_types.InsertItem(m_types.GetItemCount(), source, type);
    m_types.SetCellText(row, 1, name);
    // Type 1 is read from bit 0 and type 6 from bit 5. The % 32 keeps the shift below the width of
    // a DWORD, where a larger one would be undefined.
    m_types.SetCellChecked(row, 0, (mask >> ((type - 1) % 32)) & 1);
  }
  m_server = JSonGetTrovanelAlertSMTPServer(section);
  m_from = JSonGetTrovanelAlertFrom(section);
  m_recipients = JSonGetTrovanelAlertRecipientsList(section);
}

void CAlertConfigValues::Save(CJSon& section) const {
  JSonSetTrovanelAlertsType(section, GetMask());
  JSonSetTrovanelAlertSMTPServer(section, m_server);
  JSonSetTrovanelAlertFrom(section, m_from);
  JSonSetTrovanelAlertRecipientsList(section, m_recipients);
}

// Starts from 0 and not from the loaded mask, so a bit that no row stands for is 0 after Save.
DWORD CAlertConfigValues::GetMask() const {
  DWORD mask = 0;
  for (int row = 0; row < m_types.GetItemCount(); ++row) {
    if (m_types.IsCellChecked(row, 0)) mask |= 1u << ((m_types.GetItemUserData(row) - 1) % 32);
  }
  return mask;
}

BOOL CAlertConfigValues::CanTest() const { return !m_server.IsEmpty() && !m_from.IsEmpty() && !m_recipients.IsEmpty(); }

CString CAlertConfigValues::GetTestQuestion(WORD language) const {
  return CConsoleMessages::Format(language, 251, m_recipients.GetString(), m_server.GetString());
}

// Works on the members and not on a saved section, so edits can be tried before Save. CanTest is
// not asked here; that is left to the caller.
BOOL CAlertConfigValues::SendTestMail(WORD language, CString& result) const {
  CString error;
  if (CTrovanelCommon::SendAlertMail(m_server, m_from, m_recipients, language,
                                     CConsoleMessages::GetConsoleMessageText(language, 0, 254), ALERT_TYPE_TEST, error)) {
    result = CConsoleMessages::Format(language, 253, m_recipients.GetString(), m_server.GetString());
    return TRUE;
  }
  // After the error level's prefix ("[Error]   ").
  result = CString(CTrovanelCommon::GetMessageLevelPrefix(language, 3)) +
           CConsoleMessages::Format(language, 252, m_recipients.GetString(), m_server.GetString(), error.GetString());
  return FALSE;
}

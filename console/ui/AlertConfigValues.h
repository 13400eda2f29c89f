// What the alerts page edits, without a display: the section "PPAlertConfig" (the alert-type mask as
// ticked rows, the SMTP server, sender and recipients), the test button's rule and the test mail sent
// from the console machine with the page's values.
#pragma once

#include "commonlibcpp/base/JSon.h"
#include "console/ui/ListCells.h"

#define IDC_ALERT_SMTP_SERVER 1181
#define IDC_ALERT_FROM 1182
#define IDC_ALERT_RECIPIENTS 1184
#define IDC_ALERT_TYPES 1188
#define IDC_ALERT_TEST 1241
// The alert type of the test mail.
#define ALERT_TYPE_TEST 99002

class CAlertConfigValues {
 public:
  // One row per alert type below 99000, in the table's order: module, alert type; the type as the
  // row's user value and its check box in column 0.
  CListCells m_types;
  CString m_server;
  CString m_from;
  CString m_recipients;

  // The two columns' titles in the language (msg 250, 249).
  void InitColumns(WORD language);
  void Load(const CJSon& section);
  void Save(CJSon& section) const;
  // The mask of the ticked rows: bit (type - 1).
  DWORD GetMask() const;
  // The test needs server, sender and recipients.
  BOOL CanTest() const;

  CString GetTestQuestion(WORD language) const;
  // The test mail (msg 254 as its message, type 99002) through the page's server; the text to show
  // (msg 253, or msg 252 at the error level with the mailer's reason).
  BOOL SendTestMail(WORD language, CString& result) const;
};

/*
 * Holds the rules and texts of the name format dialog, driven by one table of tokens. OnInitDialog
 * builds the help from the table and OnOK checks the format against it, both through IsRequired,
 * so what the help calls required is what the check demands. The opener sets language, format and
 * m_xenDesktop before DoModal, because the texts are made as the window is constructed.
 */
#include "console/ui/AutoCreatedPrinterNameFormatDlg.h"

#include <wx/defs.h>

#include "console/config/ConsoleMessages.h"
#include "console/ui/AutoCreatedPrinterNameFormatWindow.h"

namespace {

// One token, the message that describes it, and when it must be present.
struct TToken {
  const char* token;
  int message;
  BOOL mandatory;
  BOOL optionalOnXenDesktop;
};

// The order here is the order of the lines in the help text.
const TToken kTokens[] = {
    {"%PRINTER_NAME%", 330, TRUE, FALSE},
    {"%TROVANELS_SERVER%", 331, FALSE, FALSE},
    {"%REMOTE_NAME%", 332, FALSE, FALSE},
    {"%SESSION_NUM%", 333, TRUE, TRUE},
    {"%USER_NAME%", 334, FALSE, FALSE},
};

}  // namespace

// %SESSION_NUM% is mandatory, but with m_xenDesktop set it becomes optional; %PRINTER_NAME% is
// required in both cases.
BOOL CAutoCreatedPrinterNameFormatDlg::IsRequired(int row) const {
  const TToken& token = kTokens[row];
  return token.mandatory && !(token.optionalOnXenDesktop && m_xenDesktop);
}

BOOL CAutoCreatedPrinterNameFormatDlg::OnInitDialog() {
  m_caption = CConsoleMessages::GetConsoleMessageText(m_language, 0, 325);
  m_cancelText = CConsoleMessages::GetConsoleMessageText(m_language, 0, 5);
  m_okText = CConsoleMessages::GetConsoleMessageText(m_language, 0, 4);
  m_label = CConsoleMessages::GetConsoleMessageText(m_language, 0, 326) + ":";
  m_helpText = CConsoleMessages::GetConsoleMessageText(m_language, 0, 329) + "\r\n";
  for (int row = 0; row < static_cast<int>(sizeof kTokens / sizeof kTokens[0]); ++row) {
    // Each line reads " token : description (note)", the note being message 327 for a required
    // token and 328 for an optional one.
    m_helpText += CString(" ") + kTokens[row].token + " : " +
                  CConsoleMessages::GetConsoleMessageText(m_language, 0, kTokens[row].message) + " (" +
                  CConsoleMessages::GetConsoleMessageText(m_language, 0, IsRequired(row) ? 327 : 328) + ")\r\n";
  }
  return TRUE;
}

CString CAutoCreatedPrinterNameFormatDlg::OnOK() const {
  for (int row = 0; row < static_cast<int>(sizeof kTokens / sizeof kTokens[0]); ++row) {
    // Only presence counts, not position or repetition. The first missing token ends the check,
    // and the message is the same whichever it is.
    if (IsRequired(row) && m_format.Find(kTokens[row].token) < 0) {
      return CConsoleMessages::GetConsoleMessageText(m_language, 0, 335);
    }
  }
  return CString();
}

int CAutoCreatedPrinterNameFormatDlg::DoModal() {
  CAutoCreatedPrinterNameFormatWindow window(*this);
  // Any other way of closing the window counts as Cancel.
  return window.ShowModal() == wxID_OK ? wxID_OK : wxID_CANCEL;
}

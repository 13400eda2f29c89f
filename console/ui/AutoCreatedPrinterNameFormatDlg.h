// The name format of automatically created printers (dialog 163): an edit line with the format, a
// read-only list of the tokens saying which are required, and a check on OK that every required token
// is in the format. The logic runs without a display; DoModal shows it in a
// CAutoCreatedPrinterNameFormatWindow bound to this object.
#pragma once

#include "platform/String.h"
#include "platform/Win32Types.h"

#define IDD_AUTO_CREATED_PRINTER_NAME_FORMAT 163
#define IDC_NAME_FORMAT_LABEL 1256
#define IDC_NAME_FORMAT_EDIT 1255
#define IDC_NAME_FORMAT_HELP 1259

class wxWindow;

class CAutoCreatedPrinterNameFormatDlg {
 public:
  explicit CAutoCreatedPrinterNameFormatDlg(wxWindow* parent = nullptr) : m_parent(parent) {}

  CString m_format;
  WORD m_language = 9;
  // Set: the session number is optional.
  BOOL m_xenDesktop = FALSE;
  CString m_helpText;

  // Caption, control texts and the help text in the dialog's language; TRUE.
  BOOL OnInitDialog();
  // "" when every required token is in the format (the dialog may close), else the refusal's text
  // (message 335), shown with the caption of message 1.
  CString OnOK() const;
  // wxID_OK (the format holds the accepted format) or wxID_CANCEL (the format as the opener set it).
  int DoModal();

  const CString& GetCaption() const { return m_caption; }
  const CString& GetLabel() const { return m_label; }
  const CString& GetOkText() const { return m_okText; }
  const CString& GetCancelText() const { return m_cancelText; }
  wxWindow* GetParent() const { return m_parent; }

 private:
  BOOL IsRequired(int row) const;

  wxWindow* m_parent;
  CString m_caption, m_label, m_okText, m_cancelText;
};

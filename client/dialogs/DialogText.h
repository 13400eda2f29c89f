// The text question (dialog 2000): a caption, a label and one edit whose text OK returns; OK is
// enabled only while the text is not empty. The logic runs without a display (the members, the OK
// rule); DoModal shows it in a CDialogTextWindow bound to this object.
#pragma once

#include "platform/String.h"
#include "platform/Win32Types.h"

#define IDD_DIALOG_TEXT 2000
#define IDC_TEXT_EDIT 2000
#define IDC_TEXT_LABEL 2001

class CDialogText {
 public:
  explicit CDialogText(void* parent = nullptr);

  // TRUE; the OK button's state follows the text.
  BOOL OnInitDialog();
  // The controls' text read into the member; TRUE when OK is to be enabled.
  BOOL UpdateOkButton(const CString& editText);
  // Every change of the edit.
  BOOL OnChangeText(const CString& editText) { return UpdateOkButton(editText); }
  void OnOK(const CString& editText) { m_text = editText; }
  // wxID_OK or wxID_CANCEL (also when no window can be shown).
  int DoModal();

  CString m_title;
  CString m_label;
  CString m_text;
  BOOL IsOkEnabled() const { return m_okEnabled; }

 private:
  BOOL m_okEnabled = FALSE;
};

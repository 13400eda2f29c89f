// The printer choice (dialog 2001): the installed printers in a sorted list with the default printer
// selected, OK gives the selected name. The logic runs without a display (OnInitDialog, OnOK and the
// combo's list); DoModal shows it in a CChoosePrinterWindow bound to this object.
#pragma once

#include "productcommon/controls/ComboBoxPrinter.h"

#define IDD_CHOOSE_PRINTER 2001
#define IDC_PRINTER_LABEL 2002
#define IDC_PRINTER_COMBO 2003

class CChoosePrinterDlg {
 public:
  explicit CChoosePrinterDlg(void* parent = nullptr);

  void SetLanguage(WORD language) { m_language = language; }
  // Caption and label in the dialog's language, the combo filled; TRUE.
  BOOL OnInitDialog();
  // The chosen name becomes the combo's selection.
  void OnOK();
  // wxID_OK or wxID_CANCEL (also when no window can be shown).
  int DoModal();

  const CString& GetTitle() const { return m_title; }
  const CString& GetLabel() const { return m_label; }
  const CString& GetChosenPrinter() const { return m_chosenPrinter; }
  CComboBoxPrinter& GetCombo() { return m_combo; }

 private:
  CComboBoxPrinter m_combo;
  WORD m_language = 9;
  CString m_chosenPrinter;
  CString m_title, m_label;
};

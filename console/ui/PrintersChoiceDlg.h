// The printers choice (dialog 146): one printer picked out of the printers list another print service
// returned (the port dialog fills the remote printer of a port with it). The rows show the records'
// name, comment, location and driver; OK needs a selected row, a double click chooses it. The logic
// runs without a display; DoModal shows it in a CPrintersChoiceWindow bound to this object.
#pragma once

#include "console/ui/ControlTexts.h"
#include "console/ui/ListCells.h"
#include "productcommon/common/PrinterConfig.h"

#define IDD_PRINTERS_CHOICE 146
#define IDC_PRINTERS_CHOICE_LABEL 1109
#define IDC_PRINTERS_CHOICE_LIST 1086

class CPrintersChoiceDlg {
 public:
  // The records stay the caller's (read only).
  CPrintersChoiceDlg(const CPrinterArray& printers, WORD language, wxWindow* parent = nullptr);

  void SetHostText(const CString& host) { m_host = host; }
  WORD GetLanguage() const { return m_language; }
  CString GetCaption() const;
  static const TControlText* Texts(size_t& count);

  // The rows from the records, nothing selected; TRUE.
  BOOL OnInitDialog();
  // TRUE when a row is selected (OK enabled).
  BOOL UpdateOkButton();
  BOOL IsOkEnabled() const { return m_okEnabled; }
  // The selected row's printer becomes the chosen one.
  void OnOK();
  CListCells& GetRows() { return m_rows; }
  const CString& GetChosenPrinter() const { return m_chosen; }

  int DoModal();

 private:
  wxWindow* m_parent;
  CString m_host;
  CString m_chosen;
  const CPrinterArray& m_printers;
  WORD m_language;
  CListCells m_rows;
  BOOL m_okEnabled = FALSE;
};

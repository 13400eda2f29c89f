/*
 * Fills the printer choice and takes its answer. DoModal builds a window whose constructor calls
 * OnInitDialog on this object, so texts and list are ready before it shows. OnOK then copies the
 * combo's selection into m_chosenPrinter, which stays readable after the window is gone.
 */
#include "client/dialogs/ChoosePrinterDlg.h"

#include <wx/defs.h>

#include "client/agent/ClientMessages.h"
#include "client/dialogs/ChoosePrinterWindow.h"
#include "client/dialogs/ClientDialogs.h"
#include "productcommon/common/TrovanelCommon.h"

CChoosePrinterDlg::CChoosePrinterDlg(void*) : m_title("<<choose printer>>"), m_label("&Printer:") {}

BOOL CChoosePrinterDlg::OnInitDialog() {
  m_title = CClientMessages::FormatMessageNoLevel(m_language, 55);
  m_label = CClientMessages::FormatMessageNoLevel(m_language, 60);
  m_combo.FillWithPrinters(CTrovanelCommon::GetDefaultPrinter(), CStringArray(), TRUE);
  return TRUE;
}

void CChoosePrinterDlg::OnOK() { m_chosenPrinter = m_combo.GetSelectedPrinter(); }

int CChoosePrinterDlg::DoModal() {
  if (!CClientDialogs::StartToolkit()) return wxID_CANCEL;
  CChoosePrinterWindow window(*this);
  return window.ShowModal();
}

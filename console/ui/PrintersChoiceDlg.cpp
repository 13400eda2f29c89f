/*
 * Keeps the rows, the OK state and the chosen printer of the printers choice. OnInitDialog turns
 * the records into rows, UpdateOkButton derives the OK state from the selected row, and OnOK
 * stores that row's first cell for GetChosenPrinter, which stays empty until then.
 */
#include "console/ui/PrintersChoiceDlg.h"

#include <iterator>

#include "console/config/ConsoleMessages.h"
#include "console/ui/ListCtrlPrinters.h"
#include "console/ui/PrintersChoiceWindow.h"

namespace {

constexpr int kMsgCaption = 55;

const TControlText kTexts[] = {
    {IDC_DIALOG_CANCEL, 5, FALSE},
    {IDC_DIALOG_OK, 4, FALSE},
    {IDC_PRINTERS_CHOICE_LABEL, 60, TRUE},
};

// Empty stands for no selection; a selected row whose first cell is empty counts the same, so OK
// stays disabled for it.
CString SelectedText(const CListCells& rows) {
  int row = rows.GetFirstSelectedItem();
  return row >= 0 ? rows.GetCellText(row, 0) : CString();
}

}  // namespace

CPrintersChoiceDlg::CPrintersChoiceDlg(const CPrinterArray& printers, WORD language, wxWindow* parent)
    : m_parent(parent), m_printers(printers), m_language(language) {}

const TControlText* CPrintersChoiceDlg::Texts(size_t& count) {
  count = std::size(kTexts);
  return kTexts;
}

CString CPrintersChoiceDlg::GetCaption() const {
  return FormatString("%s '%s'", CConsoleMessages::GetConsoleMessageText(m_language, 0, kMsgCaption).GetString(),
                      m_host.GetString());
}

BOOL CPrintersChoiceDlg::OnInitDialog() {
  // Starting from fresh cells keeps a repeated call from adding the records twice.
  m_rows = CListCells();
  CListCtrlPrinters::InitCells(m_rows, m_language, FALSE);
  CListCtrlPrinters::AppendCells(m_rows, m_printers);
  UpdateOkButton();
  return TRUE;
}

BOOL CPrintersChoiceDlg::UpdateOkButton() {
  m_okEnabled = !SelectedText(m_rows).IsEmpty();
  return m_okEnabled;
}

void CPrintersChoiceDlg::OnOK() { m_chosen = SelectedText(m_rows); }

int CPrintersChoiceDlg::DoModal() {
  CPrintersChoiceWindow window(m_parent, *this);
  return window.ShowModal();
}

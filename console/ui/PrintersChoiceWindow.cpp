/*
 * Shows the rows of a CPrintersChoiceDlg in a list and ends once one is chosen. The list and the
 * object each have their own cells: the constructor copies them to the list, and OnSelection
 * copies them back, selection included, before the object judges them. The OK button and a double
 * click both go through Choose.
 */
#include "console/ui/PrintersChoiceWindow.h"

#include <wx/stattext.h>

#include "console/ui/DialogSizers.h"
#include "console/ui/ListCtrlPrinters.h"
#include "console/ui/PrintersChoiceDlg.h"

namespace {

// The list shows this many printers before it scrolls.
constexpr int kListLines = 10;

}  // namespace

CPrintersChoiceWindow::CPrintersChoiceWindow(wxWindow* parent, CPrintersChoiceDlg& dialog)
    : wxDialog(parent, IDD_PRINTERS_CHOICE, "<<printers choice>>"), m_dialog(dialog) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxStaticText(this, IDC_PRINTERS_CHOICE_LABEL, ""), 0, wxLEFT | wxRIGHT | wxTOP, kDialogMargin);
  m_list = new CListCtrlPrinters(this, IDC_PRINTERS_CHOICE_LIST, wxDefaultPosition, wxDefaultSize, wxLC_SINGLE_SEL);
  sizer->Add(m_list, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, kDialogMargin);
  sizer->Add(NewOkCancelRow(*this), 0, wxEXPAND | wxALL, kDialogMargin);
  m_dialog.OnInitDialog();
  SetTitle(WxText(m_dialog.GetCaption()));
  size_t count = 0;
  const TControlText* texts = CPrintersChoiceDlg::Texts(count);
  ApplyControlTexts(*this, m_dialog.GetLanguage(), texts, count);
  // The same FALSE as in the object's InitCells call, so the columns match the cells copied in
  // next.
  m_list->InitColumns(m_dialog.GetLanguage(), FALSE);
  m_list->Cells().Items() = m_dialog.GetRows().Items();
  m_list->Refresh();
  // Every column's designed width, and a few rows with the titles.
  int width = 0;
  for (int column = 0; column < m_list->Cells().GetColumnCount(); ++column) {
    width += m_list->Cells().GetColumn(column).width;
  }
  // One line more than kListLines for the titles, each 8 pixels higher than the text: a character
  // height of 16 gives 11 * 24 = 264.
  m_list->SetMinSize(wxSize(width, (kListLines + 1) * (GetCharHeight() + 8)));
  FindWindow(wxID_OK)->Enable(m_dialog.IsOkEnabled() != FALSE);
  // Sized once the language's texts are in.
  SetSizerAndFit(sizer);
  auto selection = [this](wxListEvent& event) {
    event.Skip();
    // Deferred until the current event is done, so the cells are read after the list's own
    // handling of it.
    CallAfter([this] { OnSelection(); });
  };
  m_list->Bind(wxEVT_LIST_ITEM_SELECTED, selection);
  m_list->Bind(wxEVT_LIST_ITEM_DESELECTED, selection);
  m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { CallAfter([this] { Choose(); }); });
  // The event is not skipped, so wxDialog's own OK handling does not run and Choose alone decides
  // whether the window ends.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Choose(); }, wxID_OK);
}

void CPrintersChoiceWindow::OnSelection() {
  m_dialog.GetRows().Items() = m_list->Cells().Items();
  FindWindow(wxID_OK)->Enable(m_dialog.UpdateOkButton() != FALSE);
}

void CPrintersChoiceWindow::Choose() {
  // A deferred OnSelection may still be waiting, so the selection is brought up to date before it
  // is tested.
  OnSelection();
  if (!m_dialog.IsOkEnabled()) return;
  m_dialog.OnOK();
  EndModal(wxID_OK);
}

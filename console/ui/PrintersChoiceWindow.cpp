#include "console/ui/PrintersChoiceWindow.h"

#include <wx/button.h>
#include <wx/stattext.h>

#include "console/ui/ListCtrlPrinters.h"
#include "console/ui/PrintersChoiceDlg.h"

CPrintersChoiceWindow::CPrintersChoiceWindow(wxWindow* parent, CPrintersChoiceDlg& dialog)
    : wxDialog(parent, IDD_PRINTERS_CHOICE, "<<printers choice>>"), m_dialog(dialog) {
  SetClientSize(ConvertDialogToPixels(wxSize(380, 200)));
  new wxStaticText(this, IDC_PRINTERS_CHOICE_LABEL, "", ConvertDialogToPixels(wxPoint(7, 7)),
                   ConvertDialogToPixels(wxSize(200, 8)));
  m_list = new CListCtrlPrinters(this, IDC_PRINTERS_CHOICE_LIST, ConvertDialogToPixels(wxPoint(7, 18)),
                                 ConvertDialogToPixels(wxSize(366, 154)), wxLC_SINGLE_SEL);
  auto* ok = new wxButton(this, wxID_OK, "", ConvertDialogToPixels(wxPoint(269, 179)),
                          ConvertDialogToPixels(wxSize(50, 14)));
  new wxButton(this, wxID_CANCEL, "", ConvertDialogToPixels(wxPoint(323, 179)), ConvertDialogToPixels(wxSize(50, 14)));
  ok->SetDefault();
  m_dialog.OnInitDialog();
  SetTitle(WxText(m_dialog.GetCaption()));
  size_t count = 0;
  const TControlText* texts = CPrintersChoiceDlg::Texts(count);
  ApplyControlTexts(*this, m_dialog.GetLanguage(), texts, count);
  m_list->InitColumns(m_dialog.GetLanguage(), FALSE);
  m_list->Cells().Items() = m_dialog.GetRows().Items();
  m_list->Refresh();
  ok->Enable(m_dialog.IsOkEnabled() != FALSE);
  auto selection = [this](wxListEvent& event) {
    event.Skip();
    CallAfter([this] { OnSelection(); });
  };
  m_list->Bind(wxEVT_LIST_ITEM_SELECTED, selection);
  m_list->Bind(wxEVT_LIST_ITEM_DESELECTED, selection);
  m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { CallAfter([this] { Choose(); }); });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Choose(); }, wxID_OK);
}

void CPrintersChoiceWindow::OnSelection() {
  m_dialog.GetRows().Items() = m_list->Cells().Items();
  FindWindow(wxID_OK)->Enable(m_dialog.UpdateOkButton() != FALSE);
}

void CPrintersChoiceWindow::Choose() {
  OnSelection();
  if (!m_dialog.IsOkEnabled()) return;
  m_dialog.OnOK();
  EndModal(wxID_OK);
}

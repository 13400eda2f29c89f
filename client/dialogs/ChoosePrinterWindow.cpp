/*
 * Builds the controls of the printer choice and ties them to a CChoosePrinterDlg for as long as
 * the window lives. The constructor lets the dialog load its texts and list, copies the texts to
 * the controls and binds the list; the destructor undoes the binding.
 */
#include "client/dialogs/ChoosePrinterWindow.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/stattext.h>

#include "client/dialogs/ChoosePrinterDlg.h"
#include "client/dialogs/ClientDialogs.h"

CChoosePrinterWindow::CChoosePrinterWindow(CChoosePrinterDlg& dialog)
    : wxDialog(nullptr, IDD_CHOOSE_PRINTER, "<<choose printer>>"), m_dialog(dialog) {
  SetClientSize(ConvertDialogToPixels(wxSize(275, 46)));
  auto* label = new wxStaticText(this, IDC_PRINTER_LABEL, "&Printer:", ConvertDialogToPixels(wxPoint(7, 7)),
                                 ConvertDialogToPixels(wxSize(183, 8)));
  m_combo = new wxChoice(this, IDC_PRINTER_COMBO, ConvertDialogToPixels(wxPoint(7, 16)),
                         ConvertDialogToPixels(wxSize(203, 14)));
  auto* ok = new wxButton(this, wxID_OK, "OK", ConvertDialogToPixels(wxPoint(218, 7)),
                          ConvertDialogToPixels(wxSize(50, 14)));
  new wxButton(this, wxID_CANCEL, "Cancel", ConvertDialogToPixels(wxPoint(218, 25)),
               ConvertDialogToPixels(wxSize(50, 14)));
  ok->SetDefault();
  // Title and label must be read after this call, which replaces the placeholders with the texts
  // in the dialog's language.
  m_dialog.OnInitDialog();
  SetTitle(CClientDialogs::Text(m_dialog.GetTitle()));
  label->SetLabel(CClientDialogs::Text(m_dialog.GetLabel()));
  DoDataExchange();
  Bind(wxEVT_BUTTON, &CChoosePrinterWindow::OnOK, this, wxID_OK);
  Raise();
}

void CChoosePrinterWindow::DoDataExchange() { m_dialog.GetCombo().Bind(m_combo); }

// The dialog outlives this window, so its combo must drop the pointer before the base class
// destroys the wxChoice. Unbinding also saves the control's selection.
CChoosePrinterWindow::~CChoosePrinterWindow() { m_dialog.GetCombo().Bind(nullptr); }

// The name is taken while the control still exists; Skip then lets wxDialog's own handler end the
// modal loop with wxID_OK.
void CChoosePrinterWindow::OnOK(wxCommandEvent& event) {
  m_dialog.OnOK();
  event.Skip();
}

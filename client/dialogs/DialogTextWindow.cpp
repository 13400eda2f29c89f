/*
 * Shows a CDialogText and carries text between it and the controls. The constructor fills the
 * controls, asks the dialog whether OK is enabled and then binds the events. Each edit goes
 * through the dialog, which stores the text and answers with the new button state.
 */
#include "client/dialogs/DialogTextWindow.h"

#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "client/dialogs/ClientDialogs.h"
#include "client/dialogs/DialogText.h"

CDialogTextWindow::CDialogTextWindow(CDialogText& dialog)
    : wxDialog(nullptr, IDD_DIALOG_TEXT, CClientDialogs::Text(dialog.m_title)), m_dialog(dialog) {
  SetClientSize(ConvertDialogToPixels(wxSize(175, 57)));
  m_label = new wxStaticText(this, IDC_TEXT_LABEL, "<<text label>>:", ConvertDialogToPixels(wxPoint(7, 7)),
                             ConvertDialogToPixels(wxSize(121, 8)));
  m_edit = new wxTextCtrl(this, IDC_TEXT_EDIT, "", ConvertDialogToPixels(wxPoint(7, 16)),
                          ConvertDialogToPixels(wxSize(160, 14)));
  m_ok = new wxButton(this, wxID_OK, "&OK", ConvertDialogToPixels(wxPoint(64, 36)),
                      ConvertDialogToPixels(wxSize(50, 14)));
  new wxButton(this, wxID_CANCEL, "&Cancel", ConvertDialogToPixels(wxPoint(118, 36)),
               ConvertDialogToPixels(wxSize(50, 14)));
  m_ok->SetDefault();
  // The stored text goes to the edit first; OnInitDialog then computes the OK state from that same
  // text, and the button takes it over.
  DoDataExchange(false);
  m_dialog.OnInitDialog();
  m_ok->Enable(m_dialog.IsOkEnabled());
  Bind(wxEVT_TEXT, &CDialogTextWindow::OnChangeText, this, IDC_TEXT_EDIT);
  Bind(wxEVT_BUTTON, &CDialogTextWindow::OnOK, this, wxID_OK);
}

void CDialogTextWindow::DoDataExchange(bool save) {
  if (save) {
    // The toolkit's string is converted back to UTF-8, the encoding in which Text reads ours.
    m_dialog.m_text = m_edit->GetValue().utf8_str().data();
    return;
  }
  m_label->SetLabel(CClientDialogs::Text(m_dialog.m_label));
  // ChangeValue, unlike SetValue, sends no wxEVT_TEXT, so filling the edit does not look like
  // typing.
  m_edit->ChangeValue(CClientDialogs::Text(m_dialog.m_text));
}

void CDialogTextWindow::OnChangeText(wxCommandEvent&) {
  m_ok->Enable(m_dialog.OnChangeText(m_edit->GetValue().utf8_str().data()));
}

void CDialogTextWindow::OnOK(wxCommandEvent& event) {
  DoDataExchange(true);
  m_dialog.OnOK(m_dialog.m_text);
  // Skip passes the event on to wxDialog, whose handler closes the window with wxID_OK; without it
  // the button would store the text and leave the dialog open.
  event.Skip();
}

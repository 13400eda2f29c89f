#include "console/ui/AutoCreatedPrinterNameFormatWindow.h"

#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "console/ui/AutoCreatedPrinterNameFormatDlg.h"
#include "console/ui/WindowHelpers.h"

namespace {

wxString Text(const CString& text) { return wxString::FromUTF8(text.GetString()); }

}  // namespace

CAutoCreatedPrinterNameFormatWindow::CAutoCreatedPrinterNameFormatWindow(CAutoCreatedPrinterNameFormatDlg& dialog)
    : wxDialog(dialog.GetParent(), IDD_AUTO_CREATED_PRINTER_NAME_FORMAT, wxEmptyString), m_dialog(dialog) {
  SetClientSize(ConvertDialogToPixels(wxSize(317, 119)));
  m_dialog.OnInitDialog();
  SetTitle(Text(m_dialog.GetCaption()));
  new wxStaticText(this, IDC_NAME_FORMAT_LABEL, Text(m_dialog.GetLabel()), ConvertDialogToPixels(wxPoint(7, 7)),
                   ConvertDialogToPixels(wxSize(303, 8)));
  m_format = new wxTextCtrl(this, IDC_NAME_FORMAT_EDIT, Text(m_dialog.m_format), ConvertDialogToPixels(wxPoint(7, 17)),
                            ConvertDialogToPixels(wxSize(303, 14)));
  CString help = m_dialog.m_helpText;
  help.Replace("\r\n", "\n");
  new wxTextCtrl(this, IDC_NAME_FORMAT_HELP, Text(help), ConvertDialogToPixels(wxPoint(7, 35)),
                 ConvertDialogToPixels(wxSize(303, 58)), wxTE_MULTILINE | wxTE_READONLY);
  auto* ok = new wxButton(this, wxID_OK, Text(m_dialog.GetOkText()), ConvertDialogToPixels(wxPoint(206, 98)),
                          ConvertDialogToPixels(wxSize(50, 14)));
  new wxButton(this, wxID_CANCEL, Text(m_dialog.GetCancelText()), ConvertDialogToPixels(wxPoint(260, 98)),
               ConvertDialogToPixels(wxSize(50, 14)));
  ok->SetDefault();
  Bind(wxEVT_BUTTON, &CAutoCreatedPrinterNameFormatWindow::OnOK, this, wxID_OK);
}

void CAutoCreatedPrinterNameFormatWindow::OnOK(wxCommandEvent&) {
  CString before = m_dialog.m_format;
  m_dialog.m_format = m_format->GetValue().utf8_string().c_str();
  CString refusal = m_dialog.OnOK();
  if (refusal.IsEmpty()) {
    EndModal(wxID_OK);
    return;
  }
  // Refused: the dialog stays open and the opener keeps its format.
  m_dialog.m_format = before;
  ConsoleMessageBox(this, refusal, wxOK | wxICON_ERROR, m_dialog.m_language, 1);
}

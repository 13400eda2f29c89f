/*
 * Builds the dialog's controls from the texts its logic object prepares, and hands the edited
 * format back to that object for the check on OK. The logic object is held by reference and must
 * outlive the window. The format is written to it on OK only, and taken back if it is refused, so
 * Cancel leaves the opener's value.
 */
#include "console/ui/AutoCreatedPrinterNameFormatWindow.h"

#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "console/ui/AutoCreatedPrinterNameFormatDlg.h"
#include "console/ui/DialogSizers.h"
#include "console/ui/WindowHelpers.h"

namespace {

wxString Text(const CString& text) { return wxString::FromUTF8(text.GetString()); }

// The room a read-only text box draws around its text, and the lines it shows at least.
constexpr int kBoxRoom = 32;
// A minimum only: a longer help text makes the box taller.
constexpr int kHelpLines = 6;

}  // namespace

CAutoCreatedPrinterNameFormatWindow::CAutoCreatedPrinterNameFormatWindow(CAutoCreatedPrinterNameFormatDlg& dialog)
    : wxDialog(dialog.GetParent(), IDD_AUTO_CREATED_PRINTER_NAME_FORMAT, wxEmptyString), m_dialog(dialog) {
  // Must come first: the caption, labels and help read below are filled by this call.
  m_dialog.OnInitDialog();
  SetTitle(Text(m_dialog.GetCaption()));
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxStaticText(this, IDC_NAME_FORMAT_LABEL, Text(m_dialog.GetLabel())), 0,
             wxLEFT | wxRIGHT | wxTOP, kDialogMargin);
  m_format = new wxTextCtrl(this, IDC_NAME_FORMAT_EDIT, Text(m_dialog.m_format));
  sizer->Add(m_format, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, kDialogMargin);
  CString help = m_dialog.m_helpText;
  // Leaves a single '\n' per line, so that the split below gives pieces without a trailing '\r' to
  // be measured.
  help.Replace("\r\n", "\n");
  auto* helpBox = new wxTextCtrl(this, IDC_NAME_FORMAT_HELP, Text(help), wxDefaultPosition, wxDefaultSize,
                                 wxTE_MULTILINE | wxTE_READONLY);
  // The whole help in the language without scrolling.
  wxArrayString lines = wxSplit(Text(help), '\n');
  int widest = 0;
  // Measured through the box itself, so the width fits the font it draws with.
  for (const wxString& line : lines) widest = std::max(widest, helpBox->GetTextExtent(line).x);
  // With one-line messages there are a heading, five tokens and the empty piece after the last
  // break, so 7 lines are shown rather than 6.
  int shown = std::max(static_cast<int>(lines.size()), kHelpLines);
  helpBox->SetMinSize(wxSize(widest + kBoxRoom, shown * helpBox->GetCharHeight() + kBoxRoom));
  sizer->Add(helpBox, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, kDialogMargin);
  sizer->Add(NewOkCancelRow(*this, Text(m_dialog.GetOkText()), Text(m_dialog.GetCancelText())), 0,
             wxEXPAND | wxALL, kDialogMargin);
  SetSizerAndFit(sizer);
  // Takes the place of the toolkit's own handling of OK, as the handler does not skip the event;
  // the window then closes on OK only through EndModal. Cancel keeps the default handling.
  Bind(wxEVT_BUTTON, &CAutoCreatedPrinterNameFormatWindow::OnOK, this, wxID_OK);
}

void CAutoCreatedPrinterNameFormatWindow::OnOK(wxCommandEvent&) {
  // The check reads the format from the logic object, so the typed text has to be stored there
  // first; the former value is kept for a refusal.
  CString before = m_dialog.m_format;
  m_dialog.m_format = m_format->GetValue().utf8_string().c_str();
  CString refusal = m_dialog.OnOK();
  if (refusal.IsEmpty()) {
    EndModal(wxID_OK);
    return;
  }
  // Refused: the dialog stays open and the opener keeps its format.
  m_dialog.m_format = before;
  // The edit line is not reset, so the user can correct the refused text.
  ConsoleMessageBox(this, refusal, wxOK | wxICON_ERROR, m_dialog.m_language, 1);
}

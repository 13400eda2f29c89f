/*
 * Lays the message box out before showing it, so that lines too wide for the screen can be wrapped
 * first.
 */
#include "productcommon/controls/FittedMessageDialog.h"

#include <wx/display.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

int CFittedMessageDialog::ShowModal() {
  if (!m_laidOut) {
    m_laidOut = true;
    DoCreateMsgdialog();
    WrapLongLines();
  }
  // The base would lay the box out again.
  return wxDialog::ShowModal();
}

void CFittedMessageDialog::WrapLongLines() {
  int widest = wxDisplay(static_cast<const wxWindow*>(this)).GetClientArea().width / 2;
  bool wrapped = false;
  for (wxWindow* child : GetChildren()) {
    auto* line = dynamic_cast<wxStaticText*>(child);
    if (!line || line->GetBestSize().x <= widest) continue;
    line->Wrap(widest);
    wrapped = true;
  }
  if (!wrapped || !GetSizer()) return;
  // The first layout's minimum size, made for the unwrapped line, is dropped before the sizer fits
  // the box again.
  SetMinSize(wxDefaultSize);
  GetSizer()->SetSizeHints(this);
  Centre(wxBOTH | wxCENTER_FRAME);
}

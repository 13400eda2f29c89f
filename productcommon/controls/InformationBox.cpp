/*
 * Shows the text in a fitted modal box and returns once it is closed.
 */
#include "productcommon/controls/InformationBox.h"

#include "productcommon/controls/FittedMessageDialog.h"

void ShowInformationBox(wxWindow* parent, const CString& text) {
  CFittedMessageDialog box(parent, wxString::FromUTF8(text.GetString()), "Information", wxOK | wxICON_INFORMATION);
  box.ShowModal();
}

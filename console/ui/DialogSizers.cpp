/*
 * Builds the button row as a sizer, which the caller adds to its own layout.
 */
#include "console/ui/DialogSizers.h"

#include <wx/button.h>

wxSizer* NewOkCancelRow(wxWindow& dialog, const wxString& ok, const wxString& cancel) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  // The stretch takes the spare width and so pushes both buttons right.
  row->AddStretchSpacer();
  auto* okButton = new wxButton(&dialog, wxID_OK, ok);
  row->Add(okButton, 0, wxRIGHT, kDialogMargin);
  row->Add(new wxButton(&dialog, wxID_CANCEL, cancel));
  okButton->SetDefault();
  return row;
}

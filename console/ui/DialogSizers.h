// The pieces the console's dialogs share in their sizer layout: the margin, and the row of OK and
// Cancel at the right under the fields.
#pragma once

#include <wx/sizer.h>
#include <wx/window.h>

constexpr int kDialogMargin = 7;

// OK (wxID_OK, the default button) and Cancel (wxID_CANCEL) at the right of a row of the whole width,
// with the labels given (the dialogs whose texts come from a table give them later).
wxSizer* NewOkCancelRow(wxWindow& dialog, const wxString& ok = "", const wxString& cancel = "");

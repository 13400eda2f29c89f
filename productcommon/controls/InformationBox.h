// The information box of the link controls: the toolkit's own message box (one of the program's
// windows like the others), captioned "Information" (MB_ICONINFORMATION: wxICON_INFORMATION).
#pragma once

#include "platform/String.h"

class wxWindow;

void ShowInformationBox(wxWindow* parent, const CString& text);

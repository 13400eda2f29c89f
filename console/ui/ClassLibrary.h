// The class library's dialog names under the toolkit: the console's dialogs derive from CDialog and
// their DoModal gives IDOK or IDCANCEL.
#pragma once

// Ours first: the toolkit's headers then keep their own _T.
#include "platform/Win32Types.h"

#include <wx/defs.h>
#include <wx/dialog.h>

typedef wxDialog CDialog;

#define IDOK wxID_OK
#define IDCANCEL wxID_CANCEL

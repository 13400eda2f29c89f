// The static text tables of the console's dialogs: rows {control id, catalogue message, colon flag}
// whose texts are fetched at level 0 in the dialog's language, a ":" appended where the row says so.
#pragma once

// Ours first: the toolkit's headers then keep their own _T.
#include "platform/String.h"
#include "platform/Win32Types.h"

#include <wx/window.h>

// The dialogs' OK and Cancel buttons (control ids 1 and 2) are the toolkit's wxID_OK and wxID_CANCEL.
#define IDC_DIALOG_OK 1
#define IDC_DIALOG_CANCEL 2

struct TControlText {
  int controlId;
  int message;
  BOOL colon;
};

// The row's text in the language.
CString ControlText(WORD language, const TControlText& row);
// The toolkit's id of a table's control id.
int WxControlId(int controlId);
// Every row's text set on the window's child of that id (a row without a control is skipped).
void ApplyControlTexts(wxWindow& window, WORD language, const TControlText* rows, size_t count);
// The UTF-8 text as the toolkit's string.
inline wxString WxText(const CString& text) { return wxString::FromUTF8(text.GetString()); }
inline CString FromWx(const wxString& text) { return CString(text.utf8_string().c_str()); }

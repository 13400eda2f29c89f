// Catalogue texts as the toolkit's strings: the servers window and its dialogs fetch every label at
// level 0 in the language their caller gives, a ":" appended where a label asks for one.
#pragma once

// Ours first: the toolkit's headers then keep their own _T.
#include "console/config/ConsoleMessages.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

#include <wx/string.h>

inline wxString ToWx(const CString& text) { return wxString::FromUTF8(text.GetString()); }
inline CString FromWx(const wxString& text) { return CString(text.utf8_string().c_str()); }

inline wxString ConsoleText(WORD language, int message, BOOL colon = FALSE) {
  CString text = CConsoleMessages::GetConsoleMessageText(language, 0, message);
  if (colon) text += ":";
  return ToWx(text);
}

// The client windows of this build behind the engine context's callbacks: the printer choice, the
// text question, the save dialog and the error box. The toolkit (wxWidgets on GTK) starts on the first
// window wanted, on the calling thread (the print thread), and only with an X display: without one
// every question answers Cancel and the error box's text goes to the log.
#pragma once

// Ours first: the toolkit's headers then keep their own _T.
#include "client/agent/ClientContext.h"

#include <wx/string.h>

class CClientDialogs {
 public:
  // The callbacks into the context, which the error box also logs through without a display.
  static void Install(CClientContext& context);
  // TRUE when windows can be shown (a program's own wx application counts).
  static BOOL StartToolkit();
  // Our UTF-8 texts as the toolkit's.
  static wxString Text(const CString& text) { return wxString::FromUTF8(text.GetString()); }

  static BOOL ChoosePrinter(CString& printerName);
  static BOOL AskText(CString& text, LPCTSTR title, LPCTSTR label);
  static BOOL ChooseFile(CString& path, LPCTSTR title, LPCTSTR folder, LPCTSTR filter);
  static void MessageBox(LPCTSTR text);
};

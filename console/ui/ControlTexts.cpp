/*
 * Fills a window's controls with catalogue texts from a table, turning each row's control id into
 * the toolkit's id before the lookup.
 */
#include "console/ui/ControlTexts.h"

#include "console/config/ConsoleMessages.h"

CString ControlText(WORD language, const TControlText& row) {
  CString text = CConsoleMessages::GetConsoleMessageText(language, 0, row.message);
  if (row.colon) text += ":";
  return text;
}

int WxControlId(int controlId) {
  // The buttons are created under the toolkit's ids, so a search for 1 or 2 would miss them.
  if (controlId == IDC_DIALOG_OK) return wxID_OK;
  if (controlId == IDC_DIALOG_CANCEL) return wxID_CANCEL;
  return controlId;
}

void ApplyControlTexts(wxWindow& window, WORD language, const TControlText* rows, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    wxWindow* control = window.FindWindow(WxControlId(rows[i].controlId));
    if (control) control->SetLabel(WxText(ControlText(language, rows[i])));
  }
}

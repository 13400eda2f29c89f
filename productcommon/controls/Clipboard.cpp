/*
 * Replaces the clipboard's content with UTF-8 text, holding the clipboard open just for the
 * exchange.
 */
#include "productcommon/controls/Clipboard.h"

#include <wx/clipbrd.h>

BOOL CopyTextToClipboard(LPCTSTR text) {
  if (!wxTheClipboard->Open()) return FALSE;
  wxTheClipboard->Clear();
  // The clipboard takes ownership of the data object, so it must not be deleted here.
  wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text)));
  wxTheClipboard->Close();
  return !wxTheClipboard->IsOpened();
}

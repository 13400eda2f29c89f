/*
 * Holds the text of the question and derives the OK button's state from it. UpdateOkButton serves
 * both the first display and each later edit, so one rule covers both.
 */
#include "client/dialogs/DialogText.h"

#include <wx/defs.h>

#include "client/dialogs/ClientDialogs.h"
#include "client/dialogs/DialogTextWindow.h"

CDialogText::CDialogText(void*) {}

BOOL CDialogText::OnInitDialog() {
  UpdateOkButton(m_text);
  return TRUE;
}

BOOL CDialogText::UpdateOkButton(const CString& editText) {
  m_text = editText;
  m_okEnabled = !m_text.IsEmpty();
  return m_okEnabled;
}

int CDialogText::DoModal() {
  if (!CClientDialogs::StartToolkit()) return wxID_CANCEL;
  CDialogTextWindow window(*this);
  return window.ShowModal();
}

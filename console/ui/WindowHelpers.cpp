/*
 * Stores a window's place in a registry key, reads it back, and raises or pins windows. The two
 * save functions share one writer, and the two restore functions share one reader that checks each
 * value before the window is touched. Right and bottom are kept as exclusive edges, so width and
 * height come back by subtraction. The save failure notice and the console's message boxes go
 * through the same modal helper.
 */
#include "console/ui/WindowHelpers.h"

#include "commonlibcpp/base/Registry.h"
#include "console/config/ConsoleMessages.h"
#include "productcommon/controls/FittedMessageDialog.h"

namespace {

int ShowBox(wxWindow* parent, const wxString& text, const wxString& caption, long style) {
  CFittedMessageDialog box(parent, text, caption, style);
  return box.ShowModal();
}

BOOL SaveValues(wxTopLevelWindow& window, LPCTSTR subKey, HKEY root, BOOL withSize) {
  CRegistry key(root, subKey);
  if (!key.Open(TRUE)) {
    // The box is modal, so the caller gets FALSE after the user has closed it.
    ShowBox(&window, wxString::FromUTF8("Enregistrement de la configuration impossible."), "Erreur",
            wxOK | wxICON_INFORMATION);
    return FALSE;
  }
  wxRect rect = window.GetRect();
  // A negative coordinate survives the DWORD: -8 is stored as 4294967288 and ReadValue's cast
  // gives -8 again.
  BOOL stored = key.SetValue("Left", static_cast<DWORD>(rect.GetLeft())) &&
                key.SetValue("Top", static_cast<DWORD>(rect.GetTop()));
  if (withSize) {
    // GetRight() is the last column inside the window. Left 100 and width 300 give 399, stored as
    // 400, and 400 - 100 restores 300.
    stored = stored && key.SetValue("Right", static_cast<DWORD>(rect.GetRight() + 1)) &&
             key.SetValue("Bottom", static_cast<DWORD>(rect.GetBottom() + 1));
  }
  return stored;
}

BOOL ReadValue(CRegistry& key, const char* name, int& value) {
  DWORD stored = 0;
  if (!key.QueryValue(name, stored)) return FALSE;
  value = static_cast<int>(stored);
  return TRUE;
}

}  // namespace

BOOL SaveWindowPosition(wxTopLevelWindow& window, LPCTSTR subKey, HKEY root) {
  return SaveValues(window, subKey, root, FALSE);
}

BOOL SaveWindowRect(wxTopLevelWindow& window, LPCTSTR subKey, HKEY root) {
  return SaveValues(window, subKey, root, TRUE);
}

BOOL RestoreWindowPosition(wxTopLevelWindow& window, LPCTSTR subKey, HKEY root) {
  CRegistry key(root, subKey);
  int left = 0, top = 0;
  if (!key.Open(FALSE) || !ReadValue(key, "Left", left) || !ReadValue(key, "Top", top)) return FALSE;
  window.Move(left, top);
  return TRUE;
}

BOOL RestoreWindowRect(wxTopLevelWindow& window, LPCTSTR subKey, HKEY root) {
  CRegistry key(root, subKey);
  int left = 0, top = 0, right = 0, bottom = 0;
  // All four values are read before SetSize, so a missing one cannot leave the window half placed.
  if (!key.Open(FALSE) || !ReadValue(key, "Left", left) || !ReadValue(key, "Top", top) ||
      !ReadValue(key, "Right", right) || !ReadValue(key, "Bottom", bottom)) {
    return FALSE;
  }
  window.SetSize(left, top, right - left, bottom - top);
  return TRUE;
}

BOOL ActivateWindowByTitle(LPCTSTR title, BOOL keepForeground) {
  wxString wanted = wxString::FromUTF8(title);
  for (wxWindow* window : wxTopLevelWindows) {
    auto* frame = dynamic_cast<wxTopLevelWindow*>(window);
    if (!frame || frame->GetTitle() != wanted) continue;
    // Must be read before Show and Raise, which can change the active window.
    wxWindow* before = wxGetActiveWindow();
    if (frame->IsIconized()) frame->Iconize(false);
    frame->Show();
    frame->Raise();
    if (keepForeground && before && before != frame) wxGetTopLevelParent(before)->Raise();
    return TRUE;
  }
  return FALSE;
}

void SetTopMost(wxTopLevelWindow& window, BOOL topMost) {
  long style = window.GetWindowStyleFlag();
  // Only the wxSTAY_ON_TOP bit changes; the other style bits are written back as read.
  window.SetWindowStyleFlag(topMost ? style | wxSTAY_ON_TOP : style & ~wxSTAY_ON_TOP);
}

int ConsoleMessageBox(wxWindow* parent, const CString& text, long style, WORD language, int caption) {
  return ShowBox(parent, wxString::FromUTF8(text.GetString()),
                 wxString::FromUTF8(CConsoleMessages::GetConsoleMessageText(language, 0, caption).GetString()), style);
}

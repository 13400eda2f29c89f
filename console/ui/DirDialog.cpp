/*
 * Runs the toolkit's folder dialog, then checks the answer against the root and asks
 * SelectionChanged. The dialog itself does not confine the user to the root, so both checks come
 * after the choice, and m_selectedPath is written only when both pass.
 */
#include "console/ui/DirDialog.h"

#include <wx/dirdlg.h>

#include <cctype>
#include <filesystem>

CString CDirDialog::TrimStartFolder(const CString& folder) {
  std::string text = folder.GetString();
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  // One separator goes at most: a lone "/" becomes an empty text.
  if (!text.empty() && (text.back() == '\\' || text.back() == '/')) text.pop_back();
  return CString(text.c_str());
}

// Compares whole components after resolving "." and "..", so "/data/ab" is not below "/data/a".
// Only the text is compared; symbolic links are not followed.
BOOL CDirDialog::IsBelowRoot(const CString& path, const CString& root) {
  std::filesystem::path chosen = std::filesystem::path(path.GetString()).lexically_normal();
  std::filesystem::path top = std::filesystem::path(root.GetString()).lexically_normal();
  auto c = chosen.begin();
  for (auto t = top.begin(); t != top.end(); ++t, ++c) {
    if (t->empty()) continue;  // the empty name after a trailing separator
    if (c == chosen.end() || *c != *t) return FALSE;
  }
  return TRUE;
}

BOOL CDirDialog::SelectionChanged(const CString&, CString& status) {
  status.Empty();
  return TRUE;
}

BOOL CDirDialog::DoBrowse(wxWindow* owner) {
  std::error_code ignored;
  // The error_code overload returns false for an unreadable path instead of throwing.
  if (!m_rootFolder.IsEmpty() && !std::filesystem::is_directory(m_rootFolder.GetString(), ignored)) return FALSE;
  CString start = m_startFolder.IsEmpty() ? m_rootFolder : TrimStartFolder(m_startFolder);
  wxString title = wxString::FromUTF8((m_caption.IsEmpty() ? m_prompt : m_caption).GetString());
  wxDirDialog dialog(owner, title, wxString::FromUTF8(start.GetString()), wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
  if (dialog.ShowModal() != wxID_OK) return FALSE;
  CString chosen(dialog.GetPath().utf8_str().data());
  CString status;
  if (!m_rootFolder.IsEmpty() && !IsBelowRoot(chosen, m_rootFolder)) return FALSE;
  if (!SelectionChanged(chosen, status)) return FALSE;
  m_selectedPath = chosen;
  return TRUE;
}

/*
 * Runs the toolkit's file dialog on fixed-size character buffers. The constructor fills the file
 * buffer and the filter, and DoModal derives the proposed name, the wildcard and the style from
 * the stored fields. The chosen path and title are written back only after the user accepts, so a
 * cancelled dialog leaves the buffers as they were.
 */
#include "productcommon/controls/MyFileDialog.h"

#include <wx/app.h>
#include <wx/filedlg.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// As lstrcpyn: cut to the buffer, always NUL-terminated.
void CopyCut(std::vector<char>& to, const char* from) {
  size_t length = from ? std::min(strlen(from), to.size() - 1) : 0;
  std::fill(to.begin(), to.end(), '\0');
  if (length) memcpy(to.data(), from, length);
}

wxString Text(const CString& text) { return wxString::FromUTF8(text.GetString()); }

}  // namespace

CMyFileDialog::CMyFileDialog(wxWindow* parent, BOOL open, LPCTSTR filter, LPCTSTR defaultExtension,
                             LPCTSTR initialFile, DWORD flags, EBuffers buffers)
    : m_parent(parent),
      m_open(open),
      m_flags(flags),
      m_defaultExtension(defaultExtension ? defaultExtension : ""),
      m_file(buffers == kWideBuffers ? 520 : 260),
      m_fileTitle(buffers == kWideBuffers ? 128 : 64) {
  CopyCut(m_file, initialFile);
  if (!filter) return;
  std::string text = filter;
  for (char& c : text) {
    if (c == '|') c = '\0';
  }
  // The closing pair of NULs is completed, not doubled: "PDF|*.pdf" gets two, a filter ending with
  // one '|' gets one more.
  if (!text.empty()) {
    while (text.size() < 2 || text[text.size() - 1] != '\0' || text[text.size() - 2] != '\0') text += '\0';
  }
  // Assigned as a std::string because a C string would end at the first NUL.
  m_filter.str() = text;
}

CString CMyFileDialog::GetWildcard() const {
  // The closing NULs must go before the rest are turned back into '|', or they would become empty
  // items.
  std::string wildcard = m_filter.str();
  while (!wildcard.empty() && wildcard.back() == '\0') wildcard.pop_back();
  for (char& c : wildcard) {
    if (c == '\0') c = '|';
  }
  return CString(wildcard.c_str());
}

CString CMyFileDialog::GetExtension() const {
  CString extension = m_defaultExtension;
  extension.TrimLeft('*');
  extension.TrimLeft('.');
  return extension;
}

int CMyFileDialog::DoModal() {
  if (!wxTheApp) return FALSE;
  long style = m_open ? wxFD_OPEN | wxFD_FILE_MUST_EXIST : wxFD_SAVE;
  if (!m_open && (m_flags & OFN_OVERWRITEPROMPT)) style |= wxFD_OVERWRITE_PROMPT;
  CString file = m_file.data();
  // Only the bare name is proposed: "/tmp/a.pdf" gives "a.pdf". The folder comes from
  // m_initialFolder.
  int slash = file.ReverseFind('/');
  wxFileDialog dialog(m_parent, Text(m_title), Text(m_initialFolder), Text(slash < 0 ? file : file.Mid(slash + 1)),
                      Text(GetWildcard()), style);
  if (dialog.ShowModal() != wxID_OK) return FALSE;
  CString path = dialog.GetPath().utf8_str().data();
  CString name = dialog.GetFilename().utf8_str().data();
  // A typed name without an extension gets the default one.
  CString extension = GetExtension();
  // With the default "pdf", "report" becomes "report.pdf".
  if (!m_open && !extension.IsEmpty() && name.Find('.') < 0) {
    path += "." + extension;
    name += "." + extension;
  }
  CopyCut(m_file, path);
  CopyCut(m_fileTitle, name);
  return TRUE;
}

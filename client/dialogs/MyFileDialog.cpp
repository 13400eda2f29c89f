/*
 * Translates between fixed character buffers and a wxFileDialog. The constructor fills the file
 * buffer and stores the filter with NULs as separators; DoModal turns both into the toolkit's form
 * and, after OK, writes the chosen path and title back.
 */
#include "client/dialogs/MyFileDialog.h"

#include <wx/filedlg.h>

#include <cstring>
#include <string>

#include "client/dialogs/ClientDialogs.h"

namespace {

// Copies as much as fits and always ends it with a NUL; a null source gives an empty string. The
// size must be at least 1, as one byte is kept for the NUL.
void CopyCut(char* to, size_t size, const char* from) {
  size_t length = from ? std::min(strlen(from), size - 1) : 0;
  memcpy(to, from ? from : "", length);
  to[length] = '\0';
}

}  // namespace

CMyFileDialog::CMyFileDialog(void*, BOOL open, LPCTSTR filter, LPCTSTR defaultExtension, LPCTSTR initialFile,
                             DWORD flags)
    : m_open(open), m_flags(flags), m_defaultExtension(defaultExtension ? defaultExtension : "") {
  CopyCut(m_file, sizeof(m_file), initialFile);
  std::string text = filter ? filter : "";
  for (char& c : text) {
    if (c == '|') c = '\0';
  }
  // Assigned as a whole std::string, because a C string would end at the first embedded NUL.
  m_filter.str() = text;
}

CString CMyFileDialog::GetWildcard() const {
  // The closing NULs go before the rest become '|': "PDF|*.pdf||" is stored with two at its end
  // and comes back as "PDF|*.pdf".
  std::string wildcard = m_filter.str();
  while (!wildcard.empty() && wildcard.back() == '\0') wildcard.pop_back();
  for (char& c : wildcard) {
    if (c == '\0') c = '|';
  }
  return CString(wildcard.c_str());
}

int CMyFileDialog::DoModal() {
  if (!CClientDialogs::StartToolkit()) return wxID_CANCEL;
  long style = m_open ? wxFD_OPEN | wxFD_FILE_MUST_EXIST : wxFD_SAVE;
  if (!m_open && (m_flags & OFN_OVERWRITEPROMPT)) style |= wxFD_OVERWRITE_PROMPT;
  CString file = m_file;
  int slash = file.ReverseFind('/');
  // The toolkit takes folder and name apart, so "/tmp/a.pdf" is offered as "a.pdf"; a name without
  // a slash is used whole.
  wxFileDialog dialog(nullptr, CClientDialogs::Text(m_title), CClientDialogs::Text(m_initialFolder),
                      CClientDialogs::Text(slash < 0 ? file : file.Mid(slash + 1)),
                      CClientDialogs::Text(GetWildcard()), style);
  int result = dialog.ShowModal();
  if (result == wxID_OK) {
    CString path = dialog.GetPath().utf8_str().data();
    // A typed name without an extension gets the default one ("*.pdf" counts as "pdf").
    CString extension = m_defaultExtension;
    // "*.pdf" becomes ".pdf" here and "pdf" after the next step, so "report" is saved as
    // "report.pdf". A name with a dot anywhere, such as "a.b", is left as typed.
    extension.TrimLeft('*');
    extension.TrimLeft('.');
    if (!m_open && !extension.IsEmpty() && dialog.GetFilename().Find('.') == wxNOT_FOUND) path += "." + extension;
    CopyCut(m_file, sizeof(m_file), path);
    CopyCut(m_fileTitle, sizeof(m_fileTitle), dialog.GetFilename().utf8_str().data());
  }
  return result;
}

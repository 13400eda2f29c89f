// The toolkit's open or save file dialog in place of CCommonDialog's GetOpenFileName and
// GetSaveFileName, behind their OPENFILENAME record's fields: the file name buffer
// (the initial name, then the chosen path), the file title buffer (the chosen name without folder),
// the filter with every '|' turned into a NUL, the default extension and the flags. The buffers are
// filled without a display; DoModal shows the dialog when the toolkit runs.
#pragma once

// Ours first: the toolkit's headers then keep their own _T.
#include "platform/String.h"
#include "platform/Win32Types.h"

#include <vector>

#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004

class wxWindow;

class CMyFileDialog {
 public:
  // The console's buffers (a path of 519 characters, a title of 127) or the narrow ones of the
  // client and the tray (259 and 63).
  enum EBuffers { kWideBuffers, kNarrowBuffers };

  // A filter not ending with "||" gets its closing NULs added.
  CMyFileDialog(wxWindow* parent, BOOL open, LPCTSTR filter, LPCTSTR defaultExtension, LPCTSTR initialFile,
                DWORD flags, EBuffers buffers = kWideBuffers);

  // TRUE (IDOK) when the user chose a file, FALSE when cancelled or when the toolkit does not run.
  int DoModal();

  const char* GetFileBuffer() const { return m_file.data(); }
  const char* GetFileTitleBuffer() const { return m_fileTitle.data(); }
  // The longest path and title the buffers hold.
  size_t GetMaxFile() const { return m_file.size() - 1; }
  size_t GetMaxFileTitle() const { return m_fileTitle.size() - 1; }
  const CString& GetFilter() const { return m_filter; }
  // The filter as the toolkit's wildcard: "description|pattern|..." without the closing empty items.
  CString GetWildcard() const;
  // The default extension as a suffix: "pdf" for "pdf", ".pdf" or "*.pdf"; "" for none.
  CString GetExtension() const;

  CString m_initialFolder;
  CString m_title;

 private:
  wxWindow* m_parent;
  BOOL m_open;
  DWORD m_flags;
  CString m_defaultExtension;
  std::vector<char> m_file;
  std::vector<char> m_fileTitle;
  CString m_filter;
};

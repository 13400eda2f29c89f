// The system's open or save dialog with the class-library wrapper's buffers: the file path (at most
// 259 characters), the file title (63), the filter with every '|' turned into a NUL, the default
// extension and the flags. The buffers are filled without a display; DoModal shows the toolkit's file
// dialog and leaves the chosen path in the file buffer.
#pragma once

#include "platform/String.h"
#include "platform/Win32Types.h"

#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004

#define MYFILEDIALOG_FILE_SIZE 260
#define MYFILEDIALOG_TITLE_SIZE 64

class CMyFileDialog {
 public:
  CMyFileDialog(void* parent, BOOL open, LPCTSTR filter, LPCTSTR defaultExtension, LPCTSTR initialFile, DWORD flags);

  // wxID_OK or wxID_CANCEL (also when no window can be shown).
  int DoModal();

  const char* GetFileBuffer() const { return m_file; }
  const CString& GetFilter() const { return m_filter; }
  // The filter as the toolkit's wildcard: "description|pattern|..." without the closing empty items.
  CString GetWildcard() const;

  CString m_initialFolder;
  CString m_title;

 private:
  BOOL m_open;
  DWORD m_flags;
  CString m_defaultExtension;
  char m_file[MYFILEDIALOG_FILE_SIZE] = {0};
  char m_fileTitle[MYFILEDIALOG_TITLE_SIZE] = {0};
  CString m_filter;
};

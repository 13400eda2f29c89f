// The folder picker of the console's pages: the toolkit's folder dialog opened on a start folder,
// optionally kept below a root folder, with a caption and a prompt. The page sets the members before
// DoBrowse and reads m_selectedPath after it; a cancelled browse leaves m_selectedPath as it was.
#pragma once

// Ours first: the toolkit's headers then keep their own _T.
#include "platform/String.h"
#include "platform/Win32Types.h"

#include <wx/window.h>

// The browse flags of the shell's folder browser, kept as the page sets them.
#define BIF_RETURNONLYFSDIRS 0x001
#define BIF_RETURNFSANCESTORS 0x008
#define BIF_EDITBOX 0x010
#define BIF_NEWDIALOGSTYLE 0x040
#define BIF_NONEWFOLDERBUTTON 0x200

// In SHBrowseForFolder's place: no shell allocator (SHGetMalloc), item lists (ParseDisplayName,
// SHGetPathFromIDList) or callback; the start folder (BFFM_SETSELECTION) and the caption that
// BFFM_INITIALIZED set are the dialog's own, and SelectionChanged, which BFFM_SELCHANGED asked (its
// BFFM_SETSTATUSTEXT and BFFM_ENABLEOK answers), is asked once about the chosen folder. GTK's chooser
// has no status line, so BIF_STATUSTEXT has no counterpart.

class CDirDialog {
 public:
  virtual ~CDirDialog() = default;

  // TRUE when a folder was chosen (and, with a root, lies below it); FALSE when cancelled, when the root
  // is no folder (nothing is shown then) or when SelectionChanged refused the choice.
  BOOL DoBrowse(wxWindow* owner = nullptr);
  // Asked about the chosen folder before it is taken; the base takes every folder.
  virtual BOOL SelectionChanged(const CString& path, CString& status);

  // The start folder as the dialog gets it: trailing white space cut, then one trailing '\' or '/'.
  static CString TrimStartFolder(const CString& folder);
  // TRUE when the path is the root or below it (by path components).
  static BOOL IsBelowRoot(const CString& path, const CString& root);

  CString m_caption;
  CString m_selectedPath;
  CString m_rootFolder;
  CString m_startFolder;
  CString m_prompt;
  int m_image = 0;
  BOOL m_statusLine = FALSE;
  UINT m_browseFlags = BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE |
                       BIF_NONEWFOLDERBUTTON;
};

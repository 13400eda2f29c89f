// The directory container browser of the printer rights dialog: a tree of the organisational units
// and containers below a root path ("LDAP://dc=..."), read one level at a time through the directory
// library, opened down to the current path; OK gives the LDAP path of the chosen container. There is
// no system picker for directory containers here, so the console brings its own. The logic (the
// listing and the path rules) runs without a display; DoModal shows a CContainerBrowserWindow.
#pragma once

#include "console/ui/ControlTexts.h"
#include "platform/Array.h"

// DoModal's answer when the root cannot be read (GetError says why); nothing is shown then.
#define CONTAINER_BROWSER_FAILED (-1)

class CContainerBrowserDlg {
 public:
  struct TContainer {
    CString name;
    CString path;  // LDAP path
  };

  explicit CContainerBrowserDlg(wxWindow* owner = nullptr) : m_owner(owner) {}

  void SetCaption(const CString& caption) { m_caption = caption; }
  void SetTitle(const CString& title) { m_title = title; }
  void SetRoot(const CString& root) { m_root = root; }
  // The path to open the tree at; after OK the chosen one.
  void SetPath(const CString& path) { m_path = path; }
  const CString& GetCaption() const { return m_caption; }
  const CString& GetTitle() const { return m_title; }
  const CString& GetRoot() const { return m_root; }
  const CString& GetPath() const { return m_path; }
  const CString& GetError() const { return m_error; }

  // The organisational units and containers one level below the path (a copy: it may be one of the
  // children), sorted by name without case; FALSE with the directory's error text.
  BOOL ListChildren(CString path, CArray<TContainer>& children);
  // TRUE when the path is the container or lies below it (DNs compared without case).
  static BOOL IsWithin(const CString& path, const CString& container);

  // wxID_OK, wxID_CANCEL or CONTAINER_BROWSER_FAILED.
  int DoModal();

 private:
  wxWindow* m_owner;
  CString m_caption, m_title, m_root, m_path, m_error;
};

/*
 * Supplies the browser window with directory levels and path rules, and holds the settings and
 * result both share. DoModal reads the root's children first and hands them to the window, which
 * calls ListChildren again for each branch opened.
 */
#include "console/ui/ContainerBrowserDlg.h"

#include "commonlibcpp/ads/ADsError.h"
#include "commonlibcpp/ads/ADsHelpers.h"
#include "commonlibcpp/ads/ActiveDirectoryServices.h"
#include "console/ui/ContainerBrowserWindow.h"

#include <algorithm>

namespace {

CString DNOf(const CString& path) {
  CString server, dn;
  // A path that does not split as an LDAP path is taken as a DN already.
  if (!SplitLDAPPath(path, server, dn)) dn = path;
  dn.MakeLower();
  return dn;
}

}  // namespace

BOOL CContainerBrowserDlg::ListChildren(CString path, CArray<TContainer>& children) {
  children.RemoveAll();
  CActiveDirectoryServices directory("", "");
  CArray<CADsContainerEntry> entries;
  if (!directory.GetADOUsFromPath(path, entries, ADS_SCOPE_ONELEVEL)) {
    // The children were emptied beforehand, so a failed read leaves no old ones.
    m_error = GetADsErrorText(directory.GetLastResult());
    return FALSE;
  }
  for (const CADsContainerEntry& entry : entries) {
    TContainer child;
    child.name = entry.m_name;
    // The prefix must fit the entry's kind, since the path built here is used to read the next
    // level.
    child.path = MakeChildPath(path, entry.m_name, entry.m_kind == ADS_CONTAINER_OU ? "OU" : "CN");
    children.Add(child);
  }
  std::stable_sort(children.begin(), children.end(),
                   [](const TContainer& a, const TContainer& b) { return a.name.CompareNoCase(b.name) < 0; });
  return TRUE;
}

BOOL CContainerBrowserDlg::IsWithin(const CString& path, const CString& container) {
  CString inner = DNOf(path), outer = DNOf(container);
  if (inner == outer) return TRUE;
  // The comma makes the match start at a whole DN component: "ou=a,dc=x" lies within "dc=x"
  // because it ends in ",dc=x".
  return inner.GetLength() > outer.GetLength() && inner.Right(outer.GetLength() + 1) == "," + outer;
}

int CContainerBrowserDlg::DoModal() {
  CArray<TContainer> top;
  if (!ListChildren(m_root, top)) return CONTAINER_BROWSER_FAILED;
  CContainerBrowserWindow window(m_owner, *this, top);
  return window.ShowModal();
}

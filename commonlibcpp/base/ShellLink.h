// One shortcut as a freedesktop .desktop file (the freedesktop Desktop Entry format): the target and its
// arguments are the Exec line (target first), the working folder Path, the description Comment, the
// icon Icon (its index X-Trovanel-IconIndex) and the show command X-Trovanel-ShowCommand; Name is the
// file's name without ".desktop". Files are written whole (a new file renamed over the old, 0644),
// relative to their folder as PortFolder opens and checks it: no link is followed on the way or at the
// file, and a folder one other account may change is written with that account's rights.
#pragma once

#include <memory>

#include "commonlibcpp/base/DesktopEntry.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

class CShellLink {
 public:
  CShellLink() = default;
  ~CShellLink() { Close(); }
  CShellLink(const CShellLink&) = delete;
  CShellLink& operator=(const CShellLink&) = delete;

  // An empty shortcut for the file; there is no component system to start, so it always succeeds.
  BOOL Create(LPCTSTR linkPath);
  // Writes the file, creating its missing folders (0755); ERROR_ACCESS_DENIED for a link on the way or a
  // folder PortFolder refuses.
  BOOL Save();
  // Reads the file; FALSE when it cannot be read or is not a desktop entry.
  BOOL Load();
  // Texts of the Windows-style argument line are joined with its quoting rules (platform/Process.h).
  BOOL GetInfo(CString* target, CString* workingDir, CString* arguments, CString* description, CString* iconPath,
               int* iconIndex, int* showCommand);
  BOOL SetInfo(LPCTSTR target, LPCTSTR workingDir, LPCTSTR arguments, LPCTSTR description, LPCTSTR iconPath,
               int iconIndex, int showCommand);
  void Close();

  const CString& GetLinkPath() const { return m_linkPath; }

 private:
  CString m_linkPath;
  std::unique_ptr<CDesktopEntry> m_link;
};

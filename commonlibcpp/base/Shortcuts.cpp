/*
 * Creates and removes .desktop files in the special folders and copies ANSI text into fixed UTF-16
 * buffers. Creating a shortcut runs a short-lived CShellLink through Create, SetInfo and Save;
 * removing one unlinks the file and then clears away emptied sub-folders. The autostart functions
 * share one path rule, so that testing, enabling and disabling meet at the same file.
 */
#include "commonlibcpp/base/Shortcuts.h"

#include <unistd.h>

#include <filesystem>
#include <string>

#include "commonlibcpp/base/PathUtils.h"
#include "commonlibcpp/base/ShellLink.h"
#include "commonlibcpp/base/ShellFolders.h"
#include "platform/CodePage.h"

namespace {

CString LinkFolder(int csidl, LPCTSTR subFolder) {
  CString folder = GetSpecialFolderPath(csidl);
  if (subFolder && *subFolder) {
    CString relative(subFolder);
    // Without this a backslash would be part of one folder's name instead of parting two.
    relative.Replace('\\', '/');
    folder = CombinePath(folder, relative);
  }
  return folder;
}

CString StartupLinkPath(LPCTSTR programPath) {
  CString name = GetPathPart(programPath, 1);
  int dot = name.ReverseFind('.');
  // A dot in first place is kept: tool.exe becomes tool, but .tool stays .tool. The program's
  // folder plays no part, so equal file names share one entry.
  if (dot > 0) name = name.Left(dot);
  return CombinePath(GetSpecialFolderPath(CSIDL_STARTUP), name, "desktop");
}

BOOL CreateLink(const CString& path, LPCTSTR target, LPCTSTR workingDir, LPCTSTR arguments) {
  CShellLink link;
  // The chain stops at the first step that fails, so a half-filled entry is never saved. The null
  // texts leave comment and icon unset.
  return link.Create(path) && link.SetInfo(target, workingDir, arguments, nullptr, nullptr, 0, 1) && link.Save();
}

// Removes the empty folders from the link's folder up to (not including) the special folder.
void RemoveEmptyFolders(CString folder, const CString& top) {
  while (folder != top && folder.GetLength() > top.GetLength() && folder.Left(top.GetLength()) == top) {
    // rmdir refuses a folder that still holds something, and its parents then fail as well, so the
    // result needs no test. With top /u/apps and folder /u/apps/A/B it tries B, then A, and stops
    // at /u/apps.
    rmdir(folder);
    int slash = folder.ReverseFind('/');
    if (slash < 0) return;
    folder = folder.Left(slash);
  }
}

}  // namespace

BOOL SetShortcut(int csidl, LPCTSTR name, LPCTSTR target, LPCTSTR workingDir, LPCTSTR arguments, LPCTSTR subFolder,
                 BOOL create) {
  CString folder = LinkFolder(csidl, subFolder);
  CString path = CombinePath(folder, name, "desktop");
  if (create) return CreateLink(path, target, workingDir, arguments);
  unlink(path);
  RemoveEmptyFolders(folder, GetSpecialFolderPath(csidl));
  return TRUE;
}

BOOL SetCommonProgramsShortcut(LPCTSTR name, LPCTSTR target, LPCTSTR workingDir, LPCTSTR arguments,
                               LPCTSTR subFolder, BOOL create) {
  return SetShortcut(CSIDL_COMMON_PROGRAMS, name, target, workingDir, arguments, subFolder, create);
}

BOOL SetUserProgramsShortcut(LPCTSTR name, LPCTSTR target, LPCTSTR workingDir, LPCTSTR arguments,
                             LPCTSTR subFolder, BOOL create) {
  return SetShortcut(CSIDL_PROGRAMS, name, target, workingDir, arguments, subFolder, create);
}

BOOL IsRunAtStartup(LPCTSTR programPath) { return FileExists(StartupLinkPath(programPath)); }

// Reports no failure; IsRunAtStartup tells afterwards whether the entry is there.
void SetRunAtStartup(LPCTSTR programPath, BOOL enable) {
  CString path = StartupLinkPath(programPath);
  if (enable) {
    CreateLink(path, programPath, nullptr, nullptr);
  } else {
    unlink(path);
  }
}

WCHAR* AnsiToWide(const char* text, WCHAR* buffer, int size) {
  // With no room even for the NUL the buffer is left untouched.
  if (size <= 0) return buffer;
  std::u16string wide = TextToUtf16(AnsiToText(text ? text : "").GetString());
  // One unit is kept for the NUL: size 4 and the text abcd give abc.
  size_t count = std::min(wide.size(), static_cast<size_t>(size - 1));
  for (size_t i = 0; i < count; ++i) buffer[i] = static_cast<WCHAR>(wide[i]);
  buffer[count] = 0;
  return buffer;
}

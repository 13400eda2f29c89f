/*
 * Creates a uniquely named folder on construction and deletes it with its contents on destruction,
 * unless it was kept or never made.
 */
#include "client/installers/PrivateFolder.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include "commonlibcpp/base/PathUtils.h"
#include "commonlibcpp/base/SystemUtils.h"
#include "platform/Environment.h"
#include "platform/WinError.h"

CPrivateFolder::CPrivateFolder(const char* prefix) {
  CString base = GetPrivateTempFolder();
  if (base.IsEmpty()) return;
  std::string pattern = CombinePath(base, prefix).str() + "-XXXXXX";
  // mkdtemp replaces the X's in place, so the pattern is the folder's real name only after
  // success.
  if (mkdtemp(pattern.data())) {
    m_path = pattern;
  } else {
    SetLastError(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND);
  }
}

CPrivateFolder::~CPrivateFolder() {
  if (!m_path.IsEmpty() && !m_keep) RemoveDirectoryTree(m_path);
}

CString CPrivateFolder::File(const char* name) const { return CombinePath(m_path, name); }


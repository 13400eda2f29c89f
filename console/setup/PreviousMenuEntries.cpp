#include "console/setup/PreviousMenuEntries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "commonlibcpp/base/PathUtils.h"
#include "platform/Module.h"
#include "platform/PortFolder.h"
#include "platform/WinError.h"

namespace {

const char kBrevok[] = "usr/local/share/applications/Brevok";
const char kServerFolder[] = "usr/local/share/applications/Brevok/Trovanel Server";
const char* const kEntries[] = {"Trovanel Administrator.desktop", "Uninstall Trovanel.desktop"};

// Removes the last name of the path (below the root) relative to its checked folder: a regular file, or a
// folder when it is empty. "" when it went or was not there (or, for a folder, still holds something).
CString RemoveByName(const CString& path, bool folder) {
  PortFolder parent;
  CString name;
  DWORD rc = parent.Open(path, name);
  if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND) return "";
  struct stat st{};
  if (rc != ERROR_SUCCESS) {
    // Only said for an entry that is there (looked up through the links only to say so).
    if (lstat(path, &st) != 0) return "";
    return "a link or a folder that other accounts may change on its way";
  }
  if (fstatat(parent.Descriptor(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? CString() : CString(strerror(errno));
  }
  if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) return folder ? "not a folder" : "not a regular file";
  if (unlinkat(parent.Descriptor(), name, folder ? AT_REMOVEDIR : 0) == 0 || errno == ENOENT) return "";
  if (folder && (errno == ENOTEMPTY || errno == EEXIST)) return "";
  return strerror(errno);
}

}  // namespace

std::vector<CString> RemovePreviousMenuEntries() {
  CString server = TrovanelRootPath(kServerFolder);
  // The entries first, then the folders from the inside out.
  const struct {
    CString path;
    bool folder;
  } names[] = {{CombinePath(server, kEntries[0]), false},
               {CombinePath(server, kEntries[1]), false},
               {server, true},
               {TrovanelRootPath(kBrevok), true}};
  std::vector<CString> left;
  for (const auto& name : names) {
    CString reason = RemoveByName(name.path, name.folder);
    if (!reason.IsEmpty()) left.push_back(FormatString("'%s' stays: %s", name.path.GetString(), reason.GetString()));
  }
  return left;
}

/*
 * Descends one level at a time, holding one level open between steps, and tells a link from other
 * obstacles when a level will not open.
 */
#include "platform/FolderWalk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Each level of a walk is opened as a path only and never through a link.
const int kLevelFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

}  // namespace

CString WalkRefusal(int at, const CString& name, int error) {
  struct stat info{};
  if (error == ENOTDIR && fstatat(at, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) return "a link";
  return error == ENOTDIR ? CString("not a folder") : CString(strerror(error));
}

int WalkDown(int root, CString walked, const std::vector<CString>& names, CString& reason, mode_t mode) {
  // A duplicate, because the loop closes each level it leaves and the caller's root must stay
  // open.
  int at = fcntl(root, F_DUPFD_CLOEXEC, 0);
  for (size_t i = 0; at >= 0 && i < names.size(); ++i) {
    walked += "/" + names[i];
    int folder = openat(at, names[i], kLevelFlags);
    // EEXIST means the level appeared since the first try, so it is opened like one made here.
    if (folder < 0 && errno == ENOENT && mode && (mkdirat(at, names[i], mode) == 0 || errno == EEXIST)) {
      folder = openat(at, names[i], kLevelFlags);
    }
    if (folder < 0 && errno != ENOENT) {
      reason = FormatString("'%s' on its way is %s", walked.GetString(), WalkRefusal(at, names[i], errno).GetString());
    }
    close(at);
    at = folder;
  }
  return at;
}

#include "platform/FileSystemUser.h"

#include <sys/fsuid.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The system call itself: the C library's setgroups changes every thread of the process.
bool SetThreadGroups(const std::vector<gid_t>& groups) {
  return syscall(SYS_setgroups, groups.size(), groups.data()) == 0;
}

uid_t CurrentFsuid() { return static_cast<uid_t>(setfsuid(static_cast<uid_t>(-1))); }

}  // namespace

FileSystemUser::FileSystemUser(uid_t uid, gid_t gid) {
  // Nested scopes for the same account keep the outer switch. Root's own files (every registry call on
  // the machine's hive) need no system call.
  if (uid == 0 || geteuid() != 0 || CurrentFsuid() == uid) return;
  int count = getgroups(0, nullptr);
  m_groups.resize(count > 0 ? static_cast<size_t>(count) : 0);
  if (count < 0 || getgroups(count, m_groups.data()) != count || !SetThreadGroups({})) {
    m_ok = false;
    return;
  }
  m_switched = true;
  setfsgid(gid);
  setfsuid(uid);
  m_ok = static_cast<gid_t>(setfsgid(static_cast<gid_t>(-1))) == gid && CurrentFsuid() == uid;
  if (!m_ok) Restore();
}

FileSystemUser::~FileSystemUser() { Restore(); }

void FileSystemUser::Restore() {
  if (!m_switched) return;
  setfsuid(geteuid());
  setfsgid(getegid());
  SetThreadGroups(m_groups);
  m_switched = false;
}

#include "service/mobile/ConverterConfinement.h"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

BOOL WriteText(const char* path, const char* text) {
  int file = open(path, O_WRONLY | O_CLOEXEC);
  if (file < 0) return FALSE;
  ssize_t length = static_cast<ssize_t>(strlen(text));
  BOOL written = write(file, text, static_cast<size_t>(length)) == length;
  int code = errno;
  close(file);
  errno = code;
  return written;
}

const unsigned long kHidden = MS_NOSUID | MS_NODEV | MS_NOEXEC;

BOOL SetMountAttributes(const char* path, unsigned int flags, unsigned long long set) {
  mount_attr attributes{};
  attributes.attr_set = set;
  return mount_setattr(AT_FDCWD, path, flags, &attributes, sizeof attributes) == 0;
}

// /tmp is the conversion's own (LibreOffice makes its pipe there), with the mount point of its
// folder; /run is empty (the system bus's socket).
BOOL HideSharedFolders(const char* folder) {
  return mount("tmpfs", "/tmp", "tmpfs", kHidden, "mode=1777,size=" CONVERTER_TMP_LIMIT) == 0 &&
         (mkdir(folder, 0700) == 0 || errno == EEXIST) &&
         mount("tmpfs", "/run", "tmpfs", kHidden | MS_RDONLY, "mode=0755,size=4k,nr_inodes=1") == 0;
}

BOOL SealFiles(const char* folder) {
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return FALSE;
  // The folder's clone is taken while it is still writable.
  int tree = open_tree(AT_FDCWD, folder, OPEN_TREE_CLONE | OPEN_TREE_CLOEXEC);
  if (tree < 0) return FALSE;
  BOOL sealed = SetMountAttributes("/", AT_RECURSIVE, MOUNT_ATTR_RDONLY | MOUNT_ATTR_NOSUID) &&
                HideSharedFolders(folder) &&
                move_mount(tree, "", AT_FDCWD, folder, MOVE_MOUNT_F_EMPTY_PATH) == 0 &&
                mount("proc", "/proc", "proc", kHidden, nullptr) == 0;
  int code = errno;
  close(tree);
  errno = code;
  return sealed;
}

BOOL SetLimits() {
  const struct {
    int resource;
    rlim_t value;
  } limits[] = {{RLIMIT_NPROC, CONVERTER_PROCESS_LIMIT},
                {RLIMIT_AS, CONVERTER_MEMORY_LIMIT_BYTES},
                {RLIMIT_FSIZE, CONVERTER_FILE_SIZE_LIMIT_BYTES},
                {RLIMIT_CPU, CONVERTER_CPU_LIMIT_SECONDS}};
  for (const auto& limit : limits) {
    rlimit now{};
    if (getrlimit(limit.resource, &now) != 0) return FALSE;
    // Never above a lower hard limit the service was given.
    rlim_t value = std::min(now.rlim_max, limit.value);
    rlimit next{value, value};
    if (setrlimit(limit.resource, &next) != 0) return FALSE;
  }
  return TRUE;
}

}  // namespace

ConverterStep EnterConverterNamespaces(const ConverterConfinement& confinement) {
  int kinds = CLONE_NEWNET | CLONE_NEWPID | CLONE_NEWNS | CLONE_NEWIPC;
  // A service that is not root makes them in a user namespace of its own.
  if (unshare(confinement.account.switched ? kinds : kinds | CLONE_NEWUSER) != 0) return kNetwork;
  if (!confinement.account.switched &&
      !(WriteText("/proc/self/setgroups", "deny") && WriteText("/proc/self/uid_map", confinement.uidMap) &&
        WriteText("/proc/self/gid_map", confinement.gidMap))) {
    return kAccount;
  }
  return kConverterReady;
}

ConverterStep SealConverterNamespace(const ConverterConfinement& confinement) {
  if (!SealFiles(confinement.folder)) return kFiles;
  return SetLimits() ? kConverterReady : kLimits;
}

ConverterStep ConfineConverter(const ConverterConfinement& confinement) {
  const ConverterAccount& account = confinement.account;
  if (account.switched && (setgroups(0, nullptr) != 0 || setresgid(account.gid, account.gid, account.gid) != 0 ||
                           setresuid(account.uid, account.uid, account.uid) != 0)) {
    return kAccount;
  }
  // A service that is not root keeps its uid in its namespace: the exec drops the namespace's
  // capabilities.
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return kAccount;
  return kConverterReady;
}

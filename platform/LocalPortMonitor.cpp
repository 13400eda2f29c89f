// The Local Port monitor: each job into a file (a port named by its absolute path), or nowhere for "NUL".
// Everything happens relative to the port's folder as PortFolder opened and checked it, with the rights
// it names: nothing is ever reached through a link, and no account can lead a delivery out of the folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileSystemUser.h"
#include "platform/PortFolder.h"
#include "platform/PortMonitor.h"
#include "platform/Spooler.h"
#include "platform/WinError.h"

namespace {

DWORD ErrnoCode() { return Win32ErrorFromErrno(errno); }

// A new port file is the spooler's account's alone (0600): a job's document is no other account's to
// read. A file already there keeps its owner and mode.
const mode_t kNewPortFileMode = 0600;

mode_t NewFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return kNewPortFileMode & ~mask;
}

class LocalPortMonitor : public PortMonitor {
 public:
  const char* Name() const override { return "Local Port"; }
  const char* DllName() const override { return "localspl.dll"; }
  const char* PortDescription() const override { return "Local Port"; }
  DWORD PortType() const override { return PORT_TYPE_WRITE | PORT_TYPE_READ; }

  DWORD Deliver(const CString& port, const SpoolJob& job) override {
    if (IsNul(port)) return ERROR_SUCCESS;
    PortFolder folder;
    CString name;
    DWORD rc = folder.Open(port, name);
    if (rc != ERROR_SUCCESS) return rc;
    // Opened with the caller's rights: the account the port file is written as may not read it.
    int source = open(job.spoolPath, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (source < 0) return ERROR_SPOOL_FILE_NOT_FOUND;
    {
      FileSystemUser writer(folder.Writer(), folder.WriterGroup());
      rc = writer ? Write(folder, name, job, source) : ERROR_ACCESS_DENIED;
    }
    close(source);
    return rc;
  }

  DWORD Xcv(const CString& port, const CString& command, const BYTE* input, DWORD inputSize, BYTE* output,
            DWORD outputSize, DWORD* needed, bool administrator) override {
    if (!port.IsEmpty() || (command != "AddPort" && command != "DeletePort")) {
      return PortMonitor::Xcv(port, command, input, inputSize, output, outputSize, needed, administrator);
    }
    if (!administrator) return ERROR_ACCESS_DENIED;
    CString name = PortNameOf(input, inputSize, inputSize, 2);
    if (command == "DeletePort") return DeletePort(name);
    DWORD rc = name.IsEmpty() || IsNul(name) ? ERROR_SUCCESS : CheckPort(name);
    return rc == ERROR_SUCCESS ? AddStoredPort(name) : rc;
  }

 private:
  static bool IsNul(const CString& port) { return port.CompareNoCase("NUL") == 0 || port.CompareNoCase("NUL:") == 0; }

  // A port is refused when its folder would be at a delivery; a folder made later is checked then.
  static DWORD CheckPort(const CString& port) {
    PortFolder folder;
    CString name;
    DWORD rc = folder.Open(port, name);
    if (rc == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
    struct stat st{};
    bool link = rc == ERROR_SUCCESS && fstatat(folder.Descriptor(), name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(st.st_mode);
    return link ? ERROR_ACCESS_DENIED : rc;
  }

  // Into a port file that is missing or plain and ours to give, the job is staged and replaces it
  // atomically; into a device, a file with other links or a file we may not give it is written in place.
  // Anything else is refused: a link is never followed, and a FIFO or a socket would hold the delivery.
  static DWORD Write(const PortFolder& folder, const CString& name, const SpoolJob& job, int source) {
    struct stat target{};
    bool exists = fstatat(folder.Descriptor(), name, &target, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) return ErrnoCode();
    if (exists && !TakesJobs(target)) return ERROR_ACCESS_DENIED;
    if (exists && (!S_ISREG(target.st_mode) || target.st_nlink != 1 || !MayGive(folder, target))) {
      return CopyInPlace(folder.Descriptor(), name, source);
    }
    return Replace(folder.Descriptor(), name, job, source, exists ? &target : nullptr);
  }

  static bool MayGive(const PortFolder& folder, const struct stat& target) {
    return folder.Writer() == 0 || (target.st_uid == folder.Writer() && target.st_gid == folder.WriterGroup());
  }

  // A plain file, or a character device (/dev/null, a printer's device such as /dev/usb/lp0).
  static bool TakesJobs(const struct stat& st) { return S_ISREG(st.st_mode) || S_ISCHR(st.st_mode); }

  // Opened without blocking: a FIFO put there since it was looked at would hold open() until a reader
  // came.
  static DWORD CopyInPlace(int dir, const CString& name, int source) {
    int fd = openat(dir, name, O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return ErrnoCode();
    DWORD rc = PrepareInPlace(fd);
    if (rc == ERROR_SUCCESS) rc = CopySpoolData(source, fd, kPortStallMilliseconds);
    if (close(fd) != 0 && rc == ERROR_SUCCESS) rc = ErrnoCode();
    return rc;
  }

  // What was opened must take jobs as well. A device stays non-blocking, so that a job it takes nothing
  // of ends at the stall bound; a plain file is emptied only now and written blocking.
  static DWORD PrepareInPlace(int fd) {
    struct stat opened{};
    if (fstat(fd, &opened) != 0) return ErrnoCode();
    if (!TakesJobs(opened)) return ERROR_ACCESS_DENIED;
    if (S_ISCHR(opened.st_mode)) return ERROR_SUCCESS;
    bool blocking = fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0;
    return blocking && ftruncate(fd, 0) == 0 ? ERROR_SUCCESS : ErrnoCode();
  }

  // The job takes the former file's owner and mode (or those of a new file) under a name of its own
  // beside the port file, and only then replaces it: a delivery at the same time never finds a port file
  // with a transient 0600 (and would give it to its own job). The spool file keeps its 0600 while it is
  // in the spool folder.
  static DWORD Replace(int dir, const CString& name, const SpoolJob& job, int source, const struct stat* target) {
    CString staged = FormatString("%s.%05u.SPL", name.GetString(), job.id);
    int fd = -1;
    DWORD rc = Stage(dir, staged, job, source, fd);
    if (rc != ERROR_SUCCESS) return rc;
    bool given = !target || fchown(fd, target->st_uid, target->st_gid) == 0;
    given = given && fchmod(fd, target ? target->st_mode & 07777 : NewFileMode()) == 0;
    rc = given ? ERROR_SUCCESS : ErrnoCode();
    if (fd != source && close(fd) != 0 && rc == ERROR_SUCCESS) rc = ErrnoCode();
    if (rc == ERROR_SUCCESS && renameat(dir, staged, dir, name) != 0) rc = ErrnoCode();
    if (rc != ERROR_SUCCESS) unlinkat(dir, staged, 0);
    return rc;
  }

  // The spool file itself moves beside the port file when it can (the same file system, and the writer
  // may take it out of the spool folder): no second copy of the data is written. Else a new file of that
  // name gets a copy. fd receives the staged file's descriptor (source when it moved).
  static DWORD Stage(int dir, const CString& staged, const SpoolJob& job, int source, int& fd) {
    if (renameat(AT_FDCWD, job.spoolPath, dir, staged) == 0) {
      fd = source;
      return ERROR_SUCCESS;
    }
    fd = openat(dir, staged, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewPortFileMode);
    if (fd < 0) return ErrnoCode();
    DWORD rc = CopySpoolData(source, fd);
    if (rc == ERROR_SUCCESS) return rc;
    close(fd);
    unlinkat(dir, staged, 0);
    return rc;
  }
};

}  // namespace

PortMonitor& LocalMonitor() {
  static LocalPortMonitor monitor;
  return monitor;
}

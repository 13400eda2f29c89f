/*
 * Moves files into a conversion's folder and its result out again. Create takes the account, makes
 * the folder and copies the source; AddFile may add more; HandOver then changes the owner of
 * everything listed in m_made, so files have to be added before it. TakeBack copies a result out
 * after checking it. Work inside the folder goes through the descriptor m_folder, and the account
 * is looked up per thread, so these calls belong on one thread.
 */
#include "service/mobile/ConverterFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/base/PathUtils.h"
#include "platform/WinError.h"
#include "service/mobile/UploadFiles.h"

namespace {

CString ErrnoText() { return GetErrorText(Win32ErrorFromErrno(errno)); }

// A write may accept fewer bytes than asked, so the rest is retried from where it stopped; an
// interrupted call is simply repeated.
BOOL WriteAll(int to, const char* bytes, size_t length) {
  while (length > 0) {
    ssize_t written = write(to, bytes, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return FALSE;
    bytes += written;
    length -= static_cast<size_t>(written);
  }
  return TRUE;
}

BOOL CopyBytes(int from, int to) {
  char buffer[65536];
  for (;;) {
    ssize_t got = read(from, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // Zero is the end of the file and success; a negative result is an error, with errno left for
    // the caller.
    if (got <= 0) return got == 0;
    if (!WriteAll(to, buffer, static_cast<size_t>(got))) return FALSE;
  }
}

}  // namespace

CConverterFolder::~CConverterFolder() {
  if (m_folder >= 0) close(m_folder);
  // m_account is destroyed after this body, so the uid becomes free for another conversion only
  // once the removal has been attempted.
  if (!m_path.IsEmpty()) RemoveDirectoryTree(m_path);
}

BOOL CConverterFolder::Create(const CString& source, CString& error) {
  if (!m_account.Take(error)) return FALSE;
  if (!CreateRequestFolder("/tmp", "trovanel-convert-", m_path)) {
    error = GetLastErrorText();
    return FALSE;
  }
  m_folder = open(m_path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  int from = open(source, O_RDONLY | O_CLOEXEC);
  if (m_folder < 0 || from < 0) {
    // The text is taken before close, which could change errno.
    error = ErrnoText();
    if (from >= 0) close(from);
    return FALSE;
  }
  m_source = GetPathPart(source, 1);
  BOOL made = MakeFile(m_source, from, CString(), error);
  close(from);
  return made;
}

BOOL CConverterFolder::AddFile(const CString& relative, const CString& content, CString& error) {
  return MakeFile(relative, -1, content, error);
}

BOOL CConverterFolder::MakeFile(const CString& relative, int from, const CString& content, CString& error) {
  // For "a/b/c.txt" this makes "a", then "a/b", and records each; a folder that already exists is
  // accepted.
  for (int slash = relative.Find('/'); slash > 0; slash = relative.Find('/', slash + 1)) {
    CString folder = relative.Left(slash);
    if (mkdirat(m_folder, folder, 0700) != 0 && errno != EEXIST) {
      error = ErrnoText();
      return FALSE;
    }
    m_made.push_back(folder);
  }
  // O_EXCL makes a second file of the same name fail instead of overwriting the first.
  int to = openat(m_folder, relative, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (to < 0) {
    error = ErrnoText();
    return FALSE;
  }
  m_made.push_back(relative);
  BOOL written = from >= 0 ? CopyBytes(from, to)
                           : WriteAll(to, content.GetString(), static_cast<size_t>(content.GetLength()));
  if (!written) error = ErrnoText();
  close(to);
  return written;
}

BOOL CConverterFolder::HandOver(CString& error) {
  ConverterAccount account = GetConverterAccount();
  // Without a switch the converter runs as the service's own account, which already owns the
  // files.
  if (!account.switched) return TRUE;
  for (const CString& relative : m_made) {
    if (fchownat(m_folder, relative, account.uid, account.gid, AT_SYMLINK_NOFOLLOW) != 0) {
      error = ErrnoText();
      return FALSE;
    }
  }
  // The folder itself goes last, so it is still the service's own while its entries change owner.
  if (fchown(m_folder, account.uid, account.gid) == 0) return TRUE;
  error = ErrnoText();
  return FALSE;
}

BOOL CConverterFolder::TakeBack(const CString& name, const CString& target, ULONGLONG maxBytes) const {
  // O_NONBLOCK keeps the open from waiting if the name is a FIFO.
  int from = openat(m_folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (from < 0) return FALSE;
  struct stat status {};
  // The checks use the open descriptor, so they concern the very file that is copied, even if the
  // name is replaced meanwhile. An empty result is refused.
  BOOL taken = fstat(from, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == GetConverterAccount().uid &&
               status.st_nlink == 1 && status.st_size > 0 && static_cast<ULONGLONG>(status.st_size) <= maxBytes;
  if (taken) {
    int to = open(target, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    taken = to >= 0 && CopyBytes(from, to);
    if (to >= 0) close(to);
    // Removes a partial copy, but leaves the target alone when the open failed, since it may be a
    // file that already existed.
    if (to >= 0 && !taken) unlink(target);
  }
  close(from);
  return taken;
}

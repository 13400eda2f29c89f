/*
 * Keeps a file's descriptor in a handle object, so that one handle serves both CFile and the
 * Win32-style calls. Open and OpenAt pass their new descriptor to Adopt, which either stores the
 * handle or fills the caller's exception. The other members fetch the descriptor from the handle
 * at each call and throw on failure, while the free functions return a failure value and set the
 * last error. In both, errno is turned into a Win32 code straight after the failing call, before
 * another call can change it.
 */
#include "platform/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/SystemTime.h"
#include "platform/WinError.h"

namespace {

// Owns the descriptor, which stays open exactly as long as this object lives.
class FileHandle : public HandleObject {
 public:
  explicit FileHandle(int fd) : m_fd(fd) {}
  ~FileHandle() override { ::close(m_fd); }
  int Descriptor() const { return m_fd; }

 private:
  int m_fd;
};

// modeCreateNew wins over modeCreate, and modeNoTruncate counts only beside modeCreate: modeCreate
// | modeWrite (0x1001) gives O_WRONLY, O_CREAT and O_TRUNC, and adding modeNoTruncate (0x3001)
// drops O_TRUNC so the content stays.
int OpenFlagsFor(UINT openFlags) {
  int flags = O_CLOEXEC;
  switch (openFlags & 3) {
    case CFile::modeWrite: flags |= O_WRONLY; break;
    case CFile::modeReadWrite: flags |= O_RDWR; break;
    default: flags |= O_RDONLY; break;
  }
  if (openFlags & CFile::modeCreateNew) {
    flags |= O_CREAT | O_EXCL;
  } else if (openFlags & CFile::modeCreate) {
    flags |= O_CREAT;
    if (!(openFlags & CFile::modeNoTruncate)) flags |= O_TRUNC;
  }
  return flags;
}

BOOL FailWith(DWORD code) {
  SetLastError(code);
  return FALSE;
}

}  // namespace

// Several codes share one cause; the exception keeps the exact code in m_lOsError.
int CFileException::OsErrorToException(LONG osError) {
  switch (osError) {
    case ERROR_SUCCESS: return none;
    case ERROR_FILE_NOT_FOUND: return fileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE: return badPath;
    case ERROR_TOO_MANY_OPEN_FILES: return tooManyOpenFiles;
    case ERROR_ACCESS_DENIED: return accessDenied;
    case ERROR_INVALID_HANDLE: return invalidFile;
    case ERROR_SHARING_VIOLATION: return sharingViolation;
    case ERROR_LOCK_VIOLATION: return lockViolation;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return diskFull;
    case ERROR_HANDLE_EOF: return endOfFile;
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE: return hardIO;
    default: return genericException;
  }
}

void CFileException::ThrowOsError(LONG osError, const char* fileName) {
  throw CFileException(OsErrorToException(osError), osError, fileName);
}

CFile::~CFile() { Abort(); }

BOOL CFile::Open(const char* fileName, UINT openFlags, CFileException* error) {
  // The object holds one file at a time: the earlier one is closed first, even if the new open
  // then fails.
  if (m_hFile != INVALID_HANDLE_VALUE) Abort();
  return Adopt(::open(fileName ? fileName : "", OpenFlagsFor(openFlags), 0666), fileName, error);
}

BOOL CFile::OpenAt(int folder, const char* name, const char* filePath, UINT openFlags, unsigned mode,
                   CFileException* error) {
  if (m_hFile != INVALID_HANDLE_VALUE) Abort();
  return Adopt(::openat(folder, name ? name : "", OpenFlagsFor(openFlags) | O_NOFOLLOW, mode), filePath, error);
}

// Must directly follow the open, since a negative fd is explained by errno. The path is stored
// first and so is kept on failure too. Folders are tested for because a read-only open of one
// succeeds on Linux.
BOOL CFile::Adopt(int fd, const char* fileName, CFileException* error) {
  m_strFileName = fileName;
  struct stat st{};
  DWORD code = ERROR_SUCCESS;
  if (fd < 0) {
    code = SetLastErrorFromErrno();
  } else if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    code = ERROR_ACCESS_DENIED;
    SetLastError(code);
  }
  if (code != ERROR_SUCCESS) {
    if (error) *error = CFileException(CFileException::OsErrorToException(static_cast<LONG>(code)),
                                       static_cast<LONG>(code), fileName);
    return FALSE;
  }
  m_hFile = new FileHandle(fd);
  return TRUE;
}

void CFile::Close() { Abort(); }

void CFile::Abort() {
  if (m_hFile == INVALID_HANDLE_VALUE) return;
  CloseHandle(m_hFile);
  m_hFile = INVALID_HANDLE_VALUE;
}

int CFile::Descriptor() const {
  int fd = FileHandleDescriptor(m_hFile);
  if (fd < 0) CFileException::ThrowOsError(ERROR_INVALID_HANDLE, m_strFileName);
  return fd;
}

void CFile::ThrowLastError() const {
  CFileException::ThrowOsError(static_cast<LONG>(SetLastErrorFromErrno()), m_strFileName);
}

ULONGLONG CFile::GetPosition() const {
  off_t at = ::lseek(Descriptor(), 0, SEEK_CUR);
  if (at < 0) ThrowLastError();
  return static_cast<ULONGLONG>(at);
}

ULONGLONG CFile::Seek(LONGLONG offset, UINT from) {
  int whence = from == end ? SEEK_END : from == current ? SEEK_CUR : SEEK_SET;
  off_t at = ::lseek(Descriptor(), static_cast<off_t>(offset), whence);
  if (at < 0) {
    // The cause is badSeek whatever the error was; the code itself travels in m_lOsError.
    SetLastErrorFromErrno();
    throw CFileException(CFileException::badSeek, static_cast<LONG>(GetLastError()), m_strFileName);
  }
  return static_cast<ULONGLONG>(at);
}

ULONGLONG CFile::GetLength() const {
  struct stat st{};
  if (fstat(Descriptor(), &st) != 0) ThrowLastError();
  return static_cast<ULONGLONG>(st.st_size);
}

void CFile::SetLength(ULONGLONG length) {
  // ftruncate leaves the file position where it was, and bytes added by growing read as zeros.
  if (ftruncate(Descriptor(), static_cast<off_t>(length)) != 0) ThrowLastError();
}

UINT CFile::Read(void* buffer, UINT count) {
  int fd = Descriptor();
  UINT done = 0;
  // A read may return less than asked, so it is repeated until the buffer is full or the file
  // ends: asking 60 bytes' worth of file for 100 gets 60, then 0, and returns 60. A call
  // interrupted by a signal is simply made again.
  while (done < count) {
    ssize_t n = ::read(fd, static_cast<char*>(buffer) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowLastError();
    if (n == 0) break;
    done += static_cast<UINT>(n);
  }
  return done;
}

void CFile::Write(const void* buffer, UINT count) {
  int fd = Descriptor();
  UINT done = 0;
  // A short write goes on from done, so a normal return means the system took all count bytes;
  // after a throw, the bytes written earlier remain in the file.
  while (done < count) {
    ssize_t n = ::write(fd, static_cast<const char*>(buffer) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowLastError();
    done += static_cast<UINT>(n);
  }
}

void CFile::Flush() {
  if (m_hFile == INVALID_HANDLE_VALUE) return;
  // EINVAL and EROFS mean that the descriptor does not support synchronising, as with a pipe, and
  // do not count as failures.
  if (::fsync(Descriptor()) != 0 && errno != EINVAL && errno != EROFS) ThrowLastError();
}

CString CFile::GetFileName() const {
  int slash = m_strFileName.ReverseFind('/');
  return slash < 0 ? m_strFileName : m_strFileName.Mid(slash + 1);
}

CString CFile::GetFileTitle() const {
  CString name = GetFileName();
  int dot = name.ReverseFind('.');
  // A leading dot belongs to the name: ".profile" stays whole, while "a.tar.gz" gives "a.tar".
  return dot <= 0 ? name : name.Left(dot);
}

int FileHandleDescriptor(HANDLE file) {
  if (!file || file == INVALID_HANDLE_VALUE) return -1;
  // The checked cast makes another kind of handle, such as an event's, yield -1.
  auto* handle = dynamic_cast<FileHandle*>(static_cast<HandleObject*>(file));
  return handle ? handle->Descriptor() : -1;
}

DWORD GetFileSize(HANDLE file, DWORD* high) {
  int fd = FileHandleDescriptor(file);
  struct stat st{};
  if (fd < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_FILE_SIZE;
  }
  if (fstat(fd, &st) != 0) {
    SetLastErrorFromErrno();
    return INVALID_FILE_SIZE;
  }
  ULONGLONG size = static_cast<ULONGLONG>(st.st_size);
  // A size of 0x100000005 puts 1 in *high and returns 5; without high, the upper half is lost to
  // the caller.
  if (high) *high = static_cast<DWORD>(size >> 32);
  SetLastError(NO_ERROR);
  return static_cast<DWORD>(size & 0xFFFFFFFFu);
}

BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) {
  int fd = FileHandleDescriptor(file);
  if (fd < 0) return FailWith(ERROR_INVALID_HANDLE);
  struct statx st{};
  if (statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) {
    SetLastErrorFromErrno();
    return FALSE;
  }
  auto convert = [](const statx_timestamp& t) { return FileTimeFromTimespec(timespec{t.tv_sec, t.tv_nsec}); };
  // The returned mask, not the requested one, tells whether stx_btime was filled in.
  if (creation) *creation = convert((st.stx_mask & STATX_BTIME) ? st.stx_btime : st.stx_mtime);
  if (lastAccess) *lastAccess = convert(st.stx_atime);
  if (lastWrite) *lastWrite = convert(st.stx_mtime);
  return TRUE;
}

BOOL SetFileTime(HANDLE file, const FILETIME* /*creation*/, const FILETIME* lastAccess, const FILETIME* lastWrite) {
  int fd = FileHandleDescriptor(file);
  if (fd < 0) return FailWith(ERROR_INVALID_HANDLE);
  // UTIME_OMIT leaves a time untouched, so each of the two (access first, then write) can be set
  // alone.
  timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
  if (lastAccess) times[0] = TimespecFromFileTime(*lastAccess);
  if (lastWrite) times[1] = TimespecFromFileTime(*lastWrite);
  if (futimens(fd, times) != 0) {
    SetLastErrorFromErrno();
    return FALSE;
  }
  return TRUE;
}

// CFile and CFileException: the class library's binary file over a POSIX descriptor, and the Win32
// file-handle calls on the handles it holds.
// Linux has no mandatory share modes: the share flags are accepted and have no effect. Descriptors are
// always opened close-on-exec, so modeNoInherit is the default. A folder cannot be opened as a file.
#pragma once

#include "platform/Exception.h"
#include "platform/Handle.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

#define INVALID_FILE_SIZE 0xFFFFFFFFu

// The file exception the class library raises when a read, write or seek fails.
class CFileException : public CException {
 public:
  enum {
    none,
    genericException,
    fileNotFound,
    badPath,
    tooManyOpenFiles,
    accessDenied,
    invalidFile,
    removeCurrentDir,
    directoryFull,
    badSeek,
    hardIO,
    sharingViolation,
    lockViolation,
    diskFull,
    endOfFile
  };

  explicit CFileException(int cause = none, LONG osError = -1, const char* fileName = nullptr)
      : m_cause(cause), m_lOsError(osError), m_strFileName(fileName) {}

  // The cause that stands for a Win32 error number.
  static int OsErrorToException(LONG osError);
  [[noreturn]] static void ThrowOsError(LONG osError, const char* fileName = nullptr);
  const char* what() const noexcept override { return "File exception"; }

  int m_cause;
  LONG m_lOsError;
  CString m_strFileName;
};

class CFile {
 public:
  enum OpenFlags : UINT {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    typeText = 0x4000,
    typeBinary = 0x8000,
    // Creates the file and fails (ERROR_ALREADY_EXISTS) when the name is taken: Win32's CREATE_NEW.
    modeCreateNew = 0x10000
  };
  enum SeekPosition : UINT { begin = 0, current = 1, end = 2 };

  CFile() = default;
  // Closes the file when it is still open.
  virtual ~CFile();
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  // FALSE on failure with the thread's last error set, and the exception filled when one is given.
  virtual BOOL Open(const char* fileName, UINT openFlags, CFileException* error = nullptr);
  // Open for a name beneath the open folder `folder`: a link as the name's last part is refused
  // (O_NOFOLLOW) and a file it creates gets `mode`; GetFilePath gives `filePath`.
  BOOL OpenAt(int folder, const char* name, const char* filePath, UINT openFlags, unsigned mode,
              CFileException* error = nullptr);
  // Closes the handle (a no-op when none is held). The members below raise CFileException on failure.
  virtual void Close();
  virtual ULONGLONG GetPosition() const;
  virtual ULONGLONG Seek(LONGLONG offset, UINT from);
  void SeekToBegin() { Seek(0, begin); }
  ULONGLONG SeekToEnd() { return Seek(0, end); }
  virtual ULONGLONG GetLength() const;
  virtual void SetLength(ULONGLONG length);
  // The bytes read; 0 at the end of the file.
  virtual UINT Read(void* buffer, UINT count);
  virtual void Write(const void* buffer, UINT count);
  virtual void Flush();
  // Closes without raising.
  virtual void Abort();

  // The full path, the name after the last '/', and the name without its extension.
  virtual CString GetFilePath() const { return m_strFileName; }
  virtual CString GetFileName() const;
  virtual CString GetFileTitle() const;
  virtual void SetFilePath(const char* path) { m_strFileName = path; }

  HANDLE m_hFile = INVALID_HANDLE_VALUE;

 protected:
  // The descriptor of m_hFile; raises invalidFile when none is held.
  int Descriptor() const;
  [[noreturn]] void ThrowLastError() const;
  // Takes the descriptor of a file just opened (-1 when the open failed, with errno set); a folder is
  // closed and refused.
  BOOL Adopt(int fd, const char* fileName, CFileException* error);

  CString m_strFileName;
};

// The descriptor behind a file handle of this layer; -1 for any other handle.
int FileHandleDescriptor(HANDLE file);

// The low 32 bits of the size, the high ones in *high; INVALID_FILE_SIZE with the last error set on
// failure (the last error is NO_ERROR when the low part really is INVALID_FILE_SIZE).
DWORD GetFileSize(HANDLE file, DWORD* high);

// Creation is the birth time where the file system records one, else the last write time; a
// creation time cannot be set on Linux and is ignored. Null pointers read or change nothing.
BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite);
BOOL SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* lastAccess, const FILETIME* lastWrite);

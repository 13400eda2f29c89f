#include "commonlibcpp/log/LogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/WinError.h"

BOOL CLogFile::Open(const char* name, Mode mode) {
  Close();
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == append ? O_APPEND : O_TRUNC);
  int fd = open(name, flags, 0644);
  struct stat st{};
  if (fd < 0 || fstat(fd, &st) != 0) {
    SetLastErrorFromErrno();
    if (fd >= 0) close(fd);
    return FALSE;
  }
  m_fd = fd;
  m_length = static_cast<ULONGLONG>(st.st_size);
  return TRUE;
}

void CLogFile::Close() {
  if (m_fd < 0) return;
  close(m_fd);
  m_fd = -1;
  m_length = 0;
}

BOOL CLogFile::Write(const void* data, size_t size) {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t written = write(m_fd, at, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      SetLastErrorFromErrno();
      return FALSE;
    }
    at += written;
    size -= static_cast<size_t>(written);
    m_length += static_cast<ULONGLONG>(written);
  }
  return TRUE;
}

void CLogFile::Flush() {
  if (m_fd >= 0) fdatasync(m_fd);
}

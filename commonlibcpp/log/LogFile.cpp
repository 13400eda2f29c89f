/*
 * Gathers small writes in a 16 KiB block and passes them to a POSIX descriptor. Write adds to the
 * block and drains it when the next piece would not fit; Drain, Flush and Close empty it on
 * request. The class takes no lock, so callers on several threads must serialize their calls.
 */
#include "commonlibcpp/log/LogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/WinError.h"

namespace {

const size_t kBlockSize = 16 * 1024;

}  // namespace

BOOL CLogFile::Open(const char* name, Mode mode) {
  Close();
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == append ? O_APPEND : O_TRUNC);
  int fd = open(name, flags, 0644);
  struct stat st{};
  if (fd < 0 || fstat(fd, &st) != 0) {
    // Taken before close, which may change errno.
    SetLastErrorFromErrno();
    if (fd >= 0) close(fd);
    return FALSE;
  }
  m_fd = fd;
  m_length = static_cast<ULONGLONG>(st.st_size);
  m_block.reserve(kBlockSize);
  return TRUE;
}

void CLogFile::Close() {
  if (m_fd < 0) return;
  Drain();
  close(m_fd);
  m_fd = -1;
  m_length = 0;
}

void CLogFile::Write(const void* data, size_t size) {
  if (m_fd < 0) return;
  // With 16000 bytes held, a 500-byte line would make 16500, over 16384, so the block goes out
  // first. This also keeps the order when a large piece then bypasses the block.
  if (m_block.size() + size > kBlockSize) Drain();
  m_length += size;
  if (size >= kBlockSize) {
    WriteThrough(static_cast<const char*>(data), size);
    return;
  }
  m_block.append(static_cast<const char*>(data), size);
}

void CLogFile::Drain() {
  if (m_fd < 0 || m_block.empty()) return;
  WriteThrough(m_block.data(), m_block.size());
  m_block.clear();
}

void CLogFile::Flush() {
  if (m_fd < 0) return;
  Drain();
  fdatasync(m_fd);
}

void CLogFile::WriteThrough(const char* data, size_t size) {
  while (size > 0) {
    ssize_t written = write(m_fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    // A full disk or a failing device: the lines are lost, as the caller cannot be told.
    if (written <= 0) return;
    data += written;
    size -= static_cast<size_t>(written);
  }
}

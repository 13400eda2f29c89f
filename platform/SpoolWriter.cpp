/*
 * Gathers small writes for a descriptor it does not close, and keeps their order by flushing
 * before a large one bypasses the buffer.
 */
#include "platform/SpoolWriter.h"

#include <unistd.h>

#include <cerrno>

#include "platform/WinError.h"

DWORD SpoolWriter::Write(const char* data, size_t size, DWORD* written) {
  *written = 0;
  if (m_spoiled) return m_spoiled;
  // With 200 KiB gathered, a write of 100 KiB would pass 256: the 200 go out first, then the 100
  // are gathered.
  if (m_buffer.size() + size > kBufferSize) {
    DWORD rc = Flush();
    if (rc != ERROR_SUCCESS) return rc;
  }
  if (size >= kBufferSize) return WriteAll(data, size, written);
  if (m_buffer.capacity() < kBufferSize) m_buffer.reserve(kBufferSize);
  m_buffer.insert(m_buffer.end(), data, data + size);
  *written = static_cast<DWORD>(size);
  return ERROR_SUCCESS;
}

DWORD SpoolWriter::Flush() {
  if (m_spoiled || m_buffer.empty()) return m_spoiled;
  DWORD done = 0;
  DWORD rc = WriteAll(m_buffer.data(), m_buffer.size(), &done);
  m_buffer.clear();
  if (rc != ERROR_SUCCESS) m_spoiled = rc;  // bytes the caller was told were written are lost
  return rc;
}

DWORD SpoolWriter::WriteAll(const char* data, size_t size, DWORD* written) {
  while (*written < size) {
    ssize_t n = write(m_fd, data + *written, size - *written);
    // A signal came before any byte was written, so the same range is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? Win32ErrorFromErrno(errno) : ERROR_WRITE_FAULT;
    *written += static_cast<DWORD>(n);
  }
  return ERROR_SUCCESS;
}

// The bytes of one job on their way into its spool file. Each write() is a system call, so writes
// smaller than the buffer are gathered and reach the file 256 KiB at a time; a larger one goes straight
// through after what was gathered, so the file holds every byte in the order it was written. Bytes taken
// into the buffer count as written; when they later cannot reach the file the document is spoiled, and
// every further write and the flush at its end fail with that error.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/Win32Types.h"

class SpoolWriter {
 public:
  static constexpr size_t kBufferSize = 256 * 1024;

  explicit SpoolWriter(int fd = -1) : m_fd(fd) {}
  // *written is what the spooler accepted: every byte, unless it fails. A Win32 code.
  DWORD Write(const char* data, size_t size, DWORD* written);
  // Hands what was gathered to the file; a Win32 code.
  DWORD Flush();

 private:
  DWORD WriteAll(const char* data, size_t size, DWORD* written);

  int m_fd;
  std::vector<char> m_buffer;
  DWORD m_spoiled = 0;
};

// The open file of a file appender: created or emptied, or created and appended to. Lines are
// gathered in memory and written in blocks: when the block is full and when a caller asks for it
// (Drain, Flush, Close; the appender's flusher drains a block within half a second of its first line)
// — one system call per line would cost more than formatting the line.
#pragma once

#include <string>

#include "platform/Win32Types.h"

class CLogFile {
 public:
  enum Mode { createNew, append };

  CLogFile() = default;
  ~CLogFile() { Close(); }
  CLogFile(const CLogFile&) = delete;
  CLogFile& operator=(const CLogFile&) = delete;

  // FALSE with the last error set.
  BOOL Open(const char* name, Mode mode);
  // Writes what is gathered and closes.
  void Close();
  BOOL IsOpen() const { return m_fd >= 0; }
  // The length including what is still gathered.
  ULONGLONG GetLength() const { return m_length; }
  // Lines wait in memory.
  bool IsGathering() const { return !m_block.empty(); }
  void Write(const void* data, size_t size);
  // Writes what is gathered to the file.
  void Drain();
  // Drain, then force the data to the disk.
  void Flush();

 private:
  void WriteThrough(const char* data, size_t size);

  int m_fd = -1;
  ULONGLONG m_length = 0;
  std::string m_block;
};

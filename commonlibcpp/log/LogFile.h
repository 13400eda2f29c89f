// The open file of a file appender: created or emptied, or created and appended to; it knows its
// length without asking the system on every line.
#pragma once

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
  void Close();
  BOOL IsOpen() const { return m_fd >= 0; }
  ULONGLONG GetLength() const { return m_length; }
  // Writes the whole block; FALSE with the last error set when the system refused part of it.
  BOOL Write(const void* data, size_t size);
  // Forces the written data to the disk.
  void Flush();

 private:
  int m_fd = -1;
  ULONGLONG m_length = 0;
};

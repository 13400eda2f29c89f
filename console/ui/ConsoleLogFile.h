// A text log the console writes for one action (a connection test, a printers list request): created
// anew with mode 0600, never through a link, closed however the action ends.
#pragma once

#include <cstdio>

#include "platform/String.h"
#include "platform/Win32Types.h"

class CConsoleLogFile {
 public:
  explicit CConsoleLogFile(const CString& path);
  ~CConsoleLogFile();
  CConsoleLogFile(const CConsoleLogFile&) = delete;
  CConsoleLogFile& operator=(const CConsoleLogFile&) = delete;

  bool IsOpen() const { return m_file != nullptr; }
  void Write(const CString& text) { fputs(text, m_file); }

 private:
  FILE* m_file = nullptr;
};

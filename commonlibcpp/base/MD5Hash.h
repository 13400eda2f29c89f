// CMD5Hash: MD5 digest texts of buffers, texts and files.
#pragma once

#include <cstddef>

#include "commonlibcpp/base/MD5Context.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

class CMD5Hash {
 public:
  virtual ~CMD5Hash() = default;

  // FALSE when the file cannot be read; the out value is then left as it was.
  BOOL HashFile(const char* path, BYTE digest[16]);
  BOOL HashFileText(const char* path, CString& text);
  BOOL HashBuffer(const void* data, size_t length, CString& text);
  // The digest of the text's bytes in the ANSI code page, without a terminating NUL.
  BOOL HashText(const char* text, CString& hashText);

 private:
  CMD5Context m_context;
};

// Fields of the little-endian records that cross to the port monitors: 32-bit numbers and UTF-16LE
// texts in fixed fields, written and read at their offsets, never through a structure of the host.
#pragma once

#include <string>

#include "platform/String.h"
#include "platform/Win32Types.h"

class CRecordBytes {
 public:
  static void Put32(std::string& record, size_t offset, DWORD value);
  static DWORD Get32(const std::string& record, size_t offset);
  // The text and its NUL into a field of `chars` UTF-16 characters; false (the field untouched) when
  // it holds more than chars - 1 characters.
  static bool PutText(std::string& record, size_t offset, size_t chars, const CString& text);
  // The text up to its NUL, at most the field's characters.
  static CString GetText(const std::string& record, size_t offset, size_t chars);
  // UTF-16 characters of a text.
  static size_t Utf16Length(const CString& text);
};

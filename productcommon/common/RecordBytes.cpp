/*
 * Packs numbers and UTF-16LE texts into a byte string that the caller has already sized, since
 * indexing does not grow it.
 */
#include "productcommon/common/RecordBytes.h"

#include "platform/CodePage.h"

void CRecordBytes::Put32(std::string& record, size_t offset, DWORD value) {
  for (int i = 0; i < 4; ++i) record[offset + i] = static_cast<char>(value >> (8 * i));
}

DWORD CRecordBytes::Get32(const std::string& record, size_t offset) {
  DWORD value = 0;
  // Without the unsigned char step a byte such as 0x80 could sign-extend and set the higher bits
  // too.
  for (int i = 0; i < 4; ++i) value |= static_cast<DWORD>(static_cast<unsigned char>(record[offset + i])) << (8 * i);
  return value;
}

bool CRecordBytes::PutText(std::string& record, size_t offset, size_t chars, const CString& text) {
  std::string wide = TextToUtf16LE(text.str());
  // With chars 4, three characters fit: 6 bytes, then the NUL at bytes 6 and 7.
  if (wide.size() / 2 > chars - 1) return false;
  record.replace(offset, wide.size(), wide);
  record[offset + wide.size()] = '\0';
  record[offset + wide.size() + 1] = '\0';
  return true;
}

CString CRecordBytes::GetText(const std::string& record, size_t offset, size_t chars) {
  size_t length = 0;
  while (length < chars && (record[offset + 2 * length] || record[offset + 2 * length + 1])) ++length;
  return Utf16LEToText(std::string_view(record).substr(offset, 2 * length));
}

size_t CRecordBytes::Utf16Length(const CString& text) { return TextToUtf16LE(text.str()).size() / 2; }

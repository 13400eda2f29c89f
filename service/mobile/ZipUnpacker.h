// The unpacking of an uploaded ZIP archive (minizip) into a folder of the request.
//
// Nothing may leave the folder: an entry whose name is absolute, holds a ".." or "." segment, a
// backslash, a control character or an empty segment refuses the whole archive before anything is
// written. Folder entries are made, never listed. The unpacked size is bounded: the sizes the archive
// declares are added up first, and the bytes really written are counted as they come, so an archive
// that would pass the limit (a ZIP bomb) is refused. Files are created new (O_EXCL, O_NOFOLLOW, 0600).
// A refused or failed archive leaves no file of its own behind (the caller removes the folder).
#pragma once

#include "platform/String.h"
#include "platform/Win32Types.h"
#include "service/mobile/UploadFiles.h"

class CZipUnpacker {
 public:
  explicit CZipUnpacker(unsigned long long sizeLimit) : m_sizeLimit(sizeLimit) {}
  ~CZipUnpacker();
  CZipUnpacker(const CZipUnpacker&) = delete;
  CZipUnpacker& operator=(const CZipUnpacker&) = delete;

  // FALSE with the error text when the archive cannot be opened; an empty archive opens with no item.
  BOOL Open(const CString& path, CString& error);
  unsigned GetItemCount() const { return m_count; }
  // Unpacks every entry below folder; the files in archive order. FALSE with the entry's name and the
  // error text at the first failure or refusal.
  BOOL ExtractAll(const CString& folder, CListFiles& files, CString& item, CString& error);

  // An entry name that stays inside the folder ("a/b.txt"; a trailing '/' names a folder).
  static BOOL IsSafeEntryName(const CString& name);
  // The text of a minizip result code.
  static CString GetErrorText(int code);
  // A valid archive of no entry.
  static BOOL IsEmptyArchive(const CString& path);

 private:
  // Calls step(declared size) for each entry with its name in item; FALSE at the first failure.
  template <typename Step>
  BOOL ForEachEntry(CString& item, CString& error, Step step);
  BOOL CheckEntries(CString& item, CString& error);
  BOOL ExtractCurrent(const CString& folder, const CString& name, CString& error);
  BOOL WriteCurrent(int descriptor, CString& error);

  void* m_zip = nullptr;
  bool m_empty = false;
  unsigned m_count = 0;
  unsigned long long m_sizeLimit;
  unsigned long long m_written = 0;
};

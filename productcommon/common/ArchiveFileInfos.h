// One archived document as the archive requests carry it, and its text form: eleven "key=value|"
// pieces on one line (command 51 and the lines of "ArchiveFileInfos.afi").
//
// Values are escaped so that no value can add a piece, move a record to another owner or break the
// line: "|" is "%7C", "=" is "%3D", CR "%0D", LF "%0A", and a "%" that would start one of these five
// codes is "%25". Any other "%" (names such as "50% report") and every backslash of a Windows path
// stay as they are, so texts written without escapes read as before. A text that names a key twice
// is refused: its SID is left empty, so AddDocument never stores it.
#pragma once

#include "platform/Array.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

class CArchiveFileInfos {
 public:
  CArchiveFileInfos() = default;
  // Reads the text form; never fails (unknown or malformed pieces are skipped).
  explicit CArchiveFileInfos(const CString& text);

  CString ToText() const;

  static CString EscapeValue(const CString& value);
  static CString UnescapeValue(const CString& value);
  // The value of a number as the form and the archive database give it: its leading decimal digits,
  // 0 when there are none.
  static DWORD DecimalValue(const CString& text);

  CString SID;
  CString OwnerName = "nobody";
  CString ServerName;
  CString PrinterName;
  CString DocumentName;
  CString OriginalFileName;
  CString ArchiveFileName;
  DWORD FileSize = 0;
  WORD Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
  DWORD NotifyUser = 0;
  DWORD PageCount = 1;
  DWORD DocumentId = 0;

 private:
  // FALSE for a key that is not one of the eleven.
  BOOL SetField(const CString& key, const CString& value);
};

class CArchiveFileInfosArray : public CArray<CArchiveFileInfos> {};

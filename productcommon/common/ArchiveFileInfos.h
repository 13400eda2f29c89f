// One archived document as the archive requests carry it.
#pragma once

#include "platform/Array.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

class CArchiveFileInfos {
 public:
  // "SID=...|Owner=...|...|PageCount=n|": eleven key=value pairs, each closed by '|'.
  CString ToText() const;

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
};

class CArchiveFileInfosArray : public CArray<CArchiveFileInfos> {};

// The type mapping of a connection: for each SQL type the archive's schema uses, the DBMS's own type
// name and whether it takes a length, from which the column type texts of CREATE and ALTER TABLE come.
#pragma once

#include "platform/Array.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

namespace ODBC {

struct CDBMSDataType {
  SHORT Type = 0;  // ODBC type code, or SQL_LONG_TEXT
  BOOL NeedSize = FALSE;
  CString Name;
};

class CDBMSDataTypes : public CArray<CDBMSDataType> {
 public:
  // "NAME(size)" or "NAME"; a bracketed text for a type without mapping or a size that is missing.
  CString GetTypeText(int type, int size) const;
};

}  // namespace ODBC

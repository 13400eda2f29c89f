// The records of the ODBC wrapper's catalogue answers: columns, tables, data sources and drivers,
// and the type information of a DBMS type.
#pragma once

#include "platform/Array.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

namespace ODBC {

struct CColumnDesc {
  SHORT Number = 0;  // 1-based
  CString Name;
  SHORT Type = 0;
  DWORD Size = 0;
  SHORT DecimalDigits = 0;
  SHORT Nullable = 0;  // SQL_NO_NULLS, SQL_NULLABLE or SQL_NULLABLE_UNKNOWN
  CString Value;       // the current row's text when the list describes a result
};

class CColumnsDesc : public CArray<CColumnDesc> {};

struct CTableDesc {
  CString Catalog;
  CString Schema;
  CString Name;
  CString Type;
  CColumnsDesc Columns;  // filled only when asked
};

class CTablesDesc : public CArray<CTableDesc> {};

// A data source (name, description), or a driver (description, attribute text).
struct CDataSource {
  CString Name;
  CString Description;
};

class CDataSources : public CArray<CDataSource> {};

struct CTypeInfo {
  CString TypeName;
  CString LiteralPrefix;
  CString LiteralSuffix;
  CString LocalTypeName;
};

class CTypeInfos : public CArray<CTypeInfo> {};

}  // namespace ODBC

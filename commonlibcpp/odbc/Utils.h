// The ODBC wrapper's base: handle allocation and release with their log lines, the diagnostic texts
// of a handle, the escaping of SQL literals, and the listings of the machine's data sources and
// drivers and of the SQL type names. Every text goes to and from the driver manager as UTF-16.
#pragma once

#include "commonlibcpp/odbc/Catalog.h"
#include "commonlibcpp/odbc/Sql.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

class CLogger;

namespace ODBC {

// The handle kinds of GetDiagText.
enum DiagKind { DIAG_CONNECTION = 0, DIAG_ENVIRONMENT = 1, DIAG_STATEMENT = 2 };

// The wrapper's own code for an unbounded text column, outside ODBC's type codes.
#define SQL_LONG_TEXT 1001

class CUtils {
 public:
  CUtils();

  // Allocates after UseRootConfiguration, so every handle reads the root's odbc.ini.
  static BOOL AllocEnvHandle(SQLHENV& env);
  static BOOL AllocDbcHandle(SQLHENV env, SQLHDBC& dbc);
  static BOOL AllocStmtHandle(SQLHDBC dbc, SQLHSTMT& stmt);
  static BOOL FreeEnvHandle(SQLHENV& env);
  static BOOL FreeDbcHandle(SQLHDBC& dbc);
  static BOOL FreeStmtHandle(SQLHSTMT& stmt);

  // "message (diag:SQLSTATE,nativeErrorCode:n)" of the handle's first diagnostic record.
  static CString GetDiagText(DiagKind kind, SQLHANDLE handle);
  static CString GetDiagReturnText(SQLRETURN code);
  // The text as the inside of an SQL string literal: quotes doubled, backslashes too when asked.
  static CString EscapeText(const CString& text, BOOL doubleBackslashes);

  BOOL EnumDataSources(CDataSources& sources);
  BOOL EnumDrivers(CDataSources& drivers);
  static CString GetSQLTypeName(int code);
  static int GetSQLTypeCode(const CString& name);

  // The driver manager's system and user files in the machine's root: ODBCSYSINI its etc folder and
  // ODBCINI that folder's odbc.ini, unless the caller's environment names them (for root: files of
  // root's own in folders no other account may change, CProtectedPath). Without this unixODBC
  // creates ~/.odbc.ini (of the account's passwd entry) outside a private root. A root changed since
  // (the tests' roots) moves the values this function set, never values of the caller's.
  static void UseRootConfiguration();

  static BOOL Succeeded(SQLRETURN result) { return result == SQL_SUCCESS || result == SQL_SUCCESS_WITH_INFO; }

 protected:
  static CLogger* Log();
};

}  // namespace ODBC

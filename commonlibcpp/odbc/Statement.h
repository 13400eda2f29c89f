// One statement of the ODBC wrapper: made on a connection handle for one database operation, run,
// read and destroyed at its end. Every statement holds the process-wide statement lock from its
// construction to its destruction (re-entrant: an operation may open a second statement), so the
// statements alive at any moment all belong to one thread. A statement made for one SQL text may run
// on a handle its connection keeps prepared for that text (CPreparedStatements): it then executes the
// prepared text and hands the handle back at its end instead of freeing it.
#pragma once

#include "commonlibcpp/odbc/Utils.h"

namespace ODBC {

class CPreparedStatements;

class CStatement : public CUtils {
 public:
  explicit CStatement(SQLHDBC dbc);
  // A statement for sql alone, on the handle kept prepared for it (a handle of its own when none can
  // be lent); Execute must be given the same text.
  CStatement(SQLHDBC dbc, CPreparedStatements& prepared, const CString& sql);
  virtual ~CStatement();
  CStatement(const CStatement&) = delete;
  CStatement& operator=(const CStatement&) = delete;

  // The lock's life follows the connection's (a connection creates it, its destruction deletes it).
  static void CreateLock();
  static void DeleteLock();
  // A statement handle with the cursor settings every statement gets (their results ignored).
  static BOOL AllocateHandle(SQLHDBC dbc, SQLHSTMT& stmt);

  // SQL_NO_DATA (an update that touched no row) is a success; *rowCount gets the affected rows.
  BOOL Execute(const CString& sql, SQLLEN* rowCount = nullptr);
  BOOL Fetch();
  BOOL FetchNext() { return Scroll(SQL_FETCH_NEXT, 0); }
  BOOL FetchFirst() { return Scroll(SQL_FETCH_FIRST, 0); }
  BOOL FetchLast() { return Scroll(SQL_FETCH_LAST, 0); }
  BOOL FetchPrior() { return Scroll(SQL_FETCH_PRIOR, 0); }
  BOOL FetchScroll(SQLLEN offset, BOOL absolute) {
    return Scroll(absolute ? SQL_FETCH_ABSOLUTE : SQL_FETCH_RELATIVE, offset);
  }
  BOOL SetPos(SQLSETPOSIROW row);
  BOOL BindColumn(SQLUSMALLINT column, SQLPOINTER buffer, SQLLEN size, SQLLEN* indicator, SQLSMALLINT cType);
  BOOL BindColumnByName(const CString& name, SQLPOINTER buffer, SQLLEN size, SQLLEN* indicator, SQLSMALLINT cType);
  BOOL BindParameter(SQLUSMALLINT index, SQLPOINTER value, SQLLEN length, SQLLEN* indicator, SQLSMALLINT ioType,
                     SQLSMALLINT cType, SQLSMALLINT sqlType, SQLULEN columnSize, SQLSMALLINT digits);
  BOOL GetData(SQLUSMALLINT column, SQLPOINTER buffer, SQLLEN size, SQLLEN* length, SQLSMALLINT cType);
  SQLLEN GetRowCount();
  SQLSMALLINT GetNumResultCols();
  BOOL GetColumnName(SQLUSMALLINT column, CString& name);
  // 1-based; 0 when no result column has that name (compared without case).
  SQLUSMALLINT GetColumnIndex(const CString& name);
  SQLSMALLINT GetColumnType(SQLUSMALLINT column);
  SQLULEN GetColumnSize(SQLUSMALLINT column);
  SQLSMALLINT GetColumnDecimalDigits(SQLUSMALLINT column);
  BOOL IsColumnNullable(SQLUSMALLINT column);
  // Number, name, type, size, digits and nullability of a result column (SQLDescribeColW).
  BOOL Describe(SQLUSMALLINT column, CColumnDesc& description);
  BOOL Cancel();
  BOOL Close();
  void SetErrorFromDiag();

  SQLHSTMT GetHandle() const { return m_stmt; }
  const CString& GetLastError() const { return m_lastError; }

 private:
  BOOL Scroll(SQLSMALLINT orientation, SQLLEN offset);

  SQLHSTMT m_stmt = SQL_NULL_HANDLE;
  SQLHDBC m_dbc;
  CString m_lastError;
  // The kept handle's owner and text, while the handle is lent to this statement.
  CPreparedStatements* m_prepared = nullptr;
  CString m_preparedSql;
  BOOL m_failed = FALSE;
};

}  // namespace ODBC

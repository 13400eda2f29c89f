// A connection of the ODBC wrapper: the environment and connection handles, the connected flag, the
// description (user@source, or the connection string with its password masked), the DBMS kind and
// type mapping recognised after every connect, and the last error of its operations. A connection
// has no lock of its own: one thread at a time connects, disconnects and reads its last error. Its
// construction creates the process-wide statement lock and its destruction deletes it, so a process
// holds one connection at a time.
#pragma once

#include "commonlibcpp/odbc/Catalog.h"
#include "commonlibcpp/odbc/DBMSDataTypes.h"
#include "commonlibcpp/odbc/PreparedStatements.h"
#include "commonlibcpp/odbc/Statement.h"
#include "commonlibcpp/odbc/Utils.h"

class CDateTime;

namespace ODBC {

// The DBMS kinds, recognised from the name the driver reports.
enum DBMSKind {
  DBMS_UNKNOWN = 0,
  DBMS_MYSQL = 1,
  DBMS_ORACLE = 2,
  DBMS_SQLSERVER = 3,
  DBMS_ACCESS = 4,
  DBMS_SQLITE = 5,
  DBMS_FIREBIRD = 6,
};

class CConnection : public CUtils {
 public:
  CConnection();
  ~CConnection();
  CConnection(const CConnection&) = delete;
  CConnection& operator=(const CConnection&) = delete;

  BOOL Connect(const CString& dataSource, const CString& user, const CString& password);
  // A full connection string, without any prompt.
  BOOL ConnectString(const CString& connectionString);
  virtual BOOL Disconnect();
  // One statement on a statement object of its own; any result set is discarded.
  BOOL ExecuteQuery(const CString& sql);
  BOOL Commit();
  BOOL Rollback();
  // Auto-commit on (the driver's default) or off, for a transaction that Commit or Rollback ends.
  BOOL SetAutoCommit(BOOL on);

  BOOL IsConnected() const { return m_connected; }
  // TRUE when the driver reports the connection lost (a server gone away): only a new connect helps.
  // FALSE while it lives or when the driver cannot tell.
  BOOL IsConnectionDead();
  const CString& GetDescription() const { return m_description; }
  int GetDBMSKind() const { return m_dbmsKind; }
  const CDBMSDataTypes& GetDataTypes() const { return m_dataTypes; }
  const CString& GetLastError() const { return m_lastError; }
  SQLHDBC GetHandle() const { return m_dbc; }
  // The statements kept prepared on this connection until it closes.
  CPreparedStatements& Prepared() { return m_prepared; }

  // Recognises the DBMS and builds its type mapping; called at the end of every connect.
  BOOL PostConnect();
  BOOL DetectDBMS(CString& driverInfos, CString& dbmsName);
  CString GetDriverInfos();
  CString GetInfo(SQLUSMALLINT type);
  CString GetDatabaseName() { return GetInfo(SQL_DATABASE_NAME); }
  BOOL BuildTypeMappings();
  // The DBMS's type name for an SQL type (empty when none); needSize may be cleared.
  CString MapSQLType(int type, BOOL& needSize);

  // Date-time values as SQL text in the DBMS's dialect.
  CString GetCurrentDate(BOOL asExpression);
  CString GetDate(const CDateTime& time);
  // The same with a parameter marker in place of the date, and the text to bind to it: one statement
  // text for every date, so that it can stay prepared.
  CString GetDateParameter() const;
  CString GetDateText(const CDateTime& time) const;
  CString GetAddColumnKeyword(BOOL withAdd) const;
  CString GetPrimaryKeyKeyword() const { return "PRIMARY KEY"; }
  CString GetUniqueKeyword() const { return "UNIQUE"; }

  // Catalogue: each call appends to the list it is given.
  BOOL GetTables(CTablesDesc& tables, const CString& pattern, LPCTSTR schema, LPCTSTR catalog, BOOL namesOnly);
  BOOL GetColumns(const CString& table, CColumnsDesc& columns);
  BOOL IsTableExist(const CString& name);
  BOOL DropTable(const CString& name);
  BOOL GetTypeInfo(int type, CTypeInfo& info);
  BOOL GetTypeInfos(CTypeInfos& infos);
  BOOL DumpResultSet(CStatement& statement);

  // The connection string with the value of its PWD attribute shown as "********".
  static CString MaskPassword(const CString& connectionString);

 protected:
  CString m_lastError;
  int m_dbmsKind = DBMS_UNKNOWN;

 private:
  // The DBMS's date expression around an operand: a quoted text or a parameter marker.
  CString DateExpression(const CString& operand) const;
  // The connection's logger "net.brevok.common.odbc.Connection", and whether it takes a priority.
  static CLogger* ConnectionLog();
  static bool Admits(int priority);
  void FreeHandles();
  // Allocates the environment (ODBC 3) and the connection handle.
  BOOL AllocHandles(BOOL logVersion);
  BOOL Connected(const char* successFormat);

  SQLHENV m_env = SQL_NULL_HANDLE;
  SQLHDBC m_dbc = SQL_NULL_HANDLE;
  BOOL m_connected = FALSE;
  CString m_description;
  CDBMSDataTypes m_dataTypes;
  CPreparedStatements m_prepared;
};

}  // namespace ODBC

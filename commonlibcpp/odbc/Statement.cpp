/*
 * Wraps one ODBC statement handle from construction to destruction. A constructor takes the
 * process-wide s_lock, then obtains a handle, new or lent by CPreparedStatements; the destructor
 * gives it up through Close and releases the lock, so statements on different threads wait for
 * each other. Callers bind, call Execute, then read with Fetch or GetData. Execute, the binding
 * calls and the description calls leave the driver's diagnostic text in m_lastError, while Fetch,
 * Scroll and GetData report failure by their result alone.
 */
#include "commonlibcpp/odbc/Statement.h"

#include <cstdint>
#include <memory>

#include "commonlibcpp/log/LogFactory.h"
#include "commonlibcpp/odbc/PreparedStatements.h"
#include "commonlibcpp/odbc/WideText.h"
#include "platform/CriticalSection.h"

namespace ODBC {

namespace {

CLogger* StatementLog() {
  static CLogger* log = CLogFactory::Instance().GetLogger("net.brevok.common.odbc.Statement");
  return log;
}

bool Admits(int priority) { return StatementLog()->GetLevel() >= priority; }

// Drops the upper half of a 64-bit pointer so that it fits the %08X of the log formats.
unsigned Low32(const void* handle) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(handle)); }

// Null before CreateLock and after DeleteLock; statements made in that time run without locking.
std::unique_ptr<CCriticalSection> s_lock;

}  // namespace

void CStatement::CreateLock() {
  if (Admits(PRIORITY_DEBUG)) StatementLog()->Debug("Initializing semaphore for ODBCStatement...");
  // A second call keeps the existing lock, which a live statement may be holding.
  if (!s_lock) s_lock = std::make_unique<CCriticalSection>();
}

void CStatement::DeleteLock() {
  if (Admits(PRIORITY_DEBUG)) StatementLog()->Debug("Deleting semaphore for ODBCStatement...");
  s_lock.reset();
}

CStatement::CStatement(SQLHDBC dbc) : m_dbc(dbc) {
  // Held until the destructor. A thread that opens a second statement while its first lives, as
  // GetTables does, needs a lock that it can enter again.
  if (s_lock) s_lock->Lock();
  if (Admits(PRIORITY_TRACE)) StatementLog()->Trace("CStatement::CStatement DBC:%08X", Low32(dbc));
  AllocateHandle(dbc, m_stmt);
}

CStatement::CStatement(SQLHDBC dbc, CPreparedStatements& prepared, const CString& sql) : m_dbc(dbc) {
  if (s_lock) s_lock->Lock();
  if (Admits(PRIORITY_TRACE)) StatementLog()->Trace("CStatement::CStatement DBC:%08X", Low32(dbc));
  m_stmt = prepared.Lend(dbc, sql);
  // The text is lent already or could not be prepared. m_prepared stays null, so Execute sends the
  // text directly and Close frees the handle.
  if (m_stmt == SQL_NULL_HANDLE) {
    AllocateHandle(dbc, m_stmt);
    return;
  }
  m_prepared = &prepared;
  m_preparedSql = sql;
}

BOOL CStatement::AllocateHandle(SQLHDBC dbc, SQLHSTMT& stmt) {
  if (!AllocStmtHandle(dbc, stmt)) return FALSE;
  // Set before anything is prepared or executed, since ODBC refuses to change these two
  // afterwards. Their results are ignored, so a driver that rejects them still yields a handle.
  SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(SQL_CONCUR_ROWVER), 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_KEYSET_DRIVEN), 0);
  return TRUE;
}

CStatement::~CStatement() {
  if (Admits(PRIORITY_TRACE)) StatementLog()->Trace("CStatement::~CStatement");
  // Before the unlock, because returning a kept handle changes the shared map and must happen
  // under the lock.
  Close();
  if (s_lock) s_lock->Unlock();
}

void CStatement::SetErrorFromDiag() { m_lastError = GetDiagText(DIAG_STATEMENT, m_stmt); }

BOOL CStatement::Execute(const CString& sql, SQLLEN* rowCount) {
  if (Admits(PRIORITY_DEBUG)) StatementLog()->Debug("Executing query [%s]...", sql.GetString());
  // Only the very text that was prepared can use SQLExecute. Any other text replaces the
  // preparation in the handle, which would then no longer match its key in the cache, so m_failed
  // gets it dropped.
  BOOL direct = !m_prepared || sql != m_preparedSql;
  SQLRETURN result = SQL_ERROR;
  if (direct) {
    CWideText text(sql);
    result = SQLExecDirectW(m_stmt, text.Get(), text.Length());
  } else {
    result = SQLExecute(m_stmt);
  }
  // A kept handle that failed (a lost connection, say) or was given another text is not kept.
  if (m_prepared && (direct || (!Succeeded(result) && result != SQL_NO_DATA))) m_failed = TRUE;
  // The driver waits for parameter data to be sent in pieces, which happens when a parameter was
  // bound as data-at-execution.
  if (result == SQL_NEED_DATA) {
    m_lastError = "SQLExecDirect returns SQL_NEED_DATA. SQLPutData not supported. Abnormal execution.";
    return FALSE;
  }
  // SQL_NO_DATA is what ODBC 3 returns for an UPDATE or DELETE that touched no row, so it counts
  // as success.
  if (!Succeeded(result) && result != SQL_NO_DATA) {
    if (Admits(PRIORITY_ERROR)) StatementLog()->Error("SQLExecDirect returns error %d.", static_cast<int>(result));
    m_lastError.Format("[%s] (%s)", sql.GetString(), GetDiagText(DIAG_STATEMENT, m_stmt).GetString());
    if (Admits(PRIORITY_ERROR)) StatementLog()->Error("Unable to execute query: %s", m_lastError.GetString());
    return FALSE;
  }
  // For a SELECT many drivers give -1 here, so the count is meaningful only for statements that
  // change rows.
  if (rowCount) *rowCount = GetRowCount();
  return TRUE;
}

BOOL CStatement::Fetch() {
  if (Admits(PRIORITY_TRACE)) StatementLog()->Trace("Fetching...");
  // The end of the rows and an error both give FALSE. Code that must tell them apart calls
  // SQLFetch itself, as CConnection::GetTables does.
  return Succeeded(SQLFetch(m_stmt));
}

BOOL CStatement::Scroll(SQLSMALLINT orientation, SQLLEN offset) {
  return Succeeded(SQLFetchScroll(m_stmt, orientation, offset));
}

BOOL CStatement::SetPos(SQLSETPOSIROW row) {
  // The row counts from 1 within the rowset last fetched, so a fetch has to come first.
  if (Succeeded(SQLSetPos(m_stmt, row, SQL_POSITION, SQL_LOCK_NO_CHANGE))) return TRUE;
  SetErrorFromDiag();
  return FALSE;
}

BOOL CStatement::BindColumn(SQLUSMALLINT column, SQLPOINTER buffer, SQLLEN size, SQLLEN* indicator, SQLSMALLINT cType) {
  if (Admits(PRIORITY_TRACE)) {
    StatementLog()->Trace("Binding column index:%d, bufferSize:%u", column, static_cast<unsigned>(size));
  }
  // The driver keeps both addresses and writes to them at every fetch, so the buffer and indicator
  // must stay alive until the column is unbound or the statement closed.
  if (Succeeded(SQLBindCol(m_stmt, column, cType, buffer, size, indicator))) return TRUE;
  m_lastError.Format("Binding column error %s", GetDiagText(DIAG_STATEMENT, m_stmt).GetString());
  return FALSE;
}

BOOL CStatement::BindColumnByName(const CString& name, SQLPOINTER buffer, SQLLEN size, SQLLEN* indicator,
                                  SQLSMALLINT cType) {
  if (Admits(PRIORITY_TRACE)) StatementLog()->Trace("Binding column name:%s", name.GetString());
  return BindColumn(GetColumnIndex(name), buffer, size, indicator, cType);
}

BOOL CStatement::BindParameter(SQLUSMALLINT index, SQLPOINTER value, SQLLEN length, SQLLEN* indicator,
                               SQLSMALLINT ioType, SQLSMALLINT cType, SQLSMALLINT sqlType, SQLULEN columnSize,
                               SQLSMALLINT digits) {
  // Without a column size the buffer length stands in: a length of 10 with size 0 declares 10. The
  // value itself is read at Execute, not here, so it must live until then.
  if (columnSize == 0) columnSize = static_cast<SQLULEN>(length);
  if (Admits(PRIORITY_TRACE)) {
    StatementLog()->Trace("Binding parameter index:%d, bufferLength:%u (Ptr:%08X)", index,
                          static_cast<unsigned>(length), Low32(value));
  }
  if (Succeeded(
          SQLBindParameter(m_stmt, index, ioType, cType, sqlType, columnSize, digits, value, length, indicator))) {
    return TRUE;
  }
  m_lastError.Format("Binding parameter error %s", GetDiagText(DIAG_STATEMENT, m_stmt).GetString());
  return FALSE;
}

BOOL CStatement::GetData(SQLUSMALLINT column, SQLPOINTER buffer, SQLLEN size, SQLLEN* length, SQLSMALLINT cType) {
  // A local indicator is always passed, because ODBC reports a NULL value only through it and
  // fails without one. After a cut value it can exceed the buffer size, so it is no count of the
  // bytes stored.
  SQLLEN indicator = 0;
  BOOL ok = Succeeded(SQLGetData(m_stmt, column, cType, buffer, size, &indicator));
  if (length) *length = indicator;
  return ok;
}

SQLLEN CStatement::GetRowCount() {
  SQLLEN count = 0;
  if (Succeeded(SQLRowCount(m_stmt, &count))) return count;
  SetErrorFromDiag();
  return 0;
}

SQLSMALLINT CStatement::GetNumResultCols() {
  SQLSMALLINT count = 0;
  if (Succeeded(SQLNumResultCols(m_stmt, &count))) return count;
  SetErrorFromDiag();
  return 0;
}

BOOL CStatement::Describe(SQLUSMALLINT column, CColumnDesc& description) {
  SQLWCHAR name[256] = {};
  SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
  SQLULEN size = 0;
  // The 256 counts characters, unlike the byte sizes that GetData takes.
  if (!Succeeded(SQLDescribeColW(m_stmt, column, name, 256, &nameLength, &type, &size, &digits, &nullable))) {
    SetErrorFromDiag();
    return FALSE;
  }
  description.Number = static_cast<SHORT>(column);
  description.Name = FromWide(name);
  description.Type = type;
  description.Size = static_cast<DWORD>(size);
  description.DecimalDigits = digits;
  description.Nullable = nullable;
  return TRUE;
}

BOOL CStatement::GetColumnName(SQLUSMALLINT column, CString& name) {
  CColumnDesc description;
  if (!Describe(column, description)) return FALSE;
  name = description.Name;
  return TRUE;
}

// Compares without case and returns the first match, so of two columns with one name the later
// can't be reached. Columns count from 1, and 0 means not found.
SQLUSMALLINT CStatement::GetColumnIndex(const CString& name) {
  SQLSMALLINT count = GetNumResultCols();
  for (SQLUSMALLINT column = 1; column <= count; ++column) {
    CString found;
    if (GetColumnName(column, found) && found.CompareNoCase(name) == 0) return column;
  }
  return 0;
}

SQLSMALLINT CStatement::GetColumnType(SQLUSMALLINT column) {
  CColumnDesc description;
  return Describe(column, description) ? description.Type : 0;
}

SQLULEN CStatement::GetColumnSize(SQLUSMALLINT column) {
  CColumnDesc description;
  return Describe(column, description) ? description.Size : 0;
}

SQLSMALLINT CStatement::GetColumnDecimalDigits(SQLUSMALLINT column) {
  CColumnDesc description;
  return Describe(column, description) ? description.DecimalDigits : 0;
}

BOOL CStatement::IsColumnNullable(SQLUSMALLINT column) {
  CColumnDesc description;
  // A driver that doesn't know reports SQL_NULLABLE_UNKNOWN, which gives FALSE here, as does a
  // failed description.
  return Describe(column, description) && description.Nullable == SQL_NULLABLE;
}

BOOL CStatement::Cancel() {
  if (Succeeded(SQLCancel(m_stmt))) return TRUE;
  SetErrorFromDiag();
  return FALSE;
}

BOOL CStatement::Close() {
  if (m_stmt == SQL_NULL_HANDLE) return TRUE;
  if (Admits(PRIORITY_TRACE)) StatementLog()->Trace("Closing stmt %08X", Low32(m_stmt));
  if (!m_prepared) {
    FreeStmtHandle(m_stmt);
    return TRUE;
  }
  // The cache frees the handle instead of keeping it when Execute set m_failed. Clearing both
  // members afterwards lets the destructor call Close again without returning the handle twice.
  m_prepared->Return(m_preparedSql, m_stmt, !m_failed);
  m_prepared = nullptr;
  m_stmt = SQL_NULL_HANDLE;
  return TRUE;
}

}  // namespace ODBC

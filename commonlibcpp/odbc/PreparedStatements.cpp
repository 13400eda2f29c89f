/*
 * Keeps prepared handles in m_kept under their exact SQL text. Lend marks an entry as lent, Return
 * resets the handle and clears the mark, and Clear frees them all. A text that differs by one
 * space is prepared separately.
 */
#include "commonlibcpp/odbc/PreparedStatements.h"

#include "commonlibcpp/odbc/Statement.h"
#include "commonlibcpp/odbc/WideText.h"

namespace ODBC {

SQLHSTMT CPreparedStatements::Lend(SQLHDBC dbc, const CString& sql) {
  Kept& kept = m_kept[sql.str()];
  if (kept.lent) return SQL_NULL_HANDLE;
  if (kept.handle == SQL_NULL_HANDLE) {
    SQLHSTMT handle = SQL_NULL_HANDLE;
    if (!CStatement::AllocateHandle(dbc, handle)) return SQL_NULL_HANDLE;
    CWideText text(sql);
    if (!CUtils::Succeeded(SQLPrepareW(handle, text.Get(), text.Length()))) {
      CUtils::FreeStmtHandle(handle);
      // This ends the life of the reference kept, so nothing may use it afterwards.
      m_kept.erase(sql.str());
      return SQL_NULL_HANDLE;
    }
    kept.handle = handle;
  }
  kept.lent = true;
  return kept.handle;
}

void CPreparedStatements::Return(const CString& sql, SQLHSTMT handle, BOOL healthy) {
  auto found = m_kept.find(sql.str());
  // A handle that Clear has freed meanwhile matches no entry and must not be touched again.
  if (found == m_kept.end() || found->second.handle != handle) return;
  SQLFreeStmt(handle, SQL_CLOSE);
  SQLFreeStmt(handle, SQL_UNBIND);
  SQLFreeStmt(handle, SQL_RESET_PARAMS);
  found->second.lent = false;
  if (healthy) return;
  CUtils::FreeStmtHandle(found->second.handle);
  m_kept.erase(found);
}

void CPreparedStatements::Clear() {
  for (auto& [sql, kept] : m_kept) CUtils::FreeStmtHandle(kept.handle);
  m_kept.clear();
}

}  // namespace ODBC

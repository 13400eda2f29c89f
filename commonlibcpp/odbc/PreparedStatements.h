// The statement handles a connection keeps prepared between operations, one per SQL text: an
// operation that runs the same text for every document is parsed by the driver once per connection,
// not once per run. A handle is lent to one statement object at a time (under the statement lock
// that object holds); one that failed is freed, so the next use prepares it again, and every handle
// goes before its connection is closed, so a reconnect prepares anew.
#pragma once

#include <map>
#include <string>

#include "commonlibcpp/odbc/Utils.h"

namespace ODBC {

class CPreparedStatements {
 public:
  CPreparedStatements() = default;
  ~CPreparedStatements() { Clear(); }
  CPreparedStatements(const CPreparedStatements&) = delete;
  CPreparedStatements& operator=(const CPreparedStatements&) = delete;

  // The handle kept for sql on dbc, prepared on first use; SQL_NULL_HANDLE when it is lent already or
  // cannot be prepared (the caller then runs the text on a handle of its own).
  SQLHSTMT Lend(SQLHDBC dbc, const CString& sql);
  // The handle back from its statement, its cursor closed and its bindings dropped; freed unless it
  // ran well.
  void Return(const CString& sql, SQLHSTMT handle, BOOL healthy);
  // Frees every handle; called before the connection closes.
  void Clear();

 private:
  struct Kept {
    SQLHSTMT handle = SQL_NULL_HANDLE;
    bool lent = false;
  };
  std::map<std::string, Kept> m_kept;
};

}  // namespace ODBC

// One statement of an archive operation: every outside value goes in as a bound parameter (one "?"
// a value, in the order they are added), and result columns are read as wide text of a given length.
// The buffers live as long as the statement, so the values need not outlive the call that adds them.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "commonlibcpp/odbc/Connection.h"
#include "commonlibcpp/odbc/Statement.h"

class CArchiveStatement : public ODBC::CStatement {
 public:
  explicit CArchiveStatement(SQLHDBC dbc) : ODBC::CStatement(dbc) {}
  // For a text that runs for every document: on the handle the connection keeps prepared for it.
  CArchiveStatement(ODBC::CConnection& connection, const CString& sql)
      : ODBC::CStatement(connection.GetHandle(), connection.Prepared(), sql) {}

  void AddText(const CString& value);
  void AddNumber(long long value);
  // Runs the statement with its parameters; a parameter that could not be bound fails it.
  BOOL Run(const CString& sql, SQLLEN* rowCount = nullptr);

  struct TextColumn {
    const char* label;  // the name the binding error shows
    int characters;
  };
  // Binds a result column as wide text of that many characters.
  BOOL BindText(int column, int characters);
  // Binds result columns 1 to n as wide text; on a failure the error names the column's label.
  BOOL BindTexts(const TextColumn* columns, int count, CString& error);
  // The text of a bound column in the current row; empty for NULL.
  CString Text(int column) const;
  BOOL IsNull(int column) const;
  // SQLFetch's own result, so that the end of the rows and a failure can be told apart.
  SQLRETURN FetchRow();
  // Binds the columns (a failure goes to bindError) and hands every row to onRow. TRUE at the end of
  // the rows, with "fetch : No more datas" in fetchError when there was none; FALSE with "fetch error
  // on [%s] %s" (first row) or "SQLFetch error on [%s] %s" (a later one) in fetchError.
  BOOL ReadRows(const TextColumn* columns, int count, const CString& sql, const std::function<void()>& onRow,
                CString& bindError, CString& fetchError);

  // The error of the last failed call (a parameter binding or the statement's own).
  CString Error() const { return m_error.IsEmpty() ? GetLastError() : m_error; }

 private:
  std::deque<std::u16string> m_texts;
  std::deque<long long> m_numbers;
  std::deque<SQLLEN> m_lengths;
  SQLUSMALLINT m_parameters = 0;
  CString m_error;
  std::deque<std::vector<SQLWCHAR>> m_columns;  // by column number - 1
  std::deque<SQLLEN> m_indicators;
};

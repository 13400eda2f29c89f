/*
 * Binds parameters and result columns to buffers that the statement itself owns, then runs it and
 * reads the rows. Parameters are added first, Run executes, the columns are bound and each fetch
 * refills the same buffers. A failed parameter binding is remembered and surfaces in Run.
 */
#include "service/archive/ArchiveStatement.h"

#include "commonlibcpp/odbc/WideText.h"

void CArchiveStatement::AddText(const CString& value) {
  // The driver reads these addresses only at execution. A deque keeps its elements in place as it
  // grows, where a vector could move them.
  std::u16string& text = m_texts.emplace_back(TextToUtf16(value.str()));
  SQLLEN& length = m_lengths.emplace_back(static_cast<SQLLEN>(text.size() * sizeof(char16_t)));
  // A column size of at least one character: some drivers refuse 0 for an empty text.
  SQLULEN size = text.empty() ? 1 : text.size();
  if (!BindParameter(++m_parameters, text.data(), length, &length, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, size,
                     0) &&
      m_error.IsEmpty()) {
    m_error = GetLastError();
  }
}

void CArchiveStatement::AddNumber(long long value) {
  long long& number = m_numbers.emplace_back(value);
  // For a fixed-size number the driver only checks that this is not the NULL mark.
  SQLLEN& length = m_lengths.emplace_back(0);
  if (!BindParameter(++m_parameters, &number, sizeof(number), &length, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 19,
                     0) &&
      m_error.IsEmpty()) {
    m_error = GetLastError();
  }
}

BOOL CArchiveStatement::Run(const CString& sql, SQLLEN* rowCount) {
  if (!m_error.IsEmpty()) return FALSE;
  return Execute(sql, rowCount);
}

BOOL CArchiveStatement::BindText(int column, int characters) {
  size_t index = static_cast<size_t>(column - 1);
  if (m_columns.size() <= index) {
    // Growing at the end leaves columns bound earlier in place. The NULL mark makes a column read
    // as empty until a fetch fills it.
    m_columns.resize(index + 1);
    m_indicators.resize(index + 1, SQL_NULL_DATA);
  }
  std::vector<SQLWCHAR>& buffer = m_columns[index];
  // 20 characters give a buffer of 21 units.
  buffer.assign(static_cast<size_t>(characters) + 1, 0);  // room for the NUL
  return BindColumn(static_cast<SQLUSMALLINT>(column), buffer.data(),
                    static_cast<SQLLEN>(buffer.size() * sizeof(SQLWCHAR)), &m_indicators[index], SQL_C_WCHAR);
}

BOOL CArchiveStatement::BindTexts(const TextColumn* columns, int count, CString& error) {
  for (int i = 0; i < count; ++i) {
    if (!BindText(i + 1, columns[i].characters)) {
      error.Format("binding error on '%s': %s", columns[i].label, GetLastError().GetString());
      return FALSE;
    }
  }
  return TRUE;
}

SQLRETURN CArchiveStatement::FetchRow() { return SQLFetch(GetHandle()); }

BOOL CArchiveStatement::ReadRows(const TextColumn* columns, int count, const CString& sql,
                                 const std::function<void()>& onRow, CString& bindError, CString& fetchError) {
  if (!BindTexts(columns, count, bindError)) return FALSE;
  int rows = 0;
  SQLRETURN result = FetchRow();
  for (; Succeeded(result); result = FetchRow(), ++rows) onRow();
  // Only SQL_NO_DATA is a regular end; any other unsuccessful result is a failure, even after rows
  // were handed over.
  if (result == SQL_NO_DATA) {
    if (rows == 0) fetchError = "fetch : No more datas";
    return TRUE;
  }
  fetchError.Format(rows == 0 ? "fetch error on [%s] %s" : "SQLFetch error on [%s] %s", sql.GetString(),
                    GetDiagText(ODBC::DIAG_STATEMENT, GetHandle()).GetString());
  return FALSE;
}

BOOL CArchiveStatement::IsNull(int column) const { return m_indicators[static_cast<size_t>(column - 1)] == SQL_NULL_DATA; }

CString CArchiveStatement::Text(int column) const {
  return IsNull(column) ? CString() : ODBC::FromWide(m_columns[static_cast<size_t>(column - 1)].data());
}

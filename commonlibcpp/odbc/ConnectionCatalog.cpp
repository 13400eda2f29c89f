// The dialect and catalogue half of the connection: DBMS recognition, type mapping, date-time texts,
// tables, columns, type information.
#include <string>
#include <vector>

#include "commonlibcpp/base/DateTime.h"
#include "commonlibcpp/log/LogFactory.h"
#include "commonlibcpp/odbc/Connection.h"
#include "commonlibcpp/odbc/WideText.h"

namespace ODBC {

namespace {

// The name is compared as a whole, ignoring case, so a driver that reports a longer or shorter
// name matches no row. Several rows may lead to the same kind.
struct KindName {
  int kind;
  const char* name;
};

// MariaDB's driver names its DBMS "MariaDB": the MySQL dialect.
const KindName kKinds[] = {{DBMS_MYSQL, "MySQL"},      {DBMS_MYSQL, "MariaDB"},
                           {DBMS_ORACLE, "Oracle"},    {DBMS_SQLSERVER, "Microsoft SQL Server"},
                           {DBMS_ACCESS, "ACCESS"},    {DBMS_SQLITE, "SQLite"},
                           {DBMS_FIREBIRD, "Firebird"}};

// A fixed name, or nullptr for the driver's native name, by kind (1 to 6) for one SQL type.
struct MappingRow {
  // A type can stand under two codes: SQL_DATE is the ODBC 2 code and SQL_TYPE_DATE the ODBC 3
  // one, so both rows must carry the same names.
  int type;
  // The index is the DBMSKind value minus 1: 0 is MySQL, 5 is Firebird. Renumbering the
  // enumeration without reordering these columns would give one DBMS the type names of another.
  const char* names[6];
};

// For SQL_DOUBLE on SQL Server (kind 3) index 2 gives "FLOAT"; on Oracle (kind 2) index 1 is
// nullptr and the driver is asked instead. A type without a row is asked of the driver for every
// kind.
const MappingRow kMappings[] = {
    {SQL_VARCHAR, {nullptr, nullptr, nullptr, "LONGCHAR", nullptr, "VARCHAR"}},
    {SQL_DATE, {"DATETIME", "DATE", "DATETIME", "DATETIME", "DATETIME", "TIMESTAMP"}},
    {SQL_TYPE_DATE, {"DATETIME", "DATE", "DATETIME", "DATETIME", "DATETIME", "TIMESTAMP"}},
    {SQL_INTEGER, {nullptr, "INTEGER", nullptr, nullptr, nullptr, "INTEGER"}},
    {SQL_LONGVARBINARY, {nullptr, nullptr, nullptr, nullptr, nullptr, "BLOB"}},
    {SQL_DOUBLE, {"DOUBLE", nullptr, "FLOAT", nullptr, nullptr, nullptr}},
    {SQL_NUMERIC, {"BIGINT(20)", nullptr, "NUMERIC", nullptr, "NUMERIC", nullptr}},
    {SQL_LONG_TEXT, {"TEXT", nullptr, "TEXT", nullptr, "TEXT", nullptr}},
};

// The types of the archive's schema, in the order of the mapping.
const std::pair<int, BOOL> kMappedTypes[] = {{SQL_VARCHAR, TRUE},        {SQL_DATE, FALSE},   {SQL_INTEGER, FALSE},
                                             {SQL_LONGVARBINARY, FALSE}, {SQL_DOUBLE, FALSE}, {SQL_NUMERIC, FALSE},
                                             {SQL_LONG_TEXT, FALSE}};

// Column n of the current row as 8-bit text converted to UTF-8 (a NULL value is an empty text).
BOOL ReadText(CStatement& statement, SQLUSMALLINT column, size_t size, CString& text) {
  // The size includes the terminator that the driver adds to SQL_C_CHAR data, so a buffer of 1000
  // takes at most 999 bytes of text and a longer value is cut.
  std::vector<char> buffer(size, '\0');
  SQLLEN length = 0;
  if (!statement.GetData(column, buffer.data(), static_cast<SQLLEN>(size), &length, SQL_C_CHAR)) return FALSE;
  // For a NULL value the driver reports SQL_NULL_DATA in the length instead of filling the buffer,
  // so the length decides, not the buffer. The caller can't tell NULL from an empty text
  // afterwards.
  text = length == SQL_NULL_DATA ? CString() : AnsiToText(buffer.data());
  return TRUE;
}

}  // namespace

BOOL CConnection::PostConnect() {
  if (Admits(PRIORITY_INFO)) ConnectionLog()->Info("Post connection operations...");
  CString infos, name;
  // Recognition has to come first: MapSQLType, which BuildTypeMappings uses, chooses its names by
  // the m_dbmsKind set here. An unrecognised DBMS makes the whole step fail, with both texts in
  // m_lastError.
  if (!DetectDBMS(infos, name)) {
    m_lastError.Format("DBMS name:'%s', type:'%s' not supported by this product.", name.GetString(), infos.GetString());
    return FALSE;
  }
  return BuildTypeMappings();
}

BOOL CConnection::DetectDBMS(CString& driverInfos, CString& dbmsName) {
  driverInfos = GetDriverInfos();
  // When the driver can't answer, GetInfo returns its fallback sentence, which equals no name in
  // kKinds, so the failure ends as an unsupported DBMS.
  dbmsName = GetInfo(SQL_DBMS_NAME);
  for (const KindName& row : kKinds) {
    if (dbmsName.CompareNoCase(row.name) == 0) {
      m_dbmsKind = row.kind;
      return TRUE;
    }
  }
  return FALSE;
}

CString CConnection::GetInfo(SQLUSMALLINT type) {
  SQLWCHAR buffer[256] = {};
  SQLSMALLINT length = 0;
  // The size is in bytes and leaves out one SQLWCHAR, so the last element stays zero: with 2-byte
  // units, 510 of 512 bytes. Only SQL_SUCCESS counts, so a value cut to fit
  // (SQL_SUCCESS_WITH_INFO) also gives the fallback text.
  if (SQLGetInfoW(m_dbc, type, buffer, sizeof(buffer) - sizeof(SQLWCHAR), &length) != SQL_SUCCESS) {
    return "Unable to get driver infos";
  }
  return FromWide(buffer);
}

CString CConnection::GetDriverInfos() {
  return FormatString("%s [%s] - (%s-%s[%s])", GetInfo(SQL_DBMS_NAME).GetString(), GetInfo(SQL_DBMS_VER).GetString(),
                      GetInfo(SQL_DRIVER_ODBC_VER).GetString(), GetInfo(SQL_DRIVER_VER).GetString(),
                      GetInfo(SQL_DRIVER_NAME).GetString());
}

BOOL CConnection::BuildTypeMappings() {
  // Emptied first, because GetTypeText stops at the first entry of a type and entries of an
  // earlier connect would win over the new ones.
  m_dataTypes.RemoveAll();
  for (const auto& [type, needs] : kMappedTypes) {
    // A copy, since MapSQLType may clear the flag and kMappedTypes is constant.
    BOOL needSize = needs;
    CString name = MapSQLType(type, needSize);
    // One unmapped type fails the whole build, and the entries added before it stay in
    // m_dataTypes. The message is made here because GetTypeInfo only logs its errors and leaves
    // m_lastError alone.
    if (name.IsEmpty()) {
      m_lastError.Format("No type mapping for type '%s'", GetSQLTypeName(type).GetString());
      return FALSE;
    }
    if (Admits(PRIORITY_DEBUG)) {
      ConnectionLog()->Debug("%s mapped to %s (needSize:%u)", GetSQLTypeName(type).GetString(), name.GetString(),
                             static_cast<unsigned>(needSize));
    }
    m_dataTypes.Add({static_cast<SHORT>(type), needSize, name});
  }
  for (const CDBMSDataType& entry : m_dataTypes) {
    if (Admits(PRIORITY_DEBUG)) {
      ConnectionLog()->Debug("DBMSType:%s --> %s", GetSQLTypeName(entry.Type).GetString(), entry.Name.GetString());
    }
  }
  return TRUE;
}

CString CConnection::MapSQLType(int type, BOOL& needSize) {
  // Kind 0 would index the names at -1, so it must leave before the loop.
  if (m_dbmsKind == DBMS_UNKNOWN) return CString();
  for (const MappingRow& row : kMappings) {
    if (row.type != type || !row.names[m_dbmsKind - 1]) continue;
    // Access gets "LONGCHAR", which is written without a length, so the flag is cleared. On
    // Firebird "VARCHAR" keeps it, and a size of 50 becomes "VARCHAR(50)".
    if (m_dbmsKind == DBMS_ACCESS && type == SQL_VARCHAR) needSize = FALSE;
    return row.names[m_dbmsKind - 1];
  }
  CTypeInfo info;
  // No fixed name: the driver's own name for the type is taken, and an empty text tells the caller
  // that there is none. This path needs an open connection, the fixed names don't.
  return GetTypeInfo(type, info) ? info.TypeName : CString();
}

// The literal is GetDateText in quotes, whereas GetDateParameter puts a marker in the same place.
// Both go through DateExpression, so a bound GetDateText is read by the DBMS just like the
// literal.
CString CConnection::GetDate(const CDateTime& time) { return DateExpression("'" + GetDateText(time) + "'"); }

CString CConnection::GetDateParameter() const { return DateExpression("?"); }

CString CConnection::GetDateText(const CDateTime& time) const {
  // Firebird reads "YYYY-MM-DD HH:MM:SS" as a timestamp.
  if (m_dbmsKind == DBMS_FIREBIRD) {
    return FormatString("%04d-%02d-%02d %02d:%02d:%02d", time.GetYear(), time.GetMonth(), time.GetDay(),
                        time.GetHour(), time.GetMinute(), time.GetSecond());
  }
  // The text given here and the masks in DateExpression belong together: changing one without the
  // other makes the DBMS misread or refuse the dates.
  return time.Format(12);
}

// With "?" on MySQL the result is STR_TO_DATE(?, '%Y/%m/%d %H:%i:%S'). SQLite has no date type of
// its own, so its operand passes through as text. An unknown kind gives a bracketed text that is
// no date expression.
CString CConnection::DateExpression(const CString& operand) const {
  switch (m_dbmsKind) {
    case DBMS_MYSQL: return "STR_TO_DATE(" + operand + ", '%Y/%m/%d %H:%i:%S')";
    case DBMS_ORACLE: return "TO_DATE(" + operand + ", 'YYYY/MM/DD HH24:MI:SS')";
    case DBMS_SQLSERVER: return "CONVERT(datetime, " + operand + ", 111)";
    case DBMS_ACCESS: return "FORMAT(" + operand + ", 'YYYY/MM/DD H:M:S')";
    case DBMS_SQLITE: return operand;
    case DBMS_FIREBIRD: return "CAST(" + operand + " AS TIMESTAMP)";
    default: return "[GetDate() NotTranslated]";
  }
}

// With asExpression the DBMS evaluates the time when the statement runs; without it, this
// machine's local time is taken now and fixed in the text. The two can differ when the server's
// clock or time zone does.
CString CConnection::GetCurrentDate(BOOL asExpression) {
  if (!asExpression) {
    CDateTime now;
    now.SetNowLocal();
    return GetDate(now);
  }
  switch (m_dbmsKind) {
    case DBMS_MYSQL:
    case DBMS_ACCESS: return "NOW()";
    case DBMS_ORACLE: return "SYSDATE";
    case DBMS_SQLSERVER: return "GETDATE()";
    // SQLite's 'now' is UTC, so 'localtime' is needed to agree with the local time of the other
    // branch.
    case DBMS_SQLITE: return "DATETIME('now','localtime')";
    case DBMS_FIREBIRD: return "CURRENT_TIMESTAMP";
    default: return "[GetCurrentDate() NotTranslated]";
  }
}

// SQL Server's ALTER TABLE takes ADD without COLUMN and names it once for a list of columns, while
// MySQL wants ADD COLUMN before each one, hence its text even without withAdd. Only the SQL Server
// text ends in a space.
CString CConnection::GetAddColumnKeyword(BOOL withAdd) const {
  if (m_dbmsKind == DBMS_SQLSERVER) return withAdd ? "ADD " : "";
  if (withAdd || m_dbmsKind == DBMS_MYSQL) return "ADD COLUMN";
  return CString();
}

BOOL CConnection::GetTables(CTablesDesc& tables, const CString& pattern, LPCTSTR schema, LPCTSTR catalog,
                            BOOL namesOnly) {
  if (Admits(PRIORITY_DEBUG)) ConnectionLog()->Debug("Getting tables description (TableNamesOnly:%d)...", namesOnly);
  CStatement statement(m_dbc);
  // The converted texts are named variables because SQLTablesW reads their buffers. A null schema
  // or catalog is passed on as null, which doesn't restrict the search, whereas "" would ask for
  // tables that have none.
  CWideText name(pattern), schemaText(schema ? schema : ""), catalogText(catalog ? catalog : "");
  if (!Succeeded(SQLTablesW(statement.GetHandle(), catalog ? catalogText.Get() : nullptr,
                            catalog ? catalogText.ShortLength() : 0, schema ? schemaText.Get() : nullptr,
                            schema ? schemaText.ShortLength() : 0, name.Get(), name.ShortLength(), nullptr, 0))) {
    m_lastError.Format("SQLTables %s", GetDiagText(DIAG_STATEMENT, statement.GetHandle()).GetString());
    return FALSE;
  }
  for (;;) {
    SQLRETURN result = SQLFetch(statement.GetHandle());
    // The end of the rows is the only successful way out. After an error the tables already added
    // stay in the caller's list.
    if (result == SQL_NO_DATA) return TRUE;
    if (!Succeeded(result)) {
      m_lastError.Format("SQLFetch %s", GetDiagText(DIAG_STATEMENT, statement.GetHandle()).GetString());
      return FALSE;
    }
    CTableDesc table;
    CString* fields[] = {&table.Catalog, &table.Schema, &table.Name, &table.Type};
    // SQLTables gives catalog, schema, name and type as columns 1 to 4. They are read in rising
    // order, which many drivers require of SQLGetData.
    for (SQLUSMALLINT column = 1; column <= 4; ++column) {
      if (!ReadText(statement, column, 1000, *fields[column - 1])) {
        m_lastError.Format("SQLGetData %s", GetDiagText(DIAG_STATEMENT, statement.GetHandle()).GetString());
        return FALSE;
      }
    }
    // GetColumns opens a second statement while this one is still being read, so the driver must
    // allow two active statements on the connection.
    if (!namesOnly) GetColumns(table.Name, table.Columns);
    if (Admits(PRIORITY_DEBUG)) ConnectionLog()->Debug(" Adding table description for '%s'...", table.Name.GetString());
    tables.Add(table);
  }
}

BOOL CConnection::GetColumns(const CString& table, CColumnsDesc& columns) {
  CStatement statement(m_dbc);
  CWideText name(table);
  if (!Succeeded(
          SQLColumnsW(statement.GetHandle(), nullptr, 0, nullptr, 0, name.Get(), name.ShortLength(), nullptr, 0))) {
    m_lastError.Format("SQLColumns %s", GetDiagText(DIAG_STATEMENT, statement.GetHandle()).GetString());
    return FALSE;
  }
  char columnName[64] = {};
  SQLSMALLINT type = 0;
  SQLINTEGER size = 0;
  SQLLEN nameLength = 0, typeLength = 0, sizeLength = 0;
  // Columns 4, 5 and 7 of the SQLColumns result are the name, the type code and the size. Each
  // Fetch writes into these same variables, so their values are copied into a new CColumnDesc
  // before the next one.
  statement.BindColumn(4, columnName, sizeof(columnName), &nameLength, SQL_C_CHAR);
  statement.BindColumn(5, &type, sizeof(type), &typeLength, SQL_C_SSHORT);
  statement.BindColumn(7, &size, sizeof(size), &sizeLength, SQL_C_SLONG);
  while (statement.Fetch()) {
    CColumnDesc column;
    column.Name = AnsiToText(columnName);
    column.Type = type;
    column.Size = static_cast<DWORD>(size);
    columns.Add(column);
  }
  return TRUE;
}

BOOL CConnection::IsTableExist(const CString& name) {
  if (Admits(PRIORITY_DEBUG)) ConnectionLog()->Debug("Is table '%s' exist...", name.GetString());
  CTablesDesc tables;
  // The name acts as a search pattern in which "_" and "%" are wildcards: "DOC_A" may also bring
  // "DOCXA", so the loop compares the names again. As no table type is given, a view of that name
  // counts too. A failed query also returns FALSE, with its reason in m_lastError.
  if (!GetTables(tables, name, nullptr, nullptr, TRUE)) return FALSE;
  for (const CTableDesc& table : tables) {
    if (table.Name.CompareNoCase(name) == 0) return TRUE;
  }
  return FALSE;
}

BOOL CConnection::DropTable(const CString& name) {
  if (ExecuteQuery(FormatString("DROP TABLE %s", name.GetString()))) {
    if (Admits(PRIORITY_DEBUG)) ConnectionLog()->Debug("table '%s' dropped successfully.", name.GetString());
    return TRUE;
  }
  if (Admits(PRIORITY_ERROR)) {
    ConnectionLog()->Error("unable to drop table '%s' (%s).", name.GetString(), m_lastError.GetString());
  }
  return FALSE;
}

BOOL CConnection::GetTypeInfo(int type, CTypeInfo& info) {
  CString typeName = GetSQLTypeName(type);
  if (Admits(PRIORITY_TRACE)) ConnectionLog()->Trace("Getting type info for %s...", typeName.GetString());
  CStatement statement(m_dbc);
  // The format must take two strings: what was asked, then the diagnostic text. The error goes to
  // the log only, so callers find nothing about it in m_lastError.
  auto fail = [&](const char* format, const char* what) {
    statement.SetErrorFromDiag();
    if (Admits(PRIORITY_ERROR))
      ConnectionLog()->LogFormat(PRIORITY_ERROR, format, what, statement.GetLastError().GetString());
    return FALSE;
  };
  SQLRETURN result = SQLGetTypeInfoW(statement.GetHandle(), static_cast<SQLSMALLINT>(type));
  if (!Succeeded(result)) return fail("SQLGetTypeInfo for %s msg:%s", typeName.GetString());
  // The driver lists its matching types with the closest one first, so only the first row is read.
  result = SQLFetch(statement.GetHandle());
  if (result == SQL_NO_DATA) {
    if (Admits(PRIORITY_WARN)) ConnectionLog()->Warn("SQLGetTypeInfo no native type for %s", typeName.GetString());
    return FALSE;
  }
  if (!Succeeded(result)) return fail("SQLGetTypeInfo.Fetch for %s msg:%s", typeName.GetString());
  // Type name, literal prefix, literal suffix and local type name, again in rising column order.
  // If a read fails, the fields before it are already filled.
  const std::pair<SQLUSMALLINT, CString*> columns[] = {
      {1, &info.TypeName}, {4, &info.LiteralPrefix}, {5, &info.LiteralSuffix}, {13, &info.LocalTypeName}};
  for (const auto& [column, field] : columns) {
    if (!ReadText(statement, column, 500, *field)) {
      return fail("SQLGetTypeInfo.SQLGetData for %s msg:%s", FormatString("%d", type).GetString());
    }
  }
  if (Admits(PRIORITY_TRACE)) {
    ConnectionLog()->Trace("SQLGetTypeInfo.typeName=%s for %s", typeName.GetString(), info.TypeName.GetString());
  }
  return TRUE;
}

BOOL CConnection::GetTypeInfos(CTypeInfos& infos) {
  // The date and time types are asked under both their ODBC 3 and ODBC 2 codes, so one native type
  // can appear twice. Types the driver lacks are left out, and the result is TRUE even when the
  // list stays empty.
  for (int type : {SQL_CHAR, SQL_VARCHAR, SQL_NUMERIC, SQL_TYPE_DATE, SQL_DATE, SQL_TYPE_TIME, SQL_TIME, SQL_INTEGER}) {
    CTypeInfo info;
    if (GetTypeInfo(type, info)) infos.Add(info);
  }
  return TRUE;
}

// The statement must have been executed already. Its rows are read to the end, so a forward-only
// cursor has nothing left for the caller.
BOOL CConnection::DumpResultSet(CStatement& statement) {
  if (Admits(PRIORITY_DEBUG)) ConnectionLog()->Debug("Describing...");
  SQLSMALLINT count = 0;
  auto fail = [&](const char* format) {
    m_lastError.Format(format, GetDiagText(DIAG_STATEMENT, statement.GetHandle()).GetString());
    return FALSE;
  };
  if (!Succeeded(SQLNumResultCols(statement.GetHandle(), &count))) return fail("Describe %s");
  CColumnsDesc columns;
  for (SQLUSMALLINT column = 1; column <= count; ++column) {
    CColumnDesc description;
    if (!statement.Describe(column, description)) return fail("SQLDescribeCol %s");
    columns.Add(description);
  }
  for (;;) {
    if (Admits(PRIORITY_DEBUG)) ConnectionLog()->Debug("Fetching...");
    SQLRETURN result = SQLFetch(statement.GetHandle());
    if (result == SQL_NO_DATA) return TRUE;
    if (!Succeeded(result)) return fail("SQLFetch %s");
    for (CColumnDesc& column : columns) {
      SQLWCHAR value[1000] = {};
      SQLLEN length = 0;
      // The size is in bytes, for 999 characters and a terminator; a longer value is cut. The
      // buffer is declared inside the loop so that each value starts from zeros.
      if (!statement.GetData(static_cast<SQLUSMALLINT>(column.Number), value, sizeof(value), &length, SQL_C_WCHAR)) {
        return fail("SQLGetData %s");
      }
      column.Value = length == SQL_NULL_DATA ? CString() : FromWide(value);
      if (Admits(PRIORITY_DEBUG)) ConnectionLog()->Debug("val[%d]:%s", column.Number, column.Value.GetString());
    }
  }
}

}  // namespace ODBC

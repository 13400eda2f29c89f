// The ODBC wrapper against SQLite through its ODBC driver, with a data source of the test's own.
#include "commonlibcpp/odbc/Connection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "commonlibcpp/base/DateTime.h"
#include "commonlibcpp/odbc/tests/OdbcFixture.h"
#include "platform/CodePage.h"

namespace {

// GoogleTest builds a new fixture object for each test, so every test starts with an unconnected
// m_connection. As a member it is constructed after the OdbcFixture base and destroyed before it,
// so the connection ends while the base still exists.
class ConnectionTest : public ::testing::Test, public OdbcFixture {
 protected:
  void Connect() {
    // An ASSERT inside a helper returns from the helper only: a failed connect marks the test as
    // failed, but the calling test runs on.
    ASSERT_TRUE(m_connection.Connect("TrovanelTest", "ann", "s3cret")) << m_connection.GetLastError().GetString();
  }
  ODBC::CConnection m_connection;
};

TEST_F(ConnectionTest, DataSourceConnectRecognisesSQLiteAndMapsItsTypes) {
  Connect();
  EXPECT_TRUE(m_connection.IsConnected());
  EXPECT_EQ("ann@TrovanelTest", m_connection.GetDescription());
  EXPECT_EQ(ODBC::DBMS_SQLITE, m_connection.GetDBMSKind());
  const ODBC::CDBMSDataTypes& types = m_connection.GetDataTypes();
  ASSERT_EQ(7, types.GetSize());
  // The size is put into the type text where the type needs one. A size of -1 stands for none
  // given: varchar then yields the bracketed message with its code 12, while types without a size,
  // such as DATETIME, ignore it.
  EXPECT_EQ("varchar(255)", types.GetTypeText(SQL_VARCHAR, 255));
  EXPECT_EQ("[DataType 12 need size to be defined]", types.GetTypeText(SQL_VARCHAR, -1));
  EXPECT_EQ("DATETIME", types.GetTypeText(SQL_DATE, -1));
  EXPECT_EQ("NUMERIC", types.GetTypeText(SQL_NUMERIC, -1));
  EXPECT_EQ("TEXT", types.GetTypeText(SQL_LONG_TEXT, -1));
  // A type the DBMS has no mapping for gives a message as well, even with a size.
  EXPECT_EQ("[DataType 10 not set]", types.GetTypeText(SQL_TIME, 10));
  EXPECT_EQ(0u, m_connection.GetDriverInfos().Find("SQLite ["));
  EXPECT_TRUE(m_connection.Disconnect());
  EXPECT_FALSE(m_connection.IsConnected());
  // Disconnecting a connection that is already closed counts as success.
  EXPECT_TRUE(m_connection.Disconnect());
}

TEST_F(ConnectionTest, ConnectionStringConnectsAndItsPasswordIsMasked) {
  // The braces let the password contain a semicolon, and }} stands for one closing brace, so the
  // value is s3;cr}et. A mask that stopped at the first semicolon or brace would leave the rest of
  // the password in the description.
  ASSERT_TRUE(m_connection.ConnectString(CString(ConnectionString().c_str()) + "UID=ann;PWD={s3;cr}}et};"))
      << m_connection.GetLastError().GetString();
  EXPECT_EQ(CString(ConnectionString().c_str()) + "UID=ann;PWD=********;", m_connection.GetDescription());
  EXPECT_EQ(ODBC::DBMS_SQLITE, m_connection.GetDBMSKind());
}

TEST(ConnectionText, PasswordMasking) {
  // The key is found without regard to case or surrounding blanks, and those blanks are kept. The
  // mask is eight stars whatever the length, even for an empty password, so neither shows. In the
  // third case the value runs from { over the ; and the doubled }} to the last }. The word pwd as
  // a value, braces around another value, empty parts and parts without = come through unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"DSN=a;UID=u;PWD=secret", "DSN=a;UID=u;PWD=********"},
      {"DSN=a;pwd=secret;UID=u;", "DSN=a;pwd=********;UID=u;"},
      {" Pwd ={a;b}}c};Server=h", " Pwd =********;Server=h"},
      {"Driver={MariaDB Unicode};PASSWORD=x", "Driver={MariaDB Unicode};PASSWORD=********"},
      {"DSN=a;UID=pwd", "DSN=a;UID=pwd"},
      {"DSN=a;;junk;PWD=", "DSN=a;;junk;PWD=********"},
  };
  for (const auto& [text, masked] : cases) EXPECT_EQ(masked, ODBC::CConnection::MaskPassword(text)) << text;
}

TEST_F(ConnectionTest, FailedConnectsLeaveTheirTextAndNoConnection) {
  // Repeated on one object to show that a failed attempt leaves nothing behind that disturbs the
  // next; the Connect after the loop then has to succeed on it. IM002 is the SQLSTATE for a data
  // source that was not found.
  for (int attempt = 0; attempt < 3; ++attempt) {
    EXPECT_FALSE(m_connection.Connect("NoSuchSource", "ann", "s3cret"));
    EXPECT_FALSE(m_connection.IsConnected());
    EXPECT_NE(-1, m_connection.GetLastError().Find("(diag:IM002,nativeErrorCode:"))
        << m_connection.GetLastError().GetString();
    EXPECT_EQ(-1, m_connection.GetLastError().Find("s3cret"));
  }
  Connect();
}

TEST_F(ConnectionTest, StatementsExecuteBindAndFetch) {
  Connect();
  ASSERT_TRUE(m_connection.ExecuteQuery("CREATE TABLE T ( NAME varchar(64) NOT NULL, N integer)"));
  {
    ODBC::CStatement insert(m_connection.GetHandle());
    // The parameter is bound by address and read when the statement is executed, so name and
    // length must live until Execute returns. SQL_NTS tells the driver to find the end by the
    // terminating zero.
    SQLWCHAR name[] = {u'\u00e9', u't', u'\u00e9', 0};
    SQLLEN length = SQL_NTS;
    ASSERT_TRUE(insert.BindParameter(1, name, sizeof(name), &length, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 64, 0));
    SQLLEN rows = -1;
    ASSERT_TRUE(insert.Execute("INSERT INTO T (NAME, N) VALUES (?, 7)", &rows)) << insert.GetLastError().GetString();
    EXPECT_EQ(1, rows);
  }
  {
    ODBC::CStatement update(m_connection.GetHandle());
    // Starts at -1 so that the 0 expected below proves Execute wrote the count. An update that
    // matches no row is a success, not an error.
    SQLLEN rows = -1;
    EXPECT_TRUE(update.Execute("UPDATE T SET N = 8 WHERE NAME = 'nobody'", &rows));
    EXPECT_EQ(0, rows);
  }
  ODBC::CStatement select(m_connection.GetHandle());
  ASSERT_TRUE(select.Execute("SELECT NAME, N FROM T"));
  EXPECT_EQ(2, select.GetNumResultCols());
  // Column numbers start at 1, which leaves 0 free to mean that no column has the name; n finds N
  // because case is ignored.
  EXPECT_EQ(2, select.GetColumnIndex("n"));
  EXPECT_EQ(0, select.GetColumnIndex("MISSING"));
  EXPECT_TRUE(select.IsColumnNullable(2));
  // The column's 64 characters and the terminating zero. The bind call takes the size in bytes,
  // hence sizeof.
  SQLWCHAR name[65] = {};
  SQLLEN indicator = 0;
  // Binding only records the address; the Fetch that follows fills the buffer.
  ASSERT_TRUE(select.BindColumnByName("name", name, sizeof(name), &indicator, SQL_C_WCHAR));
  ASSERT_TRUE(select.Fetch());
  // C3 A9 is the UTF-8 form of U+00E9, so the text went in and came back as UTF-16 without loss.
  EXPECT_EQ(CString("\xc3\xa9t\xc3\xa9"), Utf16ToText(reinterpret_cast<const char16_t*>(name)));
  EXPECT_FALSE(select.Fetch());
}

// A text run for every document stays prepared on its handle: new values on the same handle, a second
// handle while the kept one is in use, and a new preparation after a failure and after a reconnect.
TEST_F(ConnectionTest, KeptStatementsRunAgainAndArePreparedAnewAfterAFailure) {
  Connect();
  ASSERT_TRUE(m_connection.ExecuteQuery("CREATE TABLE T ( NAME varchar(64) NOT NULL, N integer)"));
  ASSERT_TRUE(m_connection.ExecuteQuery("INSERT INTO T (NAME, N) VALUES ('a', 1), ('b', 2)"));
  const CString sql = "SELECT N FROM T WHERE NAME = ?";
  SQLHSTMT handle = SQL_NULL_HANDLE;
  // N of the row named name, -1 when the statement fails, -2 without a row.
  auto numberOf = [&](const char* name) {
    // Destroyed at each return of the lambda, which hands the kept handle back before the next
    // call asks for it.
    ODBC::CStatement statement(m_connection.GetHandle(), m_connection.Prepared(), sql);
    // Noted for comparison only; the value is not used as a handle once the statement has ended.
    handle = statement.GetHandle();
    SQLLEN length = SQL_NTS, indicator = 0;
    SQLINTEGER number = 0;
    if (!statement.BindParameter(1, const_cast<char*>(name), 0, &length, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 64, 0) ||
        !statement.Execute(sql) || !statement.BindColumn(1, &number, sizeof number, &indicator, SQL_C_SLONG)) {
      return -1;
    }
    return statement.Fetch() ? static_cast<int>(number) : -2;
  };
  EXPECT_EQ(1, numberOf("a"));
  SQLHSTMT kept = handle;
  EXPECT_EQ(2, numberOf("b"));
  // The same handle with a different result shows that the new parameter value was used and not
  // the one of the earlier run.
  EXPECT_EQ(kept, handle);
  EXPECT_EQ(-2, numberOf("c"));
  {
    // Holds the kept handle for the whole block, so the call inside it cannot borrow that one and
    // has to work on another. Both live on one thread, where the statement lock is re-entrant.
    ODBC::CStatement inUse(m_connection.GetHandle(), m_connection.Prepared(), sql);
    EXPECT_EQ(kept, inUse.GetHandle());
    EXPECT_EQ(1, numberOf("a"));
    EXPECT_NE(kept, handle);
  }
  ASSERT_TRUE(m_connection.ExecuteQuery("DROP TABLE T"));
  // With the table gone the statement fails, and its handle must not serve the same text again as
  // it is.
  EXPECT_EQ(-1, numberOf("a"));
  ASSERT_TRUE(m_connection.ExecuteQuery("CREATE TABLE T ( NAME varchar(64) NOT NULL, N integer)"));
  ASSERT_TRUE(m_connection.ExecuteQuery("INSERT INTO T (NAME, N) VALUES ('a', 5)"));
  // 5 exists only in the new table, so this result cannot come from the earlier preparation.
  EXPECT_EQ(5, numberOf("a"));
  ASSERT_TRUE(m_connection.Disconnect());
  Connect();
  EXPECT_EQ(5, numberOf("a"));
}

TEST_F(ConnectionTest, FailedStatementsGiveTheQueryAndTheDiagnostic) {
  Connect();
  {
    ODBC::CStatement statement(m_connection.GetHandle());
    EXPECT_FALSE(statement.Execute("SELEKT 1"));
    // Position 0 means the message begins with the query in brackets. The connection's own
    // ExecuteQuery puts its prefix before the same text, as checked below.
    EXPECT_EQ(0, statement.GetLastError().Find("[SELEKT 1] ("));
    EXPECT_NE(-1, statement.GetLastError().Find("(diag:")) << statement.GetLastError().GetString();
  }
  EXPECT_FALSE(m_connection.ExecuteQuery("SELEKT 1"));
  EXPECT_EQ(0, m_connection.GetLastError().Find("execute query msg:[SELEKT 1] ("));
}

TEST_F(ConnectionTest, CatalogueTablesColumnsAndTypes) {
  Connect();
  // Named with an X where the pattern has its underscore: TROVANELARC_% therefore finds both
  // tables, and looking for TROVANELARC_PARAMS would hit this one if the pattern alone decided.
  ASSERT_TRUE(m_connection.ExecuteQuery("CREATE TABLE TROVANELARCXPARAMS ( A integer)"));
  ASSERT_TRUE(m_connection.ExecuteQuery("CREATE TABLE TROVANELARC_OID ( OBJECTNAME varchar(64), NEXTOID integer)"));
  ODBC::CTablesDesc tables;
  ASSERT_TRUE(m_connection.GetTables(tables, "TROVANELARC_%", nullptr, nullptr, FALSE));
  ASSERT_EQ(2, tables.GetSize());
  // The pattern's "_" matches any character; the existence check compares whole names.
  EXPECT_FALSE(m_connection.IsTableExist("TROVANELARC_PARAMS"));
  // Whole names are compared, but without case.
  EXPECT_TRUE(m_connection.IsTableExist("trovanelarc_oid"));
  // The test relies on no particular order of the two tables in the listing.
  const ODBC::CTableDesc& oid = tables[0].Name == "TROVANELARC_OID" ? tables[0] : tables[1];
  ASSERT_EQ(2, oid.Columns.GetSize());
  EXPECT_EQ("NEXTOID", oid.Columns[1].Name);
  EXPECT_EQ(SQL_INTEGER, oid.Columns[1].Type);
  ODBC::CTypeInfo info;
  ASSERT_TRUE(m_connection.GetTypeInfo(SQL_VARCHAR, info));
  EXPECT_EQ("varchar", info.TypeName);
  EXPECT_EQ("'", info.LiteralPrefix);
  ASSERT_TRUE(m_connection.DropTable("TROVANELARC_OID"));
  EXPECT_FALSE(m_connection.IsTableExist("TROVANELARC_OID"));
  // Dropping a table that is no longer there is a failure, unlike closing a closed connection.
  EXPECT_FALSE(m_connection.DropTable("TROVANELARC_OID"));
}

TEST_F(ConnectionTest, DataSourcesOfTheMachine) {
  ODBC::CUtils utils;
  ODBC::CDataSources sources;
  ASSERT_TRUE(utils.EnumDataSources(sources));
  // Exactly one: a source read from any configuration other than the test's own would raise the
  // count.
  ASSERT_EQ(1, sources.GetSize());
  EXPECT_EQ("TrovanelTest", sources[0].Name);
}

TEST_F(ConnectionTest, AStatementHoldsTheProcessWideLockUntilItIsDestroyed) {
  Connect();
  std::atomic<bool> entered{false};
  // Declared outside the block because the thread outlives it: it can pass the lock only after
  // first and nested are destroyed.
  std::thread other;
  {
    ODBC::CStatement first(m_connection.GetHandle());
    ODBC::CStatement nested(m_connection.GetHandle());  // re-entrant on one thread
    other = std::thread([&] {
      ODBC::CStatement second(m_connection.GetHandle());
      entered = true;
    });
    // Gives the other thread time to reach the lock. If it starts late, entered just stays false,
    // so a slow machine does not fail the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // An EXPECT, since an ASSERT would return here and destroy a thread not yet joined, which
    // terminates the process.
    EXPECT_FALSE(entered);
  }
  // Joining inside the block would never end: this thread would hold the lock the other one waits
  // for.
  other.join();
  EXPECT_TRUE(entered);
}

// A connection whose DBMS kind the test sets, for the dialect texts of the DBMS not reachable here.
class DialectConnection : public ODBC::CConnection {
 public:
  explicit DialectConnection(int kind) { m_dbmsKind = kind; }
};

TEST(ConnectionDialect, DateTextsKeywordsAndFixedTypeNames) {
  // Month, minute and second have one digit, so the expected texts also check the padding with
  // zeros.
  CDateTime time(2024, 5, 17, 13, 2, 7, 0);
  struct Case {
    int kind;
    const char* date;
    const char* now;
    const char* add;
    const char* addWithout;
  };
  // With FALSE only MySQL repeats the keyword, the others give an empty text. SQL Server's keyword
  // is ADD with a trailing blank and no COLUMN, and Firebird's date uses dashes instead of
  // slashes.
  const Case cases[] = {
      {ODBC::DBMS_UNKNOWN, "[GetDate() NotTranslated]", "[GetCurrentDate() NotTranslated]", "ADD COLUMN", ""},
      {ODBC::DBMS_MYSQL, "STR_TO_DATE('2024/05/17 13:02:07', '%Y/%m/%d %H:%i:%S')", "NOW()", "ADD COLUMN",
       "ADD COLUMN"},
      {ODBC::DBMS_ORACLE, "TO_DATE('2024/05/17 13:02:07', 'YYYY/MM/DD HH24:MI:SS')", "SYSDATE", "ADD COLUMN", ""},
      {ODBC::DBMS_SQLSERVER, "CONVERT(datetime, '2024/05/17 13:02:07', 111)", "GETDATE()", "ADD ", ""},
      {ODBC::DBMS_ACCESS, "FORMAT('2024/05/17 13:02:07', 'YYYY/MM/DD H:M:S')", "NOW()", "ADD COLUMN", ""},
      {ODBC::DBMS_SQLITE, "'2024/05/17 13:02:07'", "DATETIME('now','localtime')", "ADD COLUMN", ""},
      {ODBC::DBMS_FIREBIRD, "CAST('2024-05-17 13:02:07' AS TIMESTAMP)", "CURRENT_TIMESTAMP", "ADD COLUMN", ""},
  };
  for (const Case& c : cases) {
    DialectConnection connection(c.kind);
    EXPECT_EQ(c.date, connection.GetDate(time)) << c.kind;
    EXPECT_EQ(c.now, connection.GetCurrentDate(TRUE)) << c.kind;
    EXPECT_EQ(c.add, connection.GetAddColumnKeyword(TRUE)) << c.kind;
    EXPECT_EQ(c.addWithout, connection.GetAddColumnKeyword(FALSE)) << c.kind;
  }
  DialectConnection access(ODBC::DBMS_ACCESS), mysql(ODBC::DBMS_MYSQL), firebird(ODBC::DBMS_FIREBIRD);
  // Passed in as TRUE to show that MapSQLType itself clears it for a type that takes no size.
  BOOL needSize = TRUE;
  EXPECT_EQ("LONGCHAR", access.MapSQLType(SQL_VARCHAR, needSize));
  EXPECT_FALSE(needSize);
  needSize = FALSE;
  EXPECT_EQ("BIGINT(20)", mysql.MapSQLType(SQL_NUMERIC, needSize));
  EXPECT_EQ("TEXT", mysql.MapSQLType(SQL_LONG_TEXT, needSize));
  EXPECT_EQ("DATETIME", mysql.MapSQLType(SQL_TYPE_DATE, needSize));
  EXPECT_EQ("BLOB", firebird.MapSQLType(SQL_LONGVARBINARY, needSize));
  DialectConnection none(ODBC::DBMS_UNKNOWN);
  EXPECT_EQ("", none.MapSQLType(SQL_DATE, needSize));
}

TEST(ConnectionText, TypeNamesDiagnosticsAndEscapes) {
  EXPECT_EQ("SQL_WLONGVARCHAR", ODBC::CUtils::GetSQLTypeName(-10));
  // 11 is the code of SQL_TIMESTAMP, which the table leaves out; for the same reason its name
  // gives 0 below.
  EXPECT_EQ("Unknown SQL type 11", ODBC::CUtils::GetSQLTypeName(11));
  EXPECT_EQ("Unknown SQL type 1001", ODBC::CUtils::GetSQLTypeName(SQL_LONG_TEXT));
  EXPECT_EQ(12, ODBC::CUtils::GetSQLTypeCode("sql_varchar"));
  EXPECT_EQ(0, ODBC::CUtils::GetSQLTypeCode("SQL_TIMESTAMP"));
  EXPECT_EQ("SQL_INVALID_HANDLE The handle indicated by HandleType and Handle was not a valid handle.",
            ODBC::CUtils::GetDiagReturnText(-2));
  EXPECT_EQ("DiagRecError 7", ODBC::CUtils::GetDiagReturnText(7));
  // A null handle is enough to get SQL_INVALID_HANDLE from the driver manager, so this path needs
  // no connection.
  EXPECT_EQ("Get error diag [SQL_INVALID_HANDLE The handle indicated by HandleType and Handle was not a valid "
            "handle.]",
            ODBC::CUtils::GetDiagText(ODBC::DIAG_STATEMENT, SQL_NULL_HANDLE));
  EXPECT_EQ("O''Neil \\ x", ODBC::CUtils::EscapeText("O'Neil \\ x", FALSE));
  EXPECT_EQ("O''Neil \\\\ x", ODBC::CUtils::EscapeText("O'Neil \\ x", TRUE));
  SQLHSTMT none = SQL_NULL_HANDLE;
  EXPECT_TRUE(ODBC::CUtils::FreeStmtHandle(none));
}

}  // namespace

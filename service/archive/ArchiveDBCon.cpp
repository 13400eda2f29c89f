// The connection, the schema and its versions, the identifier counters and the parameters.
#include "service/archive/ArchiveDBCon.h"

#include "platform/SystemTime.h"
#include "service/archive/ArchiveStatement.h"

namespace {

const char* const kParams = "TROVANELARC_PARAMS";
const char* const kOID = "TROVANELARC_OID";
const char* const kDocument = "TROVANELARC_DOCUMENT";
const char* const kServer = "TROVANELARC_SERVER";
const char* const kOwner = "TROVANELARC_OWNER";

// GetParam stores this text in m_lastError when no row matches, and CheckSchema compares against
// it to tell a missing version row from a failed read. Both must keep using the same constant.
const char* const kNoMoreData = "fetch : No more datas";

// A counter that keeps changing under us means many print services draw at once; each failed round
// is another one's success, so this bound is only reached when something is wrong.
const int kOIDAttempts = 1000;
// Updates of the counter refused because another process holds its lock, before a draw gives up.
const int kLockedUpdates = 100;

// The comparison ignores case because databases may report unquoted names folded, so
// trovanelarc_oid counts as TROVANELARC_OID.
BOOL HasTable(const ODBC::CTablesDesc& tables, const char* name) {
  for (const ODBC::CTableDesc& table : tables) {
    if (table.Name.CompareNoCase(name) == 0) return TRUE;
  }
  return FALSE;
}

}  // namespace

CLogger* CArchiveDBCon::Log() {
  static CLogger* log = CLogFactory::Instance().GetLogger("net.brevok.Trovanel.ArchiveDBConnection");
  return log;
}

CArchiveDBCon::CArchiveDBCon() { Log(); }

// Connecting also creates or upgrades the schema. When CheckSchema fails, the tables found are
// logged to help diagnosis, and the connection is not closed here.
BOOL CArchiveDBCon::StartConnection(const CString& dataSource, const CString& user, const CString& password) {
  ARCHIVE_LOG(PRIORITY_INFO, "Starting DB connection [%s/%s@%s]...", user.GetString(), "********",
              dataSource.GetString());
  if (!Connect(dataSource, user, password)) return FALSE;
  if (CheckSchema()) return TRUE;
  CString reason = m_lastError;
  ODBC::CTablesDesc tables;
  if (ListArchiveTables(tables)) {
    for (int i = 0; i < tables.GetSize(); ++i) ARCHIVE_LOG(PRIORITY_INFO, "Table[%d]:%s", i, tables[i].Name.GetString());
  } else {
    ARCHIVE_LOG(PRIORITY_ERROR, "Unable to enum tables (%s)", m_lastError.GetString());
  }
  m_lastError = reason;  // the schema's failure is the one to report
  return FALSE;
}

// Returns TRUE in every case: a failed disconnect is only logged, with its reason left in
// m_lastError.
BOOL CArchiveDBCon::StopConnection() {
  ARCHIVE_LOG(PRIORITY_INFO, "Stopping DB connection...");
  if (!IsConnected()) {
    ARCHIVE_LOG(PRIORITY_INFO, "Not connected.");
  } else if (Disconnect()) {
    ARCHIVE_LOG(PRIORITY_INFO, "DB connection stopped.");
  } else {
    ARCHIVE_LOG(PRIORITY_ERROR, "Unable to disconnect %s", m_lastError.GetString());
  }
  return TRUE;
}

// Unlike StartConnection, this only reads the version and creates or upgrades nothing. A missing
// parameter table or version row already fails in GetSchemaVersion and leaves version as it was;
// only a stored 0 reaches the text at the end.
BOOL CArchiveDBCon::TestConnection(const CString& dataSource, const CString& user, const CString& password,
                                   CString& version) {
  ARCHIVE_LOG(PRIORITY_INFO, "Starting DB connection...");
  if (!Connect(dataSource, user, password)) return FALSE;
  UINT number = 0;
  if (!GetSchemaVersion(number)) return FALSE;
  if (number != 0) {
    version.Format("%u", number);
    return TRUE;
  }
  version = "[DBMS seems not to be initialized]";
  m_lastError = "DBMS seems not to be initialized. Check if tables are created.";
  return FALSE;
}

// Matches are appended and tables is not cleared, so callers pass an empty list. A driver that
// reports no catalog for a table has that table counted as belonging to this database.
BOOL CArchiveDBCon::ListArchiveTables(ODBC::CTablesDesc& tables) {
  ODBC::CTablesDesc all;
  if (!GetTables(all, "TROVANELARC_%", nullptr, nullptr, TRUE)) return FALSE;
  // Some drivers (MariaDB's) list the tables of every database the user can see: only this one's count.
  CString database = GetDatabaseName();
  for (const ODBC::CTableDesc& table : all) {
    if (table.Catalog.IsEmpty() || table.Catalog == database) tables.Add(table);
  }
  return TRUE;
}

// The statement's error is copied into m_lastError because callers report the connection's error
// after the statement is gone.
BOOL CArchiveDBCon::RunStatement(CArchiveStatement& statement, const CString& sql, SQLLEN* rowCount) {
  if (statement.Run(sql, rowCount)) return TRUE;
  m_lastError.Format("execute query msg:%s", statement.Error().GetString());
  return FALSE;
}

// Brings the schema from whatever state it is in to version 2. An empty database goes through
// every step: the parameter table is created, CreateTables writes version 1, the version is read
// back, and UpgradeToV2 writes 2. A database at 1 goes straight to the upgrade, and one at 2 or
// above is left alone.
BOOL CArchiveDBCon::CheckSchema() {
  ARCHIVE_LOG(PRIORITY_INFO, "Checking for DBMS schema...");
  ARCHIVE_LOG(PRIORITY_INFO, "Driver infos:%s", GetDriverInfos().GetString());
  ODBC::CTablesDesc tables;
  if (!ListArchiveTables(tables)) return FALSE;
  UINT version = 0;
  BOOL hasParams = HasTable(tables, kParams);
  // versionRow says whether a row exists, not whether its value is usable: a stored 0 gives TRUE
  // with version 0, and CreateTables then updates that row instead of inserting a second one.
  BOOL versionRow = hasParams && GetSchemaVersion(version);
  if (!versionRow) {
    // hasParams has to be tested first, since m_lastError only comes from the version read when
    // that read took place.
    if (hasParams && m_lastError == kNoMoreData) {
      // A creation that stopped before writing the version: it is finished with the tables it lacks.
      ARCHIVE_LOG(PRIORITY_INFO, "Schema creation not finished, completing it...");
    } else {
      ARCHIVE_LOG(PRIORITY_INFO, "New installation, creating schema...");
      ARCHIVE_LOG(PRIORITY_INFO, "Creating %s table...", kParams);
      // This table comes first and its version row is written last, so a creation that stops in
      // between is recognised at the next connect by a parameter table without the row.
      if (!ExecuteQuery(FormatString("CREATE TABLE %s ( PARAMNAME %s NOT NULL, PARAMVALUE %s NOT NULL)", kParams,
                                     TypeText(SQL_VARCHAR, 128).GetString(),
                                     TypeText(SQL_VARCHAR, 255).GetString()))) {
        return FALSE;
      }
    }
    version = 0;
  }
  ARCHIVE_LOG(PRIORITY_INFO, "DBMS version is %d", static_cast<int>(version));
  if (version == 0) {
    // Reading the version back confirms that the row was really stored before the upgrade starts.
    if (!CreateTables(tables, versionRow) || !GetSchemaVersion(version)) return FALSE;
  } else if (version > 1) {
    ARCHIVE_LOG(PRIORITY_INFO, "DBMS version is up to date: %d", static_cast<int>(version));
    return TRUE;
  }
  return UpgradeToV2();
}

// Can be repeated after a partial creation, since tables already there are skipped. versionRow
// picks the final write: an UPDATE without a row would change nothing, and an INSERT beside an
// existing row would leave two, as the table declares no unique key.
BOOL CArchiveDBCon::CreateTables(const ODBC::CTablesDesc& existing, BOOL versionRow) {
  CString integer = TypeText(SQL_INTEGER, -1), date = TypeText(SQL_DATE, -1), name = TypeText(SQL_VARCHAR, 255);
  // Each entry pairs a table name with its CREATE statement. The kOID test in the loop below
  // compares pointers, not text, which works because the entry holds the constant itself.
  const std::pair<const char*, CString> tables[] = {
      {kOID, FormatString("CREATE TABLE %s ( OBJECTNAME %s NOT NULL, NEXTOID %s NOT NULL)", kOID,
                          TypeText(SQL_VARCHAR, 64).GetString(), integer.GetString())},
      {kDocument,
       FormatString("CREATE TABLE %s ( DOCUMENTID %s NOT NULL, OWNERID %s NOT NULL, SERVERID %s NOT NULL, "
                    "DOCUMENTNAME %s NOT NULL, PRINTERNAME %s NOT NULL, ORIGINALFILENAME %s NOT NULL, "
                    "ARCHIVEFILENAME %s NOT NULL, FILESIZE %s NOT NULL, ARCHIVEDATE %s NOT NULL)",
                    kDocument, integer.GetString(), integer.GetString(), integer.GetString(), name.GetString(),
                    name.GetString(), name.GetString(), name.GetString(), integer.GetString(), date.GetString())},
      {kServer, FormatString("CREATE TABLE %s ( SERVERID %s NOT NULL, SERVERNAME %s NOT NULL, CREATIONDATE %s NOT NULL)",
                             kServer, integer.GetString(), name.GetString(), date.GetString())},
      {kOwner, FormatString("CREATE TABLE %s ( OWNERID %s NOT NULL, OWNERNAME %s NOT NULL, CREATIONDATE %s NOT NULL)",
                            kOwner, integer.GetString(), name.GetString(), date.GetString())}};
  ARCHIVE_LOG(PRIORITY_INFO, "Creating V1 tables...");
  // The counters are checked even when their table already exists. If an earlier run stopped after
  // adding DOCUMENT and SERVER, this one adds just OWNER.
  for (const auto& [table, sql] : tables) {
    if (HasTable(existing, table)) {
      ARCHIVE_LOG(PRIORITY_INFO, "Table %s already exists", table);
    } else {
      ARCHIVE_LOG(PRIORITY_INFO, "Creating %s table...", table);
      if (!ExecuteQuery(sql)) return FALSE;
    }
    // Only the missing counters are added.
    if (table == kOID && !InitOIDs(1)) return FALSE;
  }
  return versionRow ? UpdateParam("SCHEMAVERS", "1") : AddParam("SCHEMAVERS", "1");
}

// SCHEMAVERS is raised only after both tables have their columns. If a step fails or the process
// stops, the version stays 1 and the next connect runs the upgrade again, skipping the columns
// already added.
BOOL CArchiveDBCon::UpgradeToV2() {
  ARCHIVE_LOG(PRIORITY_INFO, "Upgrading schema to V%u...", 2u);
  if (!InitOIDs(2)) return FALSE;
  CString integer = TypeText(SQL_INTEGER, -1), name = TypeText(SQL_VARCHAR, 255);
  // PAGECOUNT's text keeps the blank behind its type.
  const std::pair<CString, CString> documentColumns[] = {{"PAGECOUNT", integer + " "}};
  // Thirteen entries: SID at 0, the ten device slots at 1 to 10, LASTLOGIN at 11 and LANGID at 12.
  // None is declared NOT NULL, because rows written under version 1 have no value for them. A new
  // column needs the array size and the count passed below changed together.
  std::pair<CString, CString> ownerColumns[13] = {{"SID", TypeText(SQL_VARCHAR, 64)}};
  // The column's number is one less than its index: n = 0 puts DEVICEID0 at index 1, and n = 9
  // puts DEVICEID9 at index 10.
  for (UINT n = 0; n < 10; ++n) ownerColumns[1 + n] = {FormatString("DEVICEID%u", n), name};
  ownerColumns[11] = {"LASTLOGIN", TypeText(SQL_DATE, -1)};
  ownerColumns[12] = {"LANGID", integer};
  if (!AddMissingColumns(kDocument, documentColumns, 1) || !AddMissingColumns(kOwner, ownerColumns, 13) ||
      !UpdateParamUInt("SCHEMAVERS", 2)) {
    return FALSE;
  }
  UINT version = 0;
  if (!GetSchemaVersion(version)) return FALSE;
  ARCHIVE_LOG(PRIORITY_INFO, "DBMS version is up to date: %d", static_cast<int>(version));
  return TRUE;
}

BOOL CArchiveDBCon::AddMissingColumns(const CString& table, const std::pair<CString, CString>* columns, int count) {
  ARCHIVE_LOG(PRIORITY_INFO, "Altering %s table...", table.GetString());
  // An upgrade stopped half-way left some of the columns: only the others are added.
  ODBC::CColumnsDesc present;
  if (!GetColumns(table, present)) return FALSE;
  // The connection supplies the keyword because the ALTER TABLE syntax for a new column differs
  // between databases.
  CString keyword = GetAddColumnKeyword(TRUE);
  for (int i = 0; i < count; ++i) {
    BOOL exists = FALSE;
    for (const ODBC::CColumnDesc& column : present) exists = exists || column.Name.CompareNoCase(columns[i].first) == 0;
    if (exists) {
      ARCHIVE_LOG(PRIORITY_INFO, "Column %s of %s already exists", columns[i].first.GetString(), table.GetString());
      continue;
    }
    // One statement per column, so that those added before a failure can be found and skipped on
    // the next run.
    if (!ExecuteQuery(FormatString("ALTER TABLE %s  %s %s %s", table.GetString(), keyword.GetString(),
                                   columns[i].first.GetString(), columns[i].second.GetString()))) {
      return FALSE;
    }
  }
  return TRUE;
}

BOOL CArchiveDBCon::GetSchemaVersion(UINT& version) { return GetParamUInt("SCHEMAVERS", version); }

// A missing row and a failed query both give -1, so callers can't tell them apart from the result.
// logFormat must hold exactly one %s, for the id's text.
DWORD CArchiveDBCon::SelectId(const CString& sql, const CString& key, const char* logFormat) {
  CArchiveStatement statement(*this, sql);
  statement.AddText(key);
  // Sixteen characters leave room for a 32-bit number, which has at most ten digits. Only a plain
  // SQL_SUCCESS is accepted: a fetch that succeeds with a warning is treated as no id.
  if (!statement.BindText(1, 16) || !statement.Run(sql) || statement.FetchRow() != SQL_SUCCESS) return static_cast<DWORD>(-1);
  CString text = statement.Text(1);
  ARCHIVE_LOG(PRIORITY_TRACE, logFormat, text.GetString());
  return CArchiveFileInfos::DecimalValue(text);
}

// Only looks at the counter. The value is the next identifier to be handed out and is not reserved
// until NewOID has moved the counter on.
DWORD CArchiveDBCon::GetNextOID(const CString& objectName) {
  ARCHIVE_LOG(PRIORITY_TRACE, "Getting next OID for object:%s...", objectName.GetString());
  return SelectId(FormatString("SELECT NEXTOID FROM %s WHERE OBJECTNAME = ?", kOID), objectName, "NextOID:%s");
}

DWORD CArchiveDBCon::NewOID(const CString& objectName) { return NewOID(objectName, nullptr); }

// Works in three ways: a plain draw is a single auto-committed update, a draw with within gets a
// transaction of its own, and a draw inside a batch joins the batch's transaction and leaves its
// end to EndBatch.
DWORD CArchiveDBCon::NewOID(const CString& objectName, const std::function<BOOL(DWORD)>& within) {
  // Read, then move the counter on only if nobody moved it in between; else read again. The read is
  // outside the transaction, so a retry sees the counter as it is now.
  int lockedUpdates = 0;
  BOOL ownTransaction = within && !m_batch;
  for (int attempt = 0; attempt < kOIDAttempts; ++attempt) {
    DWORD value = GetNextOID(objectName);
    // Nothing has been opened for this round yet, so returning here needs no rollback.
    if (value == static_cast<DWORD>(-1)) return value;
    // A batch's transaction opens at its first write, so that SQLite takes the write lock from no lock
    // (waiting for another writer) rather than from a read lock (a deadlock with that writer).
    if ((ownTransaction || (m_batch && !m_batchOpen)) && !SetAutoCommit(FALSE)) return static_cast<DWORD>(-1);
    if (m_batch) m_batchOpen = TRUE;
    SQLLEN rows = 0;
    BOOL moved = FALSE;
    {
      // The old value in the WHERE clause makes the draw exclusive. With the counter at 42, the
      // update sets 43 only where it still reads 42: one row changed means 42 is ours, none means
      // another process took it. The block also ends the statement before within or the commit
      // runs.
      CString sql = FormatString("UPDATE %s SET NEXTOID = ? WHERE OBJECTNAME = ? AND NEXTOID = ?", kOID);
      CArchiveStatement statement(*this, sql);
      // Widened before adding, so that the sum can't wrap at 32 bits.
      statement.AddNumber(static_cast<long long>(value) + 1);
      statement.AddText(objectName);
      statement.AddNumber(value);
      moved = RunStatement(statement, sql, &rows);
    }
    // within runs only once the counter has moved, so it never sees an identifier that another
    // process may also hold.
    BOOL done = moved && rows == 1 && (!within || within(value));
    if (m_batch) {
      // Set again by each draw, so a batch has to stop at its first failed draw for
      // BatchConflicted to be right. If only within failed, the flag is FALSE and running the
      // batch again is not suggested.
      m_conflict = !moved || rows != 1;
      if (moved && rows != 1)
        m_lastError.Format("Unable to get a new OID for '%s' (the counter changed during the batch)", objectName.GetString());
      return done ? value : static_cast<DWORD>(-1);
    }
    if (within) {
      done = EndTransaction(done);
      if (done) return value;
      if (moved && rows == 1) return static_cast<DWORD>(-1);  // within failed, or the commit did
      // Another process holding the counter's lock can make the update fail at once: wait a little and
      // read again, a bounded number of times.
      if (!moved && ++lockedUpdates > kLockedUpdates) return static_cast<DWORD>(-1);
      // The wait applies to refused updates only; a counter that simply moved is read again at
      // once. A hundred waits of 10 ms come to about one second before the 101st refusal gives up.
      if (!moved) Sleep(10);
      continue;
    }
    // A plain draw does not retry a refused update; the reason from RunStatement stays in
    // m_lastError. Zero rows changed falls through to another round.
    if (!moved) return static_cast<DWORD>(-1);
    if (done) return value;
  }
  m_lastError.Format("Unable to get a new OID for '%s' (the counter changed %d times while drawing)",
                     objectName.GetString(), kOIDAttempts);
  ARCHIVE_LOG(PRIORITY_ERROR, "%s", m_lastError.GetString());
  return static_cast<DWORD>(-1);
}

// Returns TRUE only for a successful commit, so a requested rollback gives FALSE as well. The
// reason is kept aside because Rollback may overwrite m_lastError, and auto-commit comes back
// last, once the transaction has ended.
BOOL CArchiveDBCon::EndTransaction(BOOL commit) {
  BOOL ended = commit && Commit();
  if (!ended) {
    CString reason = m_lastError;
    Rollback();
    m_lastError = reason;
  }
  SetAutoCommit(TRUE);
  return ended;
}

// Only sets flags and does not touch the database; the first NewOID of the batch opens the
// transaction.
BOOL CArchiveDBCon::BeginBatch() {
  m_conflict = FALSE;
  m_batch = TRUE;
  m_batchOpen = FALSE;
  return TRUE;
}

// A batch that drew no identifier has no transaction to end, so commit itself is the result.
// m_conflict is left as it is, for the caller to ask BatchConflicted afterwards.
BOOL CArchiveDBCon::EndBatch(BOOL commit) {
  m_batch = FALSE;
  if (!m_batchOpen) return commit;  // nothing written
  m_batchOpen = FALSE;
  return EndTransaction(commit);
}

// The first identifier drawn will be 1. Callers check that the counter is missing first: with two
// rows for one name, NewOID's update could change both and fail its one-row test.
BOOL CArchiveDBCon::AddOID(const CString& objectName) {
  ARCHIVE_LOG(PRIORITY_INFO, "Adding new NextOID object '%s'...", objectName.GetString());
  CArchiveStatement statement(GetHandle());
  statement.AddText(objectName);
  statement.AddNumber(1);
  if (!RunStatement(statement, FormatString("INSERT INTO %s (OBJECTNAME, NEXTOID) VALUES (?, ?)", kOID))) return FALSE;
  ARCHIVE_LOG(PRIORITY_INFO, "NextOID object '%s' successfully added.", objectName.GetString());
  return TRUE;
}

BOOL CArchiveDBCon::InitOIDs(UINT version) {
  ARCHIVE_LOG(PRIORITY_INFO, "Initializing OIDs...");
  if (version != 1) return TRUE;
  for (const char* name : {"DOCUMENT", "SERVER", "OWNER"}) {
    // An existing counter must not be added again or reset, since starting over at 1 would hand
    // out identifiers already in use.
    if (GetNextOID(name) == static_cast<DWORD>(-1) && !AddOID(name)) return FALSE;
  }
  return TRUE;
}

BOOL CArchiveDBCon::AddParam(const CString& name, const CString& value) {
  ARCHIVE_LOG(PRIORITY_INFO, "Adding param %s, value:%s...", name.GetString(), value.GetString());
  CArchiveStatement statement(GetHandle());
  statement.AddText(name);
  statement.AddText(value);
  return RunStatement(statement, FormatString("INSERT INTO %s (PARAMNAME, PARAMVALUE) VALUES (?, ?)", kParams));
}

// value is written only on success. The three kinds of failure, which are binding or query, no
// row, and fetch, differ only in the text left in m_lastError.
BOOL CArchiveDBCon::GetParam(const CString& name, CString& value) {
  ARCHIVE_LOG(PRIORITY_DEBUG, "Getting param value for '%s'...", name.GetString());
  CArchiveStatement statement(GetHandle());
  statement.AddText(name);
  if (!statement.BindText(1, 1024)) {
    m_lastError.Format("binding error: %s", statement.GetLastError().GetString());
    return FALSE;
  }
  if (!statement.Run(FormatString("SELECT PARAMVALUE FROM %s WHERE PARAMNAME = ?", kParams))) {
    m_lastError.Format("query error: %s", statement.Error().GetString());
    return FALSE;
  }
  ARCHIVE_LOG(PRIORITY_DEBUG, "Fetching value...");
  SQLRETURN result = statement.FetchRow();
  // Tested before the general check, which would report a missing row as a fetch error and stop
  // CheckSchema from completing an unfinished creation.
  if (result == SQL_NO_DATA) {
    m_lastError = kNoMoreData;
    return FALSE;
  }
  if (!Succeeded(result)) {
    m_lastError.Format("fetch error: %s", GetDiagText(ODBC::DIAG_STATEMENT, statement.GetHandle()).GetString());
    return FALSE;
  }
  value = statement.Text(1);
  return TRUE;
}

// A missing parameter and a stored 0 both give 0; GetParamUInt tells them apart.
int CArchiveDBCon::GetParamInt(const CString& name) {
  UINT number = 0;
  return GetParamUInt(name, number) ? static_cast<int>(number) : 0;
}

BOOL CArchiveDBCon::GetParamUInt(const CString& name, UINT& number) {
  CString value;
  if (!GetParam(name, value)) {
    ARCHIVE_LOG(PRIORITY_WARN, "unable to get param '%s' (%s)", name.GetString(), m_lastError.GetString());
    return FALSE;
  }
  number = CArchiveFileInfos::DecimalValue(value);
  return TRUE;
}

// The values are bound in the order of the question marks, value before name. The row count is not
// looked at, so a name without a row still gives TRUE and nothing is stored.
BOOL CArchiveDBCon::UpdateParam(const CString& name, const CString& value) {
  ARCHIVE_LOG(PRIORITY_INFO, "Updating param %s, value:%s...", name.GetString(), value.GetString());
  CArchiveStatement statement(GetHandle());
  statement.AddText(value);
  statement.AddText(name);
  return RunStatement(statement, FormatString("UPDATE %s SET PARAMVALUE = ? WHERE PARAMNAME = ?", kParams));
}

BOOL CArchiveDBCon::UpdateParamUInt(const CString& name, UINT number) {
  return UpdateParam(name, FormatString("%u", number));
}

// Without force, tables are dropped only when a non-zero schema version can be read. A missing
// parameter table counts as nothing to do and gives TRUE, while an unreadable version gives FALSE.
BOOL CArchiveDBCon::DropSchema(BOOL clearOnly, BOOL force) {
  ARCHIVE_LOG(PRIORITY_INFO, "Dropping schema (clearOnly:%u, force:%u)...", static_cast<unsigned>(clearOnly),
              static_cast<unsigned>(force));
  ODBC::CTablesDesc tables;
  if (!ListArchiveTables(tables)) return FALSE;
  if (!force) {
    if (!HasTable(tables, kParams)) {
      ARCHIVE_LOG(PRIORITY_WARN, "Unable to drop schema, TROVANELARC_PARAMS table doesn't exist.");
      return TRUE;
    }
    UINT version = 0;
    if (!GetSchemaVersion(version)) return FALSE;
    ARCHIVE_LOG(PRIORITY_INFO, "Schema version:%d", static_cast<int>(version));
    if (version == 0) {
      m_lastError.Format("Unable to drop schema, unrecognized schema version:%d", 0);
      ARCHIVE_LOG(PRIORITY_ERROR, "%s", m_lastError.GetString());
      return FALSE;
    }
  }
  // The parameter table goes last: while it is there, an interrupted drop can be repeated without
  // force.
  for (const char* table : {kDocument, kServer, kOwner, kOID, kParams}) {
    if (!HasTable(tables, table)) continue;
    ARCHIVE_LOG(PRIORITY_INFO, "Dropping table %s...", table);
    DropTable(table);
  }
  return TRUE;
}

// Keeps the tables and the parameters, so the schema version survives. Documents go first, so that
// a failure on a later table leaves no document pointing at a deleted owner or server.
BOOL CArchiveDBCon::ClearDatabase() {
  ARCHIVE_LOG(PRIORITY_INFO, "Clearing database...");
  for (const char* table : {kDocument, kServer, kOwner, kOID}) {
    ARCHIVE_LOG(PRIORITY_INFO, "Clearing table %s...", table);
    if (!ExecuteQuery(FormatString("delete from %s", table))) return FALSE;
  }
  return TRUE;
}

// A failed listing also gives TRUE, so the result does not prove that the tables are absent.
BOOL CArchiveDBCon::IsSchemaMissing() {
  ODBC::CTablesDesc tables;
  return !ListArchiveTables(tables) || tables.GetSize() == 0;
}

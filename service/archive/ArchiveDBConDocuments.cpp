// Documents: adding, deleting and reading an owner's archived documents.
#include "commonlibcpp/base/DateTime.h"
#include "service/archive/ArchiveDBCon.h"
#include "service/archive/ArchiveStatement.h"

namespace {

// The result columns of the document query, in its order.
const CArchiveStatement::TextColumn kDocumentColumns[] = {
    {"oid", 20},          {"ownerName", 255},        {"serverName", 255},      {"documentName", 255},
    {"printerName", 255}, {"originalFileName", 255}, {"archiveFileName", 255}, {"fileSize", 40},
    {"archiveDate", 40},  {"SID", 64},               {"pageCount", 20}};

// The column numbers start at 1 and follow both the SELECT list in SelectDocuments and
// kDocumentColumns. A column added or moved in one of the three has to change in the others too.
// Every column is read as text, so numbers go through DecimalValue.
CArchiveFileInfos DocumentOfRow(const CArchiveStatement& statement) {
  CArchiveFileInfos record;
  record.DocumentId = CArchiveFileInfos::DecimalValue(statement.Text(1));
  record.OwnerName = statement.Text(2);
  record.ServerName = statement.Text(3);
  record.DocumentName = statement.Text(4);
  record.PrinterName = statement.Text(5);
  record.OriginalFileName = statement.Text(6);
  record.ArchiveFileName = statement.Text(7);
  record.FileSize = CArchiveFileInfos::DecimalValue(statement.Text(8));
  CString dateText = statement.Text(9);
  // Dashes become slashes to give CDateTime the same year/month/day form that AddDocument builds.
  dateText.Replace('-', '/');
  CDateTime date(dateText);
  record.Year = date.GetYear();
  record.Month = date.GetMonth();
  record.Day = date.GetDay();
  record.Hour = date.GetHour();
  record.Minute = date.GetMinute();
  record.Second = date.GetSecond();
  record.SID = statement.Text(10);
  // Documents archived before the page count was kept have none: one page.
  record.PageCount = statement.IsNull(11) ? 1 : CArchiveFileInfos::DecimalValue(statement.Text(11));
  return record;
}

}  // namespace

// Stores the row in three steps: find or create the owner, find or create the server, then draw
// the document's identifier and insert the row with it. The first two must come first because
// their ids are part of the insert.
BOOL CArchiveDBCon::AddDocument(CArchiveFileInfos& record) {
  ARCHIVE_LOG(PRIORITY_DEBUG, "Adding document for owner:%s {%s}, docname:%s (%u page(s))...",
              record.OwnerName.GetString(), record.SID.GetString(), record.DocumentName.GetString(),
              static_cast<unsigned>(record.PageCount));
  // Owners are looked up by SID here, so a record with only an owner name is refused before
  // anything is written.
  if (record.SID.IsEmpty()) {
    m_lastError.Format("Unable to add document. SID not set for '%s'", record.OwnerName.GetString());
    return FALSE;
  }
  DWORD ownerId = GetOwnerId(record.SID, record.OwnerName, TRUE);
  if (ownerId == static_cast<DWORD>(-1)) {
    m_lastError.Format("Unable to get owner ID for '%s'", record.OwnerName.GetString());
    return FALSE;
  }
  DWORD serverId = GetServerId(record.ServerName, TRUE);
  if (serverId == static_cast<DWORD>(-1)) {
    m_lastError.Format("Unable to get server ID for '%s'", record.ServerName.GetString());
    return FALSE;
  }
  CDateTime date(FormatString("%04d/%02d/%02d %02d:%02d:%02d", record.Year, record.Month, record.Day, record.Hour,
                              record.Minute, record.Second));
  // The date is a parameter too: one text for every document, kept prepared.
  CString sql;
  // Nine question marks and the date expression make ten parameters. ARCHIVEDATE stands last in
  // the column list so that its value is the last one bound; the AddNumber and AddText calls below
  // must keep this order.
  sql.Format("INSERT INTO TROVANELARC_DOCUMENT (DOCUMENTID, OWNERID, SERVERID, DOCUMENTNAME, PRINTERNAME, "
             "ORIGINALFILENAME, ARCHIVEFILENAME, FILESIZE, PAGECOUNT, ARCHIVEDATE) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, %s)",
             GetDateParameter().GetString());
  // The document's row and the counter's move commit together: one write per document.
  DWORD documentId = NewOID("DOCUMENT", [&](DWORD id) {
    // NewOID calls this at most once, after the counter has moved, however many rounds the draw
    // took. The references it captures stay valid because it runs before NewOID returns.
    CArchiveStatement statement(*this, sql);
    statement.AddNumber(id);
    statement.AddNumber(ownerId);
    statement.AddNumber(serverId);
    statement.AddText(record.DocumentName);
    statement.AddText(record.PrinterName);
    statement.AddText(record.OriginalFileName);
    statement.AddText(record.ArchiveFileName);
    statement.AddNumber(record.FileSize);
    statement.AddNumber(record.PageCount);
    statement.AddText(GetDateText(date));
    BOOL inserted = statement.Run(sql);
    if (!inserted) {
      // This text reaches the caller although a rollback follows, because EndTransaction restores
      // m_lastError afterwards.
      m_lastError.Format("Error occured while adding document '%s' for '%s' (%s)", record.DocumentName.GetString(),
                         record.OwnerName.GetString(), statement.Error().GetString());
      ARCHIVE_LOG(PRIORITY_ERROR, "%s", m_lastError.GetString());
    }
    // FALSE makes NewOID undo the counter's move along with the insert: if the row for 42 fails,
    // the counter is back at 42. In a batch, EndBatch(FALSE) does that instead.
    return inserted;
  });
  if (documentId == static_cast<DWORD>(-1)) return FALSE;
  // The record gets its id only after a successful draw. Inside a batch the id is provisional
  // until EndBatch has committed.
  record.DocumentId = documentId;
  ARCHIVE_LOG(PRIORITY_INFO, "Document '%s' for '%s' added successfully.", record.DocumentName.GetString(),
              record.OwnerName.GetString());
  return TRUE;
}

// Deletes only the database row; the archived file is not touched here. The owner is part of the
// condition, so an id that belongs to another owner matches nothing and is reported as not found.
BOOL CArchiveDBCon::DeleteDocument(const CString& sid, DWORD documentId) {
  ARCHIVE_LOG(PRIORITY_INFO, "Deleting document id:'%u' for SID:%s...", static_cast<unsigned>(documentId),
              sid.GetString());
  // FALSE asks for a lookup only, so that deleting for an unknown SID does not add an owner.
  DWORD ownerId = GetOwnerId(sid, CString(), FALSE);
  if (ownerId == static_cast<DWORD>(-1)) {
    m_lastError.Format("Unable to get owner ID for '%s'", sid.GetString());
    return FALSE;
  }
  CArchiveStatement statement(GetHandle());
  statement.AddNumber(ownerId);
  statement.AddNumber(documentId);
  CString sql = "DELETE FROM TROVANELARC_DOCUMENT WHERE OWNERID = ? AND DOCUMENTID = ?";
  SQLLEN rows = 0;
  if (!statement.Run(sql, &rows)) {
    m_lastError.Format("query error [%s]: %s", sql.GetString(), statement.Error().GetString());
    return FALSE;
  }
  if (rows == 0) {
    // Nothing was deleted: the caller must not report success.
    m_lastError.Format("No file id matching '%u' for '%s'", static_cast<unsigned>(documentId), sid.GetString());
    return FALSE;
  }
  return TRUE;
}

// An owner without documents gives TRUE and an empty list, while an unknown owner is a failure.
BOOL CArchiveDBCon::GetDocuments(const CString& sid, CArchiveFileInfosArray& records) {
  ARCHIVE_LOG(PRIORITY_INFO, "Getting documents for SID:%s...", sid.GetString());
  DWORD ownerId = GetOwnerId(sid, CString(), FALSE);
  if (ownerId == static_cast<DWORD>(-1)) {
    m_lastError.Format("Unable to get owner ID for '%s'", sid.GetString());
    return FALSE;
  }
  return SelectDocuments(records, "D.OWNERID = ?", {ownerId});
}

// record is changed only on success. A document of another owner gives the same error as one that
// does not exist.
BOOL CArchiveDBCon::GetDocument(const CString& sid, DWORD documentId, CArchiveFileInfos& record) {
  ARCHIVE_LOG(PRIORITY_INFO, "Getting document for SID:%s and id:%u...", sid.GetString(),
              static_cast<unsigned>(documentId));
  DWORD ownerId = GetOwnerId(sid, CString(), FALSE);
  if (ownerId == static_cast<DWORD>(-1)) {
    m_lastError.Format("Unable to get owner ID for '%s'", sid.GetString());
    return FALSE;
  }
  CArchiveFileInfosArray records;
  // The values follow the order of the question marks, owner first.
  if (!SelectDocuments(records, "D.OWNERID = ? AND D.DOCUMENTID = ?", {ownerId, documentId})) return FALSE;
  if (records.GetSize() == 0) {
    m_lastError.Format("No file id matching '%u' for '%s'", static_cast<unsigned>(documentId), sid.GetString());
    return FALSE;
  }
  record = records[0];
  return TRUE;
}

// condition is pasted into the SQL text as it stands, so it must be fixed text using the aliases
// D, O and S, with anything variable passed through values.
BOOL CArchiveDBCon::SelectDocuments(CArchiveFileInfosArray& records, const CString& condition,
                                    std::initializer_list<long long> values) {
  CString sql;
  // The joins drop a document whose owner or server row is missing, so such a row is not returned
  // at all. Ordering by identifier gives a stable list, lowest id first.
  sql.Format("SELECT D.DOCUMENTID, O.OWNERNAME, S.SERVERNAME, D.DOCUMENTNAME, D.PRINTERNAME, D.ORIGINALFILENAME, "
             "D.ARCHIVEFILENAME, D.FILESIZE, D.ARCHIVEDATE, O.SID, D.PAGECOUNT FROM TROVANELARC_DOCUMENT D, "
             "TROVANELARC_OWNER O, TROVANELARC_SERVER S WHERE D.OWNERID = O.OWNERID AND D.SERVERID = S.SERVERID "
             "AND %s ORDER BY D.DOCUMENTID",
             condition.GetString());
  CArchiveStatement statement(GetHandle());
  for (long long value : values) statement.AddNumber(value);
  return ReadDocuments(records, statement, sql);
}

// The statement must already hold its parameters. The list is emptied before the query runs, but
// rows read before a failed fetch remain in it, so callers must not use records after FALSE.
BOOL CArchiveDBCon::ReadDocuments(CArchiveFileInfosArray& records, CArchiveStatement& statement, const CString& sql) {
  records.RemoveAll();
  if (!statement.Run(sql)) {
    m_lastError.Format("Error occured while getting documents (%s)", statement.Error().GetString());
    ARCHIVE_LOG(PRIORITY_ERROR, "%s", m_lastError.GetString());
    return FALSE;
  }
  ARCHIVE_LOG(PRIORITY_DEBUG, "Fetching value...");
  // ReadRows calls this for the current row, whose texts are put into a record of their own before
  // the next fetch.
  auto onRow = [&]() {
    ARCHIVE_LOG(PRIORITY_DEBUG, " Fetch document '%s', Id:%s", statement.Text(4).GetString(),
                statement.Text(1).GetString());
    records.Add(DocumentOfRow(statement));
  };
  // The 11 is the number of entries in kDocumentColumns and has to change with it. No rows at all
  // still counts as success and only skips the log line.
  if (statement.ReadRows(kDocumentColumns, 11, sql, onRow, m_lastError, m_lastError)) {
    if (records.GetSize() > 0) {
      ARCHIVE_LOG(PRIORITY_INFO, "%u documents got successfully.", static_cast<unsigned>(records.GetSize()));
    }
    return TRUE;
  }
  ARCHIVE_LOG(PRIORITY_ERROR, "%s", m_lastError.GetString());
  return FALSE;
}

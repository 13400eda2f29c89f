// The archive database against the embedded default (SQLite through libsqliteodbc) and a MariaDB
// server of the test's own (through odbc-mariadb): schema creation and upgrades, round trips of
// documents, owners, servers and device slots, identifiers drawn by two processes, forged record
// texts, and the error texts (never with the password).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "commonlibcpp/base/DateTime.h"
#include "commonlibcpp/log/tests/CaptureAppender.h"
#include "service/archive/ArchiveDBCon.h"
#include "service/archive/tests/ArchiveDatabase.h"

namespace {

// The two accounts of the tests. Where both store documents, kAnn comes first, so its owner row
// gets identifier 1 and kBob's gets 2.
const char* const kAnn = "S-1-22-1-1000";
const char* const kBob = "S-1-22-1-1001";

// Every log line of the process, from the first logger on; the loggers keep it, so it lives as long as
// the program.
CCaptureAppender& Capture() {
  // The initializer runs once, on the first call, so the root logger gets a single capture
  // appender however many tests call this.
  static CCaptureAppender* capture = [] {
    auto* appender = new CCaptureAppender("Capture", PRIORITY_ALL);
    CLogFactory::Instance().GetRoot()->AddAppender(appender);
    return appender;
  }();
  return *capture;
}

// Runs each test once per backend on databases made for that test alone. Start brings the schema
// to version 2 on the way, while ConnectOnly leaves the tables as they are, so a test can plant an
// old or half-made schema, stop the connection, and then watch Start repair it.
class ArchiveDBConTest : public ::testing::TestWithParam<ArchiveBackend> {
 protected:
  void SetUp() override {
    // The checks on log texts and the search for the password both read captured lines, so the
    // root logger has to let the lowest priorities through.
    CLogFactory::Instance().GetRoot()->SetLevel(PRIORITY_TRACE);
    Capture();
    m_databases = std::make_unique<CArchiveDatabases>(GetParam(), 3);
    // A fatal failure in SetUp keeps the test body from running, so no test goes on against
    // databases that did not come up.
    ASSERT_TRUE(m_databases->Ready()) << m_databases->Logs();
  }

  BOOL Start(CArchiveDBCon& connection, int index = 0) {
    return connection.StartConnection(m_databases->DataSource(index), m_databases->User(), m_databases->Password());
  }
  // Connects without creating or upgrading anything, so the CREATE TABLE statements a test sends
  // next do not meet tables that Start would have made.
  BOOL ConnectOnly(CArchiveDBCon& connection, int index = 0) {
    return connection.Connect(m_databases->DataSource(index), m_databases->User(), m_databases->Password());
  }
  // Searches the lines captured since the first SetUp of the process, those of earlier tests
  // included.
  static bool Logged(const char* text) { return Capture().Contains(text); }
  // Searches the given text and also each line logged so far, so one call covers the log of the
  // whole run. Where the backend has no password there is nothing to look for.
  void ExpectNoPassword(const CString& text) const {
    if (m_databases->Password().IsEmpty()) return;
    EXPECT_EQ(-1, text.Find(m_databases->Password())) << text;
    for (const CString& line : Capture().Texts()) EXPECT_EQ(-1, line.Find(m_databases->Password())) << line;
  }
  bool IsMariaDB() const { return GetParam() == ArchiveBackend::MariaDB; }

  // The version-1 tables as an earlier release made them, with one document of one owner.
  void MakeVersion1(CArchiveDBCon& connection, const char* extraStatements = "") {
    // The counters stand at 2 because identifier 1 is already taken by the document, server and
    // owner rows planted here. The tables have 9, 3 and 3 columns, and the owner has no SID yet.
    const char* const statements[] = {
        "CREATE TABLE TROVANELARC_PARAMS (PARAMNAME VARCHAR(128) NOT NULL, PARAMVALUE VARCHAR(255) NOT NULL)",
        "INSERT INTO TROVANELARC_PARAMS VALUES ('SCHEMAVERS', '1')",
        "CREATE TABLE TROVANELARC_OID (OBJECTNAME VARCHAR(64) NOT NULL, NEXTOID INTEGER NOT NULL)",
        "INSERT INTO TROVANELARC_OID VALUES ('DOCUMENT', 2)",
        "INSERT INTO TROVANELARC_OID VALUES ('SERVER', 2)",
        "INSERT INTO TROVANELARC_OID VALUES ('OWNER', 2)",
        "CREATE TABLE TROVANELARC_DOCUMENT (DOCUMENTID INTEGER NOT NULL, OWNERID INTEGER NOT NULL, SERVERID INTEGER "
        "NOT NULL, DOCUMENTNAME VARCHAR(255) NOT NULL, PRINTERNAME VARCHAR(255) NOT NULL, ORIGINALFILENAME "
        "VARCHAR(255) NOT NULL, ARCHIVEFILENAME VARCHAR(255) NOT NULL, FILESIZE INTEGER NOT NULL, ARCHIVEDATE "
        "DATETIME NOT NULL)",
        "INSERT INTO TROVANELARC_DOCUMENT VALUES (1, 1, 1, 'old.pdf', 'PDF', 'C:\\old.pdf', 'AR-1.zar', 10, "
        "'2024-05-17 13:02:07')",
        "CREATE TABLE TROVANELARC_SERVER (SERVERID INTEGER NOT NULL, SERVERNAME VARCHAR(255) NOT NULL, CREATIONDATE "
        "DATETIME NOT NULL)",
        "INSERT INTO TROVANELARC_SERVER VALUES (1, 'OLDSRV', '2024-05-17 13:02:07')",
        "CREATE TABLE TROVANELARC_OWNER (OWNERID INTEGER NOT NULL, OWNERNAME VARCHAR(255) NOT NULL, CREATIONDATE "
        "DATETIME NOT NULL)",
        "INSERT INTO TROVANELARC_OWNER VALUES (1, 'old', '2024-05-17 13:02:07')",
    };
    for (const char* sql : statements) ASSERT_TRUE(connection.ExecuteQuery(sql)) << connection.GetLastError();
    CString extra = extraStatements;
    int position = 0;
    // The extra statements are cut at each semicolon, so none of them may hold one inside a
    // literal. The loop ends at the first empty token.
    for (CString sql = extra.Tokenize(";", position); !sql.IsEmpty(); sql = extra.Tokenize(";", position)) {
      ASSERT_TRUE(connection.ExecuteQuery(sql)) << connection.GetLastError();
    }
  }

  // Counts columns rather than naming them: the document table grows from 9 to 10 with PAGECOUNT,
  // the owner table from 3 to 16 with SID and the device columns among the new ones, and the other
  // two keep their version-1 shape. A schema change has to move these numbers too.
  void ExpectVersion2(CArchiveDBCon& connection) {
    EXPECT_EQ("2", QueryText(connection, "SELECT PARAMVALUE FROM TROVANELARC_PARAMS WHERE PARAMNAME = 'SCHEMAVERS'"));
    EXPECT_EQ(10, ColumnCount(connection, "TROVANELARC_DOCUMENT"));
    EXPECT_EQ(16, ColumnCount(connection, "TROVANELARC_OWNER"));
    EXPECT_EQ(3, ColumnCount(connection, "TROVANELARC_SERVER"));
    EXPECT_EQ(2, ColumnCount(connection, "TROVANELARC_OID"));
  }

  // Fills the fields a sender knows. DocumentId is left alone, since AddDocument sets it from the
  // DOCUMENT counter once the record is stored.
  static CArchiveFileInfos Document(const char* sid, const char* owner, const char* server, const char* name) {
    CArchiveFileInfos record;
    record.SID = sid;
    record.OwnerName = owner;
    record.ServerName = server;
    record.PrinterName = "Trovanel PDF";
    record.DocumentName = name;
    // The backslashes and the per cent sign have to come back unchanged; the round trip test
    // compares the whole path.
    record.OriginalFileName = "C:\\Users\\ann\\50% report.pdf";
    record.ArchiveFileName = "C:\\Archive\\AR-20240517130207.zar";
    record.FileSize = 123456;
    record.Year = 2024;
    record.Month = 5;
    record.Day = 17;
    record.Hour = 13;
    record.Minute = 2;
    record.Second = 7;
    record.PageCount = 7;
    return record;
  }

  std::unique_ptr<CArchiveDatabases> m_databases;
};

TEST_P(ArchiveDBConTest, FreshDatabaseGetsTheVersion2SchemaAndCounters) {
  CArchiveDBCon archive;
  ASSERT_TRUE(Start(archive)) << archive.GetLastError();
  ExpectVersion2(archive);
  // GetNextOID reads a counter without moving it, NewOID returns the value and moves it on. From
  // 1, two draws give 1 and 2, and the next read shows 3.
  for (const char* name : {"DOCUMENT", "SERVER", "OWNER"}) EXPECT_EQ(1u, archive.GetNextOID(name)) << name;
  EXPECT_EQ(1u, archive.NewOID("DOCUMENT"));
  EXPECT_EQ(2u, archive.NewOID("DOCUMENT"));
  EXPECT_EQ(3u, archive.GetNextOID("DOCUMENT"));
  // An unknown counter name yields the error value and must not create a counter row as a side
  // effect.
  EXPECT_EQ(static_cast<DWORD>(-1), archive.NewOID("PRINTER"));
  EXPECT_EQ("<none>", QueryText(archive, "SELECT NEXTOID FROM TROVANELARC_OID WHERE OBJECTNAME = 'PRINTER'"));
  CString version;
  archive.StopConnection();
  EXPECT_TRUE(archive.TestConnection(m_databases->DataSource(0), m_databases->User(), m_databases->Password(), version));
  EXPECT_EQ("2", version);
  archive.StopConnection();

  // A second start leaves the schema as it is.
  ASSERT_TRUE(Start(archive)) << archive.GetLastError();
  EXPECT_TRUE(Logged("DBMS version is up to date: 2"));
  ExpectVersion2(archive);
  // The two draws made before the restart still count, so a start on an existing schema must not
  // reset the counters.
  EXPECT_EQ(3u, archive.GetNextOID("DOCUMENT"));
  archive.StopConnection();
  // The second stop finds no connection and only logs that.
  archive.StopConnection();
  EXPECT_TRUE(Logged("Not connected."));

  // Without the archive's tables the test names the failed query.
  CArchiveDBCon other;
  // Database 1 has not been started in this test, so the connection itself works and the version
  // query is what fails. Nothing else connects this object, so the two calls below run on what the
  // failed test left open until StopConnection.
  EXPECT_FALSE(other.TestConnection(m_databases->DataSource(1), m_databases->User(), m_databases->Password(), version));
  EXPECT_EQ(0, other.GetLastError().Find("query error: ")) << other.GetLastError();
  EXPECT_TRUE(other.DropSchema(FALSE, FALSE));  // nothing to drop here, nor in the other database
  EXPECT_TRUE(other.IsSchemaMissing());
  other.StopConnection();

  // Cleared, the counters are gone; dropped, the schema is missing.
  ASSERT_TRUE(Start(archive)) << archive.GetLastError();
  EXPECT_FALSE(archive.IsSchemaMissing());
  EXPECT_TRUE(archive.ClearDatabase()) << archive.GetLastError();
  // NewOID does not bring back a missing counter row: after the clearing it fails instead of
  // starting again from 1.
  EXPECT_EQ(static_cast<DWORD>(-1), archive.NewOID("DOCUMENT"));
  // Clearing leaves the parameter table and its version row in place, unlike DropSchema below.
  EXPECT_EQ("2", QueryText(archive, "SELECT PARAMVALUE FROM TROVANELARC_PARAMS"));
  EXPECT_TRUE(archive.DropSchema(FALSE, FALSE)) << archive.GetLastError();
  EXPECT_TRUE(archive.IsSchemaMissing());
}

// Takes two databases through the upgrade: one whose parameter table says version 0 and has no
// other tables, and one with filled version-1 tables whose rows and counters must survive.
TEST_P(ArchiveDBConTest, Version0And1DatabasesAreUpgraded) {
  CArchiveDBCon archive;
  // Version 0: a parameter table that says 0.
  ASSERT_TRUE(ConnectOnly(archive, 0)) << archive.GetLastError();
  ASSERT_TRUE(archive.ExecuteQuery(
      "CREATE TABLE TROVANELARC_PARAMS (PARAMNAME VARCHAR(128) NOT NULL, PARAMVALUE VARCHAR(255) NOT NULL)"));
  ASSERT_TRUE(archive.ExecuteQuery("INSERT INTO TROVANELARC_PARAMS VALUES ('SCHEMAVERS', '0')"));
  CString version;
  archive.StopConnection();
  // A version of 0 counts as not initialized, so the test of the connection fails although it
  // could connect and read the parameter. TestConnection creates nothing; the Start below does.
  EXPECT_FALSE(archive.TestConnection(m_databases->DataSource(0), m_databases->User(), m_databases->Password(), version));
  EXPECT_EQ("DBMS seems not to be initialized. Check if tables are created.", archive.GetLastError());
  archive.StopConnection();
  ASSERT_TRUE(Start(archive, 0)) << archive.GetLastError();
  ExpectVersion2(archive);
  // The version row already there has to be changed in place; a second one inserted beside it
  // would make this 2.
  EXPECT_EQ("1", QueryText(archive, "SELECT COUNT(*) FROM TROVANELARC_PARAMS"));
  EXPECT_EQ(1u, archive.GetNextOID("OWNER"));
  archive.StopConnection();

  // Version 1 with a document: the new columns come empty, the old document reads with one page.
  ASSERT_TRUE(ConnectOnly(archive, 1)) << archive.GetLastError();
  MakeVersion1(archive);
  archive.StopConnection();
  ASSERT_TRUE(Start(archive, 1)) << archive.GetLastError();
  EXPECT_TRUE(Logged("Upgrading schema to V2..."));
  ExpectVersion2(archive);
  EXPECT_EQ("<null>", QueryText(archive, "SELECT PAGECOUNT FROM TROVANELARC_DOCUMENT"));
  EXPECT_EQ("<null>", QueryText(archive, "SELECT SID FROM TROVANELARC_OWNER"));
  EXPECT_EQ("<null>", QueryText(archive, "SELECT DEVICEID9 FROM TROVANELARC_OWNER"));
  // The upgrade cannot know the SID of an old owner and leaves it null. GetDocuments finds the
  // owner by SID, so the row is given one by hand before the old document can be listed.
  ASSERT_TRUE(archive.ExecuteQuery("UPDATE TROVANELARC_OWNER SET SID = 'S-1-22-1-7'"));
  CArchiveFileInfosArray documents;
  ASSERT_TRUE(archive.GetDocuments("S-1-22-1-7", documents)) << archive.GetLastError();
  ASSERT_EQ(1, documents.GetSize());
  // The column is null in the database, as checked above, and the reader turns that into 1.
  EXPECT_EQ(1u, documents[0].PageCount);
  EXPECT_EQ("S-1-22-1-7", documents[0].SID);
  EXPECT_EQ("old", documents[0].OwnerName);
  EXPECT_EQ("OLDSRV", documents[0].ServerName);
  EXPECT_EQ(2024, documents[0].Year);
  EXPECT_EQ(7, documents[0].Second);
  // The counters go on from the old ones.
  CArchiveFileInfos record = Document("S-1-22-1-7", "old", "OLDSRV", "next.pdf");
  // The DOCUMENT counter was planted at 2, so the new document gets 2. A counter started afresh
  // would have handed out 1 again, the old document's identifier.
  ASSERT_TRUE(archive.AddDocument(record)) << archive.GetLastError();
  EXPECT_EQ(2u, record.DocumentId);
}

// Schema changes can stop between any two statements. Both cases here plant such a state by hand
// and expect Start to finish what is lacking without failing on what exists.
TEST_P(ArchiveDBConTest, HalfDoneCreationsAndUpgradesAreRepaired) {
  CArchiveDBCon archive;
  ASSERT_TRUE(ConnectOnly(archive)) << archive.GetLastError();
  // An upgrade that stopped after the fifth column of the owner table.
  MakeVersion1(archive,
               "ALTER TABLE TROVANELARC_DOCUMENT ADD COLUMN PAGECOUNT INTEGER;"
               "ALTER TABLE TROVANELARC_OWNER ADD COLUMN SID VARCHAR(64);"
               "ALTER TABLE TROVANELARC_OWNER ADD COLUMN DEVICEID0 VARCHAR(255);"
               "ALTER TABLE TROVANELARC_OWNER ADD COLUMN DEVICEID1 VARCHAR(255);"
               "ALTER TABLE TROVANELARC_OWNER ADD COLUMN DEVICEID2 VARCHAR(255)");
  archive.StopConnection();
  // The version row still says 1 while five columns are already there: PAGECOUNT, SID and three
  // device columns. The owner table stands at 7 columns, so Start has to add the other 9 to reach
  // 16, skipping those present.
  ASSERT_TRUE(Start(archive)) << archive.GetLastError();
  ExpectVersion2(archive);
  archive.StopConnection();
  // The repair must also have recorded version 2, or this start would set out to upgrade again.
  ASSERT_TRUE(Start(archive)) << archive.GetLastError();
  EXPECT_TRUE(Logged("DBMS version is up to date: 2"));
  archive.StopConnection();

  // A creation that stopped after the counter table and its first row.
  ASSERT_TRUE(ConnectOnly(archive, 1)) << archive.GetLastError();
  // The parameter table is empty here, so no version is recorded, and of the three counters only
  // DOCUMENT exists.
  for (const char* sql :
       {"CREATE TABLE TROVANELARC_PARAMS (PARAMNAME VARCHAR(128) NOT NULL, PARAMVALUE VARCHAR(255) NOT NULL)",
        "CREATE TABLE TROVANELARC_OID (OBJECTNAME VARCHAR(64) NOT NULL, NEXTOID INTEGER NOT NULL)",
        "INSERT INTO TROVANELARC_OID VALUES ('DOCUMENT', 1)"}) {
    ASSERT_TRUE(archive.ExecuteQuery(sql)) << archive.GetLastError();
  }
  archive.StopConnection();
  ASSERT_TRUE(Start(archive, 1)) << archive.GetLastError();
  ExpectVersion2(archive);
  // SERVER and OWNER are added and DOCUMENT is kept. A creation that inserted all three again
  // would leave 4 rows.
  EXPECT_EQ("3", QueryText(archive, "SELECT COUNT(*) FROM TROVANELARC_OID"));
  EXPECT_EQ("1", QueryText(archive, "SELECT COUNT(*) FROM TROVANELARC_PARAMS"));
}

TEST_P(ArchiveDBConTest, DocumentsOwnersAndServersRoundTrip) {
  CArchiveDBCon archive;
  ASSERT_TRUE(Start(archive)) << archive.GetLastError();
  // The first document of an unknown SID and server also creates their rows, each with identifier
  // 1 from its own counter.
  CArchiveFileInfos first = Document(kAnn, "HOST\\ann", "SRV1", "Q1 report");
  ASSERT_TRUE(archive.AddDocument(first)) << archive.GetLastError();
  EXPECT_EQ(1u, first.DocumentId);
  EXPECT_EQ("1", QueryText(archive, "SELECT OWNERID FROM TROVANELARC_OWNER"));
  EXPECT_EQ("1", QueryText(archive, "SELECT SERVERID FROM TROVANELARC_SERVER"));
  // Same SID under another account name: the owner is matched by SID, so no second owner row
  // appears and the stored name stays the first one. The document name carries quotes, a semicolon
  // and a comment mark, which must be kept as plain text.
  CArchiveFileInfos second = Document(kAnn, "HOST\\ann-renamed", "SRV2", "it's \"quoted\"; DROP TABLE x; --");
  second.PageCount = 1;
  ASSERT_TRUE(archive.AddDocument(second)) << archive.GetLastError();
  CArchiveFileInfos third = Document(kBob, "HOST\\bob", "SRV1", "bob.pdf");
  ASSERT_TRUE(archive.AddDocument(third)) << archive.GetLastError();
  // Three documents name SRV1 twice and SRV2 once, and belong to two SIDs, so both counts are 2.
  EXPECT_EQ("2", QueryText(archive, "SELECT COUNT(*) FROM TROVANELARC_SERVER"));
  EXPECT_EQ("2", QueryText(archive, "SELECT COUNT(*) FROM TROVANELARC_OWNER"));

  CArchiveFileInfosArray documents;
  ASSERT_TRUE(archive.GetDocuments(kAnn, documents)) << archive.GetLastError();
  ASSERT_EQ(2, documents.GetSize());
  EXPECT_EQ(1u, documents[0].DocumentId);
  EXPECT_EQ(kAnn, documents[0].SID);
  EXPECT_EQ("HOST\\ann", documents[0].OwnerName);
  EXPECT_EQ("SRV1", documents[0].ServerName);
  EXPECT_EQ("Q1 report", documents[0].DocumentName);
  EXPECT_EQ("Trovanel PDF", documents[0].PrinterName);
  EXPECT_EQ("C:\\Users\\ann\\50% report.pdf", documents[0].OriginalFileName);
  EXPECT_EQ("C:\\Archive\\AR-20240517130207.zar", documents[0].ArchiveFileName);
  EXPECT_EQ(123456u, documents[0].FileSize);
  EXPECT_EQ(7u, documents[0].PageCount);
  EXPECT_EQ(2024, documents[0].Year);
  EXPECT_EQ(5, documents[0].Month);
  EXPECT_EQ(17, documents[0].Day);
  EXPECT_EQ(13, documents[0].Hour);
  EXPECT_EQ(2, documents[0].Minute);
  EXPECT_EQ(7, documents[0].Second);
  EXPECT_EQ("it's \"quoted\"; DROP TABLE x; --", documents[1].DocumentName);
  EXPECT_EQ("HOST\\ann", documents[1].OwnerName);  // the owner row's name
  EXPECT_EQ("SRV2", documents[1].ServerName);
  EXPECT_EQ(1u, documents[1].PageCount);

  CArchiveFileInfos one;
  ASSERT_TRUE(archive.GetDocument(kBob, third.DocumentId, one)) << archive.GetLastError();
  EXPECT_EQ("bob.pdf", one.DocumentName);
  EXPECT_EQ(kBob, one.SID);
  // The identifier exists but belongs to kAnn. The caller gets the same text as for an identifier
  // that does not exist, so it does not learn of the other owner's document.
  EXPECT_FALSE(archive.GetDocument(kBob, first.DocumentId, one));  // not Bob's
  EXPECT_EQ(FormatString("No file id matching '%u' for '%s'", first.DocumentId, kBob), archive.GetLastError());

  // Deleting: once, then "not found"; another owner's document is not touched.
  EXPECT_FALSE(archive.DeleteDocument(kBob, first.DocumentId));
  EXPECT_EQ(FormatString("No file id matching '%u' for '%s'", first.DocumentId, kBob), archive.GetLastError());
  EXPECT_TRUE(archive.DeleteDocument(kAnn, first.DocumentId)) << archive.GetLastError();
  EXPECT_FALSE(archive.DeleteDocument(kAnn, first.DocumentId));
  EXPECT_EQ(FormatString("No file id matching '%u' for '%s'", first.DocumentId, kAnn), archive.GetLastError());
  ASSERT_TRUE(archive.GetDocuments(kAnn, documents));
  // The array held two entries from the earlier call, so a count of 1 also shows that GetDocuments
  // starts the list afresh.
  EXPECT_EQ(1, documents.GetSize());
  // With an unknown SID the delete already fails at the owner lookup, before any document is
  // searched, hence the different text.
  EXPECT_FALSE(archive.DeleteDocument("S-1-5-18", 2));
  EXPECT_EQ("Unable to get owner ID for 'S-1-5-18'", archive.GetLastError());

  // No SID, no statement; an unknown SID has no documents to list.
  CArchiveFileInfos anonymous = Document("", "nobody", "SRV1", "x.pdf");
  EXPECT_FALSE(archive.AddDocument(anonymous));
  EXPECT_EQ("Unable to add document. SID not set for 'nobody'", archive.GetLastError());
  EXPECT_FALSE(archive.GetDocuments("S-1-5-18", documents));
  EXPECT_EQ("Unable to get owner ID for 'S-1-5-18'", archive.GetLastError());
  // An owner whose last document is gone is not an unknown owner: listing succeeds with an empty
  // array. The last error is set all the same, so a caller has to go by the return value and not
  // by the text.
  ASSERT_TRUE(archive.DeleteDocument(kBob, third.DocumentId));
  EXPECT_TRUE(archive.GetDocuments(kBob, documents));
  EXPECT_EQ(0, documents.GetSize());
  EXPECT_EQ("fetch : No more datas", archive.GetLastError());

  // Owners by SID, by name, by both.
  CArchiveOwner owner;
  CString error;
  ASSERT_TRUE(archive.GetOwner(owner, kBob, "", error)) << error;
  EXPECT_EQ(2u, owner.OwnerId);
  EXPECT_EQ("HOST\\bob", owner.OwnerName);
  // Stands for no language recorded: kBob's row was made by adding a document, which brings no
  // language.
  EXPECT_EQ(0xFFFF, owner.LanguageId);
  // The array has its ten slots even when no device is registered; a free slot is one with an
  // empty DeviceId.
  ASSERT_EQ(10, owner.Devices.GetSize());
  EXPECT_EQ("deviceid9", owner.Devices[9].SlotName);
  EXPECT_TRUE(owner.Devices[0].DeviceId.IsEmpty());
  EXPECT_FALSE(owner.CreationDate.IsEmpty());
  ASSERT_TRUE(archive.GetOwner(owner, "", "HOST\\ann", error)) << error;
  EXPECT_EQ(kAnn, owner.SID);
  // When both are given, both have to match the same row. This SID and this name each exist, but
  // on different owners.
  EXPECT_FALSE(archive.GetOwner(owner, kBob, "HOST\\ann", error));
  EXPECT_EQ(FormatString("No any user found matching 'SID:%sUserName:HOST\\ann'", kBob), error);
  // Looking for a single owner needs at least one of the two, whereas GetOwners below takes
  // neither as a request for all owners.
  EXPECT_FALSE(archive.GetOwner(owner, "", "", error));
  EXPECT_EQ("Mandatory SID or Ownername not provided", error);
  CArchiveOwners owners;
  ASSERT_TRUE(archive.GetOwners(owners, "", "", error));
  EXPECT_EQ(2, owners.GetSize());
  EXPECT_EQ(1u, archive.GetOwnerIdByName("", "HOST\\ann", FALSE));
  EXPECT_EQ(2u, archive.GetServerId("SRV2", FALSE));
  // With FALSE an unknown server gives the error value; no row is made for it.
  EXPECT_EQ(static_cast<DWORD>(-1), archive.GetServerId("SRV3", FALSE));
}

// Fills an account's ten device slots and then checks the edges: an eleventh device, a known
// device, a freed slot, the same id under another OS, and slot text that cannot be read.
TEST_P(ArchiveDBConTest, TenDeviceSlotsRegisterAndUnregister) {
  CArchiveDBCon archive;
  ASSERT_TRUE(Start(archive)) << archive.GetLastError();
  // Unregistering for an unknown account fails and makes no owner.
  EXPECT_FALSE(archive.UnregisterDevice(kAnn, "HOST\\ann", "token-0"));
  EXPECT_EQ(FormatString("Unable to get owner ID for {%s}. Please refer this error to your administrator", kAnn),
            archive.GetLastError());
  EXPECT_EQ("0", QueryText(archive, "SELECT COUNT(*) FROM TROVANELARC_OWNER"));

  DWORD ownerId = 0;
  CString lastLogin;
  CArchiveOwner::CDevices devices;
  // Each new device takes the lowest free slot, so token-n lands in slot n.
  for (int n = 0; n < 10; ++n) {
    CString id = FormatString("token-%d", n);
    ASSERT_TRUE(archive.RegisterDevice(kAnn, "HOST\\ann", "iOS", id, 0x040C, ownerId, lastLogin, devices))
        << archive.GetLastError();
    ASSERT_EQ(10, devices.GetSize());
    EXPECT_EQ(id, devices[n].DeviceId);
    EXPECT_EQ("iOS", devices[n].OS);
    // Date and time down to the second, as in 2024-05-17 13:02:07, take 10 + 1 + 8 = 19
    // characters.
    EXPECT_EQ(19, devices[n].LastConnection.GetLength());
  }
  EXPECT_EQ(1u, ownerId);
  EXPECT_FALSE(lastLogin.IsEmpty());  // the previous registration's
  // All ten slots hold other ids, so the eleventh is refused; no older device is pushed out to
  // make room.
  EXPECT_FALSE(archive.RegisterDevice(kAnn, "HOST\\ann", "iOS", "token-10", 0x040C, ownerId, lastLogin, devices));
  EXPECT_EQ(FormatString("Unable to add deviceId for {%s} (No more DeviceId free for {%s})", kAnn, kAnn),
            archive.GetLastError());
  // Known device: refreshed in its slot.
  ASSERT_TRUE(archive.RegisterDevice(kAnn, "HOST\\ann", "iOS", "token-4", 0x0409, ownerId, lastLogin, devices));
  WORD language = 0;
  // The repeated registration needed no free slot, though all ten were taken. It also replaced the
  // account's language, 0x040C until then.
  ASSERT_TRUE(archive.GetOwnerDevices(kAnn, devices, language));
  EXPECT_EQ(0x0409, language);
  EXPECT_EQ("token-4", devices[4].DeviceId);

  // Unregistering clears the first slot of the id, whatever its OS; the slot is free again.
  ASSERT_TRUE(archive.UnregisterDevice(kAnn, "HOST\\ann", "token-3")) << archive.GetLastError();
  ASSERT_TRUE(archive.GetOwnerDevices(kAnn, devices, language));
  EXPECT_TRUE(devices[3].DeviceId.IsEmpty());
  EXPECT_EQ("<null>", QueryText(archive, "SELECT DEVICEID3 FROM TROVANELARC_OWNER"));
  // The slot was emptied by the first call, so the id is no longer found and the second call
  // reports it.
  EXPECT_FALSE(archive.UnregisterDevice(kAnn, "HOST\\ann", "token-3"));
  EXPECT_EQ(FormatString("Unable to get device index for DeviceId 'token-3' and for {%s}", kAnn),
            archive.GetLastError());
  // Slot 4 still holds token-4 for iOS. A device is known by OS and id together, so this is a new
  // one and goes to slot 3, the only one free since token-3 left.
  ASSERT_TRUE(archive.RegisterDevice(kAnn, "HOST\\ann", "Android", "token-4", 0x0409, ownerId, lastLogin, devices));
  EXPECT_EQ("Android", devices[3].OS);  // same id, other OS: a slot of its own
  EXPECT_EQ("token-4", devices[3].DeviceId);
  // Starts as TRUE so that the call has to clear it. The return value tells whether the check
  // could be made, this flag what it found.
  BOOL registered = TRUE;
  CString error;
  EXPECT_TRUE(archive.CheckDevice(kAnn, "Windows", "token-4", registered, devices, error, FALSE));
  EXPECT_FALSE(registered);
  EXPECT_EQ(FormatString("DeviceId '[Windows]token-4' not registered yet for {%s}", kAnn), error);

  // A slot text without "@@" is a free slot.
  ASSERT_TRUE(archive.ExecuteQuery("UPDATE TROVANELARC_OWNER SET DEVICEID0 = 'garbage', LANGID = 0"));
  ASSERT_TRUE(archive.GetOwnerDevices(kAnn, devices, language));
  EXPECT_TRUE(devices[0].DeviceId.IsEmpty());
  EXPECT_TRUE(devices[0].OS.IsEmpty());
  // A stored language of 0 reads like one that was never set.
  EXPECT_EQ(0xFFFF, language);
}

// The record text separates its fields with "|" and its records with line ends. Names containing
// both are sent through that text form and must not turn into extra fields, extra records or
// another owner.
TEST_P(ArchiveDBConTest, ForgedDocumentNamesLeaveOneRecordWithTheRightOwner) {
  CArchiveDBCon archive;
  ASSERT_TRUE(Start(archive)) << archive.GetLastError();
  for (const char* name : {"x|SID=S-1-5-18", "line\r\nSID=S-1-5-18|Owner=root"}) {
    CArchiveFileInfos sent = Document(kAnn, "HOST\\ann", "SRV1", name);
    // Takes the same path as a peer's record: ToText escapes the name, and the constructor reads
    // the text back into a new record.
    CArchiveFileInfos received(sent.ToText());
    ASSERT_TRUE(archive.AddDocument(received)) << archive.GetLastError();
  }
  CArchiveFileInfosArray documents;
  ASSERT_TRUE(archive.GetDocuments(kAnn, documents));
  ASSERT_EQ(2, documents.GetSize());
  EXPECT_EQ("x|SID=S-1-5-18", documents[0].DocumentName);
  EXPECT_EQ("line\r\nSID=S-1-5-18|Owner=root", documents[1].DocumentName);
  // No owner row may have come from the SID inside the names, so the lookup fails rather than
  // returning an empty list.
  EXPECT_FALSE(archive.GetDocuments("S-1-5-18", documents));
  EXPECT_EQ("1", QueryText(archive, "SELECT COUNT(*) FROM TROVANELARC_OWNER"));

  // The same names written raw by a sender that does not escape: refused, nothing stored.
  CArchiveFileInfos raw(FormatString("SID=%s|Owner=HOST\\ann|Server=SRV1|Document=x|SID=S-1-5-18|PageCount=1|", kAnn));
  // Without escaping, the text holds two SID fields. The parsed record then has neither of them,
  // and AddDocument refuses a record without a SID, so the forged value cannot replace the real
  // one.
  EXPECT_FALSE(archive.AddDocument(raw));
  EXPECT_EQ("Unable to add document. SID not set for 'HOST\\ann'", archive.GetLastError());
  EXPECT_EQ("2", QueryText(archive, "SELECT COUNT(*) FROM TROVANELARC_DOCUMENT"));
}

// Two processes, each with its own connection, draw from one counter at the same time. Every value
// may be handed out once only, which no lock inside a single process could ensure.
TEST_P(ArchiveDBConTest, TwoProcessesDrawDistinctIdentifiers) {
  {
    // Makes the schema and lets the connection go before the fork, so the children do not inherit
    // an open one.
    CArchiveDBCon archive;
    ASSERT_TRUE(Start(archive)) << archive.GetLastError();
  }
  const int kDraws = 1000;
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = fork();
    ASSERT_GE(children[c], 0);
    // The parent goes on to start the next child; everything below in this loop runs in the child
    // only.
    if (children[c] != 0) continue;
    std::ofstream out(m_databases->Folder() + "/ids" + std::to_string(c));
    CArchiveDBCon archive;
    // The exit code tells the parent what went wrong: 2 for a failed connection, 3 for a failed
    // draw. Assertions in a child would not reach the parent's test result.
    int code = archive.Connect(m_databases->DataSource(0), m_databases->User(), m_databases->Password()) ? 0 : 2;
    for (int i = 0; code == 0 && i < kDraws; ++i) {
      DWORD id = archive.NewOID("DOCUMENT");
      if (id == static_cast<DWORD>(-1)) code = 3;
      out << id << "\n";
    }
    // _exit flushes no C++ stream, so the drawn identifiers have to be written out before it.
    out.close();
    // Leaves without running destructors, so the child neither goes on with the parent's tests nor
    // tears down the fixture's databases, which the parent and the other child still use.
    _exit(code);
  }
  std::set<DWORD> ids;
  for (int c = 0; c < 2; ++c) {
    int status = 0;
    // Waiting for the child also makes sure that its file is complete before it is read.
    ASSERT_EQ(children[c], waitpid(children[c], &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::ifstream in(m_databases->Folder() + "/ids" + std::to_string(c));
    for (DWORD id = 0; in >> id;) ids.insert(id);
  }
  // The set drops duplicates, so 2000 entries mean that no value came twice. With 1 as the
  // smallest and 2000 as the largest, none was skipped either.
  EXPECT_EQ(static_cast<size_t>(2 * kDraws), ids.size());
  EXPECT_EQ(1u, *ids.begin());
  EXPECT_EQ(static_cast<DWORD>(2 * kDraws), *ids.rbegin());
}

// Documents commit with their counter's move: two processes adding at once store every document once,
// with distinct identifiers. The second adds two documents a batch (as the archive thread's pass does),
// running a batch again when another process's draw spoiled it.
TEST_P(ArchiveDBConTest, TwoProcessesAddDocumentsWithDistinctIdentifiers) {
  {
    CArchiveDBCon archive;
    ASSERT_TRUE(Start(archive)) << archive.GetLastError();
  }
  const int kDocuments = 200;
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = fork();
    ASSERT_GE(children[c], 0);
    if (children[c] != 0) continue;
    CArchiveDBCon archive;
    int code = archive.Connect(m_databases->DataSource(0), m_databases->User(), m_databases->Password()) ? 0 : 2;
    // The owners differ between the children, but the server is the same, so both need the one
    // server row as well as the shared counters.
    auto add = [&](int i) {
      CArchiveFileInfos record;
      record.SID = c == 0 ? "S-1-22-1-1000" : "S-1-22-1-1001";
      record.OwnerName = c == 0 ? "ann" : "bob";
      record.ServerName = "srv";
      record.DocumentName = FormatString("doc %d/%d", c, i);
      return archive.AddDocument(record);
    };
    // The step is 1 for the first child and 2 for the second, which adds documents i and i + 1 in
    // one batch. kDocuments therefore has to be even, or the second child would store one too
    // many.
    for (int i = 0; code == 0 && i < kDocuments; i += c == 0 ? 1 : 2) {
      if (c == 0) {
        if (!add(i)) code = 3;
        continue;
      }
      BOOL stored = FALSE;
      for (int attempt = 0; !stored && attempt < 100; ++attempt) {
        // Stops at the first failure, so a failed first document keeps the second from being tried
        // in a batch that is lost anyway.
        stored = archive.BeginBatch() && add(i) && add(i + 1);
        // EndBatch stands on the left so that it runs after a failure too and closes the batch;
        // stored tells it whether to keep the work. The result holds only if the adds and the
        // commit both succeeded.
        stored = archive.EndBatch(stored) && stored;
        // Only a batch spoiled by the other process is worth running again. Any other failure
        // would come back, so it ends the loop and the child exits with 4.
        if (!stored && !archive.BatchConflicted()) break;
      }
      if (!stored) code = 4;
    }
    _exit(code);
  }
  for (int c = 0; c < 2; ++c) {
    int status = 0;
    ASSERT_EQ(children[c], waitpid(children[c], &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  CArchiveDBCon archive;
  ASSERT_TRUE(Start(archive)) << archive.GetLastError();
  std::set<DWORD> ids;
  for (const char* sid : {"S-1-22-1-1000", "S-1-22-1-1001"}) {
    CArchiveFileInfosArray documents;
    ASSERT_TRUE(archive.GetDocuments(sid, documents)) << archive.GetLastError();
    // Exactly 200 for each SID: fewer would mean a lost document, more a batch stored again on its
    // retry.
    EXPECT_EQ(kDocuments, documents.GetSize()) << sid;
    for (const CArchiveFileInfos& document : documents) ids.insert(document.DocumentId);
  }
  EXPECT_EQ(static_cast<size_t>(2 * kDocuments), ids.size());
  // 400 documents leave the counter at 401. A batch that was undone takes its counter moves back
  // with it, so retries use up no identifiers.
  EXPECT_EQ(static_cast<DWORD>(2 * kDocuments + 1), archive.GetNextOID("DOCUMENT"));
}

TEST_P(ArchiveDBConTest, ErrorsNameTheCauseWithoutThePassword) {
  CArchiveDBCon archive;
  EXPECT_FALSE(archive.StartConnection("nosuchsource", m_databases->User(), m_databases->Password()));
  // IM002 is the ODBC state for a data source name that is not found; the driver manager's own
  // error has to reach the caller.
  EXPECT_NE(-1, archive.GetLastError().Find("IM002")) << archive.GetLastError();
  EXPECT_FALSE(archive.IsConnected());
  ExpectNoPassword(archive.GetLastError());
  ExpectNoPassword(archive.GetDescription());
  // The rest needs a server that checks passwords and can be stopped, which the embedded database
  // does not have.
  if (!IsMariaDB()) return;

  EXPECT_FALSE(archive.StartConnection(m_databases->DataSource(0), m_databases->User(), "wrong-password"));
  EXPECT_NE(-1, archive.GetLastError().Find("Access denied")) << archive.GetLastError();
  EXPECT_FALSE(archive.IsConnected());

  ASSERT_TRUE(Start(archive)) << archive.GetLastError();
  CArchiveFileInfos stored = Document(kAnn, "HOST\\ann", "SRV1", "before.pdf");
  ASSERT_TRUE(archive.AddDocument(stored)) << archive.GetLastError();
  // The server goes away under an open connection, so the failure shows up in the next statement
  // and not while connecting.
  ASSERT_TRUE(m_databases->StopServer());
  CArchiveFileInfos lost = Document(kAnn, "HOST\\ann", "SRV1", "during.pdf");
  EXPECT_FALSE(archive.AddDocument(lost));
  // Looking up the owner is the first step that needs the database, so that is the error reported,
  // and the record keeps its DocumentId of 0.
  EXPECT_EQ("Unable to get owner ID for 'HOST\\ann'", archive.GetLastError());
  EXPECT_EQ(0u, lost.DocumentId);
  CArchiveFileInfosArray documents;
  EXPECT_FALSE(archive.GetDocuments(kAnn, documents));
  ExpectNoPassword(archive.GetLastError());
  ASSERT_TRUE(m_databases->StartServer());
  // The connection made before the server stopped is given up first, then a new one is opened to
  // the restarted server.
  archive.StopConnection();
  ASSERT_TRUE(Start(archive)) << archive.GetLastError();
  ASSERT_TRUE(archive.GetDocuments(kAnn, documents)) << archive.GetLastError();
  // The document from before the stop has survived, and the one refused meanwhile was neither
  // stored nor kept for later.
  ASSERT_EQ(1, documents.GetSize());
  EXPECT_EQ("before.pdf", documents[0].DocumentName);
  EXPECT_TRUE(Logged("Starting DB connection [archiver/********@archive0]..."));
  ExpectNoPassword(archive.GetLastError());
}

// The same calls give different SQL for each database: type names for the CREATE TABLE statements,
// the keyword for adding a column, and the form of a date literal.
TEST_P(ArchiveDBConTest, DialectOfTheDatabase) {
  CArchiveDBCon archive;
  ASSERT_TRUE(Start(archive)) << archive.GetLastError();
  const ODBC::CDBMSDataTypes& types = archive.GetDataTypes();
  CDateTime date(2024, 5, 17, 13, 2, 7, 0);
  if (IsMariaDB()) {
    EXPECT_EQ(ODBC::DBMS_MYSQL, archive.GetDBMSKind());
    EXPECT_EQ("MariaDB", archive.GetInfo(SQL_DBMS_NAME));
    // Compared without regard to case, unlike the type names below, which must match exactly.
    EXPECT_EQ(0, types.GetTypeText(SQL_VARCHAR, 255).CompareNoCase("varchar(255)")) << types.GetTypeText(SQL_VARCHAR, 255);
    EXPECT_EQ("TEXT", types.GetTypeText(SQL_LONG_TEXT, -1));
    EXPECT_EQ("BIGINT(20)", types.GetTypeText(SQL_NUMERIC, -1));
    EXPECT_EQ("DATETIME", types.GetTypeText(SQL_DATE, -1));
    EXPECT_EQ("DOUBLE", types.GetTypeText(SQL_DOUBLE, -1));
    EXPECT_EQ("STR_TO_DATE('2024/05/17 13:02:07', '%Y/%m/%d %H:%i:%S')", archive.GetDate(date));
    EXPECT_EQ("ADD COLUMN", archive.GetAddColumnKeyword(TRUE));
  } else {
    EXPECT_EQ(ODBC::DBMS_SQLITE, archive.GetDBMSKind());
    EXPECT_EQ("DATETIME", types.GetTypeText(SQL_DATE, -1));
    EXPECT_EQ("NUMERIC", types.GetTypeText(SQL_NUMERIC, -1));
    EXPECT_EQ("'2024/05/17 13:02:07'", archive.GetDate(date));
  }
  // The dialect's date literal is what the date column keeps and gives back.
  EXPECT_NE("<error>", QueryText(archive, FormatString("SELECT %s", archive.GetDate(date).GetString())));
  CString stored = QueryText(archive, FormatString("SELECT %s", archive.GetDate(date).GetString()));
  // One backend may give the date back with dashes and the other with the slashes of the literal;
  // after the replacement one expected text fits both. Left(19) cuts off anything after the
  // seconds.
  stored.Replace('-', '/');
  EXPECT_EQ("2024/05/17 13:02:07", stored.Left(19));
}

// The function names each instance after its backend, so a run can be limited to one of them with
// a filter such as *SQLite. Googletest needs these names to be unique.
INSTANTIATE_TEST_SUITE_P(Backends, ArchiveDBConTest, ::testing::Values(ArchiveBackend::SQLite, ArchiveBackend::MariaDB),
                         [](const ::testing::TestParamInfo<ArchiveBackend>& info) {
                           return info.param == ArchiveBackend::SQLite ? "SQLite" : "MariaDB";
                         });

}  // namespace

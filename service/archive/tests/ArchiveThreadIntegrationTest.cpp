// The print service's archive thread against the embedded SQLite default and a MariaDB server of the
// test's own: new archive file names, records through the list into the database, the queries and
// device slots, the records refused at the door, and a database that goes away during a pass.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

#include "commonlibcpp/base/JSon.h"
#include "commonlibcpp/log/tests/CaptureAppender.h"
#include "commonlibcpp/net/tests/NetPeer.h"
#include "platform/Event.h"
#include "platform/Handle.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/WaitUntil.h"
#include "productcommon/common/EmbeddedArchive.h"
#include "productcommon/common/TrovanelCommon.h"
#include "productcommon/settings/Settings.h"
#include "service/archive/ArchiveThread.h"
#include "service/archive/tests/ArchiveDatabase.h"

namespace {

// Records are made in Ann's name; Bob is the other account, whose claims on her files must fail.
const char* const kAnn = "S-1-22-1-1000";
const char* const kBob = "S-1-22-1-1001";

// Permission bits with set-uid, set-gid and sticky. A path that cannot be read gives 0, which
// fails the comparisons with 0600 and 0700.
unsigned Mode(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0u;
}

CJSon Item(const CJSon& array, int index) {
  CJSon item;
  item.CopyFrom(array, index);
  return item;
}

// What the sqlite3 shell prints for one statement.
std::string Sqlite(const std::string& file, const char* sql) {
  int pipes[2];
  if (pipe(pipes) != 0) return "<pipe>";
  pid_t child = fork();
  if (child == 0) {
    // Just standard output goes into the pipe; what sqlite3 says on stderr appears in the test's
    // own output.
    dup2(pipes[1], 1);
    close(pipes[0]);
    execlp("sqlite3", "sqlite3", file.c_str(), sql, static_cast<char*>(nullptr));
    // Reached only if execlp fails. _exit skips the exit handlers and the stdio buffers copied
    // from the parent, which would otherwise be run or flushed twice.
    _exit(127);
  }
  // While the parent holds a write end, read would never report the end of the output and the loop
  // below would hang.
  close(pipes[1]);
  std::string out;
  char block[256];
  for (ssize_t n; (n = read(pipes[0], block, sizeof block)) > 0;) out.append(block, static_cast<size_t>(n));
  close(pipes[0]);
  waitpid(child, nullptr, 0);
  return out;
}

// A missing file reads as empty text, just like an empty one, so a caller that must tell them
// apart checks for existence itself.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every line of the root's loggers and of the archive's, which was made (with the root's appenders of
// then) before a test ran. The loggers keep it, and the archive thread writes to it: it lives as long as
// the program.
CCaptureAppender& Capture() {
  static CCaptureAppender* capture = [] {
    auto* appender = new CCaptureAppender("Capture", PRIORITY_ALL);
    CLogFactory::Instance().GetRoot()->AddAppender(appender);
    CArchiveDBCon::Log()->AddAppender(appender);
    return appender;
  }();
  return *capture;
}

// Each test gets its own databases, archive folder and settings, and its own archive object, which
// is not connected at first. A test either calls ConnectArchiveDB and CommitArchiveInfos itself,
// which makes the number of passes exact, or calls StartThread and waits for the list to empty.
class ArchiveThreadTest : public ::testing::TestWithParam<ArchiveBackend> {
 protected:
  void SetUp() override {
    CLogFactory::Instance().GetRoot()->SetLevel(PRIORITY_TRACE);
    Capture();
    // A data source name of its own for each test: unixODBC keeps what it read of an earlier odbc.ini.
    static int tests = 0;
    // The index grows over all tests of the process. The third test gets m_source 2, so archive0
    // to archive2 are created and only archive2 is used.
    m_source = tests++;
    m_databases = std::make_unique<CArchiveDatabases>(GetParam(), m_source + 1);
    ASSERT_TRUE(m_databases->Ready()) << m_databases->Logs();
    m_folder = m_databases->Folder() + "/archive";
    // These settings have to be stored before a test connects or asks for a name: the folder
    // decides where names and the list go, the other three which database is opened.
    ASSERT_TRUE(RegSetHKLMTrovanelArcArchiveDir(m_folder.c_str()));
    ASSERT_TRUE(RegSetHKLMTrovanelArcDBUserCrypted(m_databases->User()));
    ASSERT_TRUE(RegSetHKLMTrovanelArcDBPwdCrypted(m_databases->Password()));
    ASSERT_TRUE(RegSetHKLMTrovanelArcDBName(m_databases->DataSource(m_source)));
  }
  void TearDown() override {
    // The thread has been given m_stop, so it is joined before the event is closed. A std::thread
    // still joinable when the fixture is destroyed would end the program.
    StopThread();
    CloseHandle(m_stop);
  }

  void StartThread() {
    m_thread = std::thread([this] { m_archive.ArchiveThread(m_stop, 7); });
  }
  void StopThread() {
    // Makes the call harmless in tests that never started the thread.
    if (!m_thread.joinable()) return;
    // The event is a manual-reset one and nothing resets it, so a thread started again in the same
    // test would find the stop already signalled.
    SetEvent(m_stop);
    m_thread.join();
  }
  // A record of Ann's for a new archive file, its name issued to owner.
  CString Record(const char* document, DWORD notify = 0, const char* owner = "") {
    CString error;
    CArchiveFileInfos record;
    record.SID = kAnn;
    record.OwnerName = "ann";
    record.ServerName = "host";
    record.PrinterName = "Office";
    record.DocumentName = document;
    record.OriginalFileName = "report.pdf";
    // Asking for a name creates the archive file as well, so two calls with the same document
    // still make two different records.
    record.ArchiveFileName = m_archive.GetNewArchiveFileName(owner, error);
    record.FileSize = 1234;
    record.Year = 2026, record.Month = 12, record.Day = 16, record.Hour = 8, record.Minute = 30, record.Second = 5;
    record.NotifyUser = notify;
    record.PageCount = 3;
    // EXPECT rather than ASSERT, because googletest's ASSERT macros return without a value and so
    // do not compile in a function that returns one.
    EXPECT_FALSE(record.ArchiveFileName.IsEmpty()) << error.GetString();
    return record.ToText();
  }
  std::string List() const { return ReadText(m_folder + "/ArchiveFileInfos.afi"); }
  // Waits (up to the hang bound) for the list to be empty.
  bool ListEmptied() const {
    // The existence check matters: before the first record is saved there is no list, and List()
    // would read that as empty.
    return WaitUntil([this] { return std::filesystem::exists(m_folder + "/ArchiveFileInfos.afi") && List().empty(); });
  }
  CJSon Documents() {
    CString json, error;
    EXPECT_TRUE(m_archive.GetArchivedFiles(kAnn, json, error)) << error.GetString();
    return CJSon(json);
  }

  // The first captured line holding text, or an empty string. The capture is shared by all tests,
  // so a test that depends on a fresh line calls Clear() first.
  static CString Logged(const char* text) {
    for (const CString& line : Capture().Texts())
      if (line.Find(text) >= 0) return line;
    return CString();
  }

  int m_source = 0;
  // Declared before m_archive and so destroyed after it: the archive object is gone before the
  // server is stopped and its folder removed.
  std::unique_ptr<CArchiveDatabases> m_databases;
  std::string m_folder;
  CArchiveThread m_archive;
  HANDLE m_stop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  std::thread m_thread;
};

TEST_P(ArchiveThreadTest, RecordsGoThroughTheListIntoTheDatabase) {
  CString error;
  CString name = m_archive.GetNewArchiveFileName("", error);
  // The name is the folder, "AR-", 17 digits and ".zar", and the file is there as soon as its name
  // is issued.
  EXPECT_TRUE(std::regex_match(name.GetString(), std::regex(m_folder + "/AR-[0-9]{17}\\.zar"))) << name.GetString();
  EXPECT_TRUE(std::filesystem::exists(name.GetString()));
  StartThread();
  ASSERT_TRUE(m_archive.SaveArchiveInfos(Record("first"), "", error)) << error.GetString();
  ASSERT_TRUE(ListEmptied()) << List();
  CJSon documents = Documents();
  ASSERT_EQ(documents.GetCount(), 1) << documents.ToText(TRUE).GetString();
  CString compact = documents.ToText(TRUE);
  // Equal positions mean that this fragment starts at the first "SID" key, so SID, owner and
  // server follow each other in that order with nothing between them.
  EXPECT_EQ(compact.Find("\"SID\":\"S-1-22-1-1000\",\"ownerName\":\"ann\",\"serverName\":\"host\""), compact.Find("\"SID\""))
      << compact.GetString();
  EXPECT_NE(compact.Find("\"archiveFileSize\":1234,\"year\":2026,\"month\":12"), -1) << compact.GetString();
  // Compact JSON has no blanks between its parts. This holds only while the values in Record()
  // have none either, so "Office" or "first" must not become two words.
  EXPECT_EQ(compact.Find(" "), -1);
  CJSon first = Item(documents, 0);
  DWORD id = static_cast<DWORD>(first.GetInt("oid"));
  CString path;
  ASSERT_TRUE(m_archive.GetArchivedFile(kAnn, id, path, error)) << error.GetString();
  EXPECT_EQ(path, first.GetString("archiveFileName"));
  // The same device twice keeps one slot.
  DWORD ownerId = 0;
  CString lastLogin, devices;
  ASSERT_TRUE(m_archive.RegisterUserDevice(kAnn, "ann", "iOS", "dev-1", 1036, ownerId, lastLogin, devices, error))
      << error.GetString();
  ASSERT_TRUE(m_archive.RegisterUserDevice(kAnn, "ann", "iOS", "dev-1", 1036, ownerId, lastLogin, devices, error));
  // The first and the last occurrence are the same, so the device registered twice is listed once.
  EXPECT_EQ(std::string(devices.GetString()).find("@@iOS@@dev-1@@"), std::string(devices.GetString()).rfind("@@iOS@@dev-1@@"))
      << devices.GetString();
  EXPECT_NE(devices.Find("deviceid0@@iOS@@dev-1@@"), -1) << devices.GetString();
  EXPECT_TRUE(m_archive.UnregisterUserDevice(kAnn, "ann", "iOS", "dev-1", error)) << error.GetString();
  EXPECT_TRUE(m_archive.DeleteArchivedFile(kAnn, id, error)) << error.GetString();
  EXPECT_EQ(Documents().GetCount(), 0);
  // The document is already gone, and deleting an identifier that finds nothing has to be reported
  // as a failure.
  EXPECT_FALSE(m_archive.DeleteArchivedFile(kAnn, id, error));
}

TEST_P(ArchiveThreadTest, FiveRecordsAreEmptiedInThreePasses) {
  CString error;
  m_archive.ConnectArchiveDB();
  ASSERT_TRUE(m_archive.IsConnected()) << Logged("Unable to connect").GetString();
  // No thread runs here, so the five records stay in the list until the passes below take them.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(m_archive.SaveArchiveInfos(Record(FormatString("doc%d", i)), "", error));
  // A pass takes at most two records: 5 become 3, then 1, then 0, and the last pass finds a single
  // one.
  for (const char* counted : {"2 records computed (3 lefts).", "2 records computed (1 lefts).",
                               "1 records computed (0 lefts)."}) {
    // Without this, a line logged by an earlier pass could satisfy the check of the current one.
    Capture().Clear();
    EXPECT_TRUE(m_archive.CommitArchiveInfos());
    EXPECT_FALSE(Logged(counted).IsEmpty()) << counted;
  }
  EXPECT_TRUE(List().empty()) << List();
  CJSon documents = Documents();
  ASSERT_EQ(documents.GetCount(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Item(documents, i).GetString("documentName"), FormatString("doc%d", i));
  // A pass over an empty list is a success, not an error.
  EXPECT_TRUE(m_archive.CommitArchiveInfos());
  m_archive.Disconnect();
}

// The records of a pass are stored in one transaction: a failure at the second record takes the first
// back too, and the next pass stores both, each once, without an identifier used up.
TEST_P(ArchiveThreadTest, APassThatFailsPartWayStoresNothingAndLosesNothing) {
  if (GetParam() == ArchiveBackend::MariaDB) GTEST_SKIP() << "the refusal is a trigger of the SQLite file";
  CString error;
  m_archive.ConnectArchiveDB();
  ASSERT_TRUE(m_archive.IsConnected()) << Logged("Unable to connect").GetString();
  std::string file = m_databases->Folder() + FormatString("/archive%d.db", m_source).GetString();
  // The trigger makes SQLite abort the insert of the one document called 'refused'. The shell
  // prints nothing when the statement succeeds, hence the empty text.
  ASSERT_EQ(Sqlite(file, "CREATE TRIGGER refuse BEFORE INSERT ON TROVANELARC_DOCUMENT WHEN NEW.DOCUMENTNAME = "
                         "'refused' BEGIN SELECT RAISE(ABORT, 'refused by the test'); END;"),
            "");
  // The first pass takes "accepted" and "refused", so the failure comes after one insert has
  // already worked.
  for (const char* name : {"accepted", "refused", "later"}) ASSERT_TRUE(m_archive.SaveArchiveInfos(Record(name), "", error));
  std::string before = List();
  EXPECT_FALSE(m_archive.CommitArchiveInfos());
  EXPECT_NE(Logged("Unable to add document in DB").Find("refused by the test"), -1);
  // The list is shortened only after the database has committed, so after a failure it is the same
  // byte for byte.
  EXPECT_EQ(List(), before);
  EXPECT_EQ(Sqlite(file, "SELECT count(*) FROM TROVANELARC_DOCUMENT"), "0\n");
  ASSERT_EQ(Sqlite(file, "DROP TRIGGER refuse;"), "");
  // With two records a pass, the three need two passes: "accepted" and "refused", then "later".
  EXPECT_TRUE(m_archive.CommitArchiveInfos());
  EXPECT_TRUE(m_archive.CommitArchiveInfos());
  EXPECT_TRUE(List().empty()) << List();
  // Identifiers 1 to 3 without a gap show that the failed pass also took back the number it had
  // drawn; the counter checked next therefore stands at 4, not at 5 or more.
  EXPECT_EQ(Sqlite(file, "SELECT group_concat(DOCUMENTID || ':' || DOCUMENTNAME) FROM TROVANELARC_DOCUMENT"),
            "1:accepted,2:refused,3:later\n");
  EXPECT_EQ(Sqlite(file, "SELECT NEXTOID FROM TROVANELARC_OID WHERE OBJECTNAME = 'DOCUMENT'"), "4\n");
  m_archive.Disconnect();
}

// A backlog moves into the database at a bounded cost of list bytes written per record: every file of the
// list's family that a pass made new (a new inode since the last look) counts whole.
TEST_P(ArchiveThreadTest, ABacklogCostsEachRecordABoundedNumberOfListBytes) {
  if (GetParam() == ArchiveBackend::MariaDB) GTEST_SKIP() << "the list does not depend on the database";
  CString error;
  m_archive.ConnectArchiveDB();
  ASSERT_TRUE(m_archive.IsConnected()) << Logged("Unable to connect").GetString();
  const int count = 200;
  size_t listBytes = 0;
  for (int i = 0; i < count; ++i) {
    CString record = Record(FormatString("doc%d", i));
    ASSERT_TRUE(m_archive.SaveArchiveInfos(record, "", error)) << error.GetString();
    // Each record in the list is followed by "\r\n", which are the 2 bytes added here.
    listBytes += static_cast<size_t>(record.GetLength()) + 2;
  }
  size_t written = 0;
  std::map<std::string, ino_t> seen;
  // Adds the whole size of a file whose inode differs from the one seen last. A file still on its
  // old inode adds nothing, nor does one that does not exist.
  auto look = [&](const std::string& name) {
    struct stat info{};
    std::string path = m_folder + "/" + name;
    if (stat(path.c_str(), &info) != 0 || seen[name] == info.st_ino) return;
    seen[name] = info.st_ino;
    written += static_cast<size_t>(info.st_size);
  };
  look("ArchiveFileInfos.afi");
  // The first look only notes the inode of the list as the saves left it; its size is not a cost
  // of the passes.
  written = 0;
  // The pass limit ends the loop even if the list never gets shorter; the check after it then
  // fails instead of hanging.
  for (int pass = 0; pass < count && !List().empty(); ++pass) {
    ASSERT_TRUE(m_archive.CommitArchiveInfos());
    look("ArchiveFileInfos.afi");
    look("ArchiveFileInfos.afi.pos");
  }
  EXPECT_TRUE(List().empty());
  EXPECT_EQ(Documents().GetCount(), count);
  // At two records a pass, 200 records take 100 passes. Rewriting the whole rest each time would
  // write 198 + 196 + ... + 0 records, 9900 in all or about 49 lists, far over the two allowed.
  EXPECT_LE(written, 2 * listBytes) << written << " bytes written for a list of " << listBytes;
  m_archive.Disconnect();
}

TEST_P(ArchiveThreadTest, RecordsThatCouldNameAnotherFileOrRecordAreRefused) {
  CString error, good = Record("good");
  CString climbing = good;
  // The texts below keep everything before "ArchiveFileName=" and from the following '|' on, so
  // that only the file name differs from a good record.
  int start = climbing.Find("ArchiveFileName=");
  int end = climbing.Find('|', start);
  CString outside = climbing.Left(start) + "ArchiveFileName=../../x" + climbing.Mid(end);
  CString otherFolder = climbing.Left(start) + "ArchiveFileName=/etc/AR-20261216083005123.zar" + climbing.Mid(end);
  // Records in the list are separated by line breaks, so a break inside one text would be read
  // back as a second record, here one of Bob's.
  CString smuggled = good + "\r\nSID=S-1-22-1-1001|Owner=bob|ArchiveFileName=" +
                     CString(m_folder.c_str()) + "/AR-20261216083005123.zar|";
  CString tooLong = good + "Document=" + CString('x', 2100) + "|";
  for (const CString& text : {outside, otherFolder, smuggled, tooLong}) {
    EXPECT_FALSE(m_archive.SaveArchiveInfos(text, "", error)) << text.GetString();
    EXPECT_NE(error.Find("Archive infos refused"), -1) << error.GetString();
  }
  EXPECT_TRUE(List().empty()) << List();
  // The good record is accepted after four refusals that shared its fields, so none of them used
  // up its issued name.
  ASSERT_TRUE(m_archive.SaveArchiveInfos(good, "", error)) << error.GetString();
  EXPECT_EQ(List(), std::string(CArchiveFileInfos(good).ToText().GetString()) + "\r\n");
}

TEST_P(ArchiveThreadTest, AnAccountsRecordNamesOnlyAFileIssuedToItOnce) {
  // Ann's name is issued to her SID. The other is issued to the empty owner, which the tests use
  // for a peer that acts for anyone.
  CString error, ann = Record("ann's", 0, kAnn), anyone = Record("anyone's");
  // Bob claims neither Ann's file nor one issued to a peer that acts for anyone.
  for (const CString& text : {ann, anyone}) {
    EXPECT_FALSE(m_archive.SaveArchiveInfos(text, kBob, error)) << text.GetString();
    EXPECT_EQ(error.Find("Access denied: 'AR-"), 0) << error.GetString();
    EXPECT_NE(error.Find(".zar' was not issued to this account"), -1) << error.GetString();
  }
  // Even the account named in the record may not claim a name issued to the empty owner; the owner
  // given at issue has to match the one that saves.
  EXPECT_FALSE(m_archive.SaveArchiveInfos(anyone, kAnn, error));
  EXPECT_TRUE(List().empty()) << List();
  ASSERT_TRUE(m_archive.SaveArchiveInfos(ann, kAnn, error)) << error.GetString();
  // The first save took the name out of the issued ones, so the same text fails now and the list
  // holds one line.
  EXPECT_FALSE(m_archive.SaveArchiveInfos(ann, kAnn, error)) << "a name is claimed once";
  EXPECT_EQ(List(), std::string(CArchiveFileInfos(ann).ToText().GetString()) + "\r\n");
  EXPECT_EQ(Mode(m_folder), 0700u) << "no other account lists the archive folder";
}

// An account that asks for names without end holds its bound of them: the oldest expire, their files go
// while empty (one written into stays), and a record naming an expired one is refused.
TEST_P(ArchiveThreadTest, AnAccountsUnclaimedNamesAreBounded) {
  if (GetParam() == ArchiveBackend::MariaDB) GTEST_SKIP() << "the names do not depend on the database";
  CString error, anyone = m_archive.GetNewArchiveFileName("", error);
  std::vector<CString> names;
  // Two names more than the bound, so exactly the two oldest, names[0] and names[1], expire.
  for (size_t i = 0; i < CIssuedArchiveNames::kPerOwner + 2; ++i) {
    names.push_back(m_archive.GetNewArchiveFileName(kAnn, error));
    ASSERT_FALSE(names.back().IsEmpty()) << error.GetString();
    // names[1] gets content before it expires, and so shows the difference between an empty file,
    // which is removed, and one that has been written into.
    if (i == 1) std::ofstream(names.back().GetString()) << "uploaded";
  }
  // Asked for while Ann is at her bound: Bob's name neither fails nor pushes out names[2], because
  // the bound is counted per account.
  CString bobs = m_archive.GetNewArchiveFileName(kBob, error);
  EXPECT_FALSE(std::filesystem::exists(names[0].GetString()));
  EXPECT_EQ(ReadText(names[1].GetString()), "uploaded");
  EXPECT_TRUE(std::filesystem::exists(names[2].GetString()));
  EXPECT_TRUE(std::filesystem::exists(anyone.GetString()));
  // Ann's bound, the one written into, Bob's and the one of a peer acting for anyone.
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(m_folder)) files += entry.path().extension() == ".zar";
  // Ann's kPerOwner live names plus three files: names[1], Bob's and the one without an owner. The
  // file of names[0] is gone.
  EXPECT_EQ(files, CIssuedArchiveNames::kPerOwner + 3);
  auto record = [](const CString& name) {
    CArchiveFileInfos info;
    info.SID = kAnn;
    info.OwnerName = "ann";
    info.DocumentName = "doc";
    info.ArchiveFileName = name;
    return info.ToText();
  };
  // The file of names[1] still exists, yet its name has expired, so the issued names decide and
  // not the folder.
  EXPECT_FALSE(m_archive.SaveArchiveInfos(record(names[1]), kAnn, error));
  EXPECT_NE(error.Find("was not issued to this account"), -1) << error.GetString();
  // The oldest and the newest of the names still held are both accepted, which checks the two ends
  // of the bound.
  EXPECT_TRUE(m_archive.SaveArchiveInfos(record(names[2]), kAnn, error)) << error.GetString();
  EXPECT_TRUE(m_archive.SaveArchiveInfos(record(names.back()), kAnn, error)) << error.GetString();
  EXPECT_FALSE(bobs.IsEmpty());
}

TEST_P(ArchiveThreadTest, AListAnotherAccountMadeIsNeitherAppendedNorCommitted) {
  CString error, record = Record("planted");
  std::filesystem::create_directories(m_folder);
  std::string list = m_folder + "/ArchiveFileInfos.afi";
  std::ofstream(list) << record.GetString() << "\r\n";
  // Giving a file to another account needs root, so the test stops here when run by an ordinary
  // user.
  ASSERT_EQ(chown(list.c_str(), 65534, 65534), 0);
  EXPECT_FALSE(m_archive.SaveArchiveInfos(Record("mine"), "", error));
  EXPECT_NE(error.Find("the list is not the service's own"), -1) << error.GetString();
  m_archive.ConnectArchiveDB();
  ASSERT_TRUE(m_archive.IsConnected());
  // Being connected rules out the database as the cause: the pass fails because of the list's
  // owner.
  EXPECT_FALSE(m_archive.CommitArchiveInfos());
  EXPECT_EQ(List(), std::string(record.GetString()) + "\r\n") << "nothing taken from it";
  // A ".new" another account left is never the next list.
  ASSERT_EQ(unlink(list.c_str()), 0);
  // The name in record was never claimed, since the planted list was written around
  // SaveArchiveInfos, so it can still be saved now.
  ASSERT_TRUE(m_archive.SaveArchiveInfos(record, "", error)) << error.GetString();
  std::ofstream(list + ".new") << "";
  ASSERT_EQ(chown((list + ".new").c_str(), 65534, 65534), 0);
  EXPECT_TRUE(m_archive.CommitArchiveInfos());
  struct stat info {};
  ASSERT_EQ(stat(list.c_str(), &info), 0);
  // The pass succeeds despite the planted ".new", and the list it leaves belongs to the service's
  // account, so that file was not simply renamed into place.
  EXPECT_EQ(info.st_uid, geteuid());
  EXPECT_EQ(Documents().GetCount(), 1);
  m_archive.Disconnect();
}

// The embedded database's data source, whether its name is stored (as the console's Apply stores the
// name it shows), stored empty (a cleared field) or not stored at all.
TEST_P(ArchiveThreadTest, EmbeddedDataSourceWhetherItsNameIsStoredEmptyOrNot) {
  if (GetParam() == ArchiveBackend::MariaDB) GTEST_SKIP() << "the default is the SQLite file";
  std::string file = CEmbeddedArchive::DatabasePath().GetString();
  // Removes the name stored by SetUp, which leaves the case of a setting that does not exist.
  ASSERT_TRUE(RegDeleteHKLMTrovanelArcDBName());
  m_archive.ConnectArchiveDB();
  ASSERT_TRUE(m_archive.IsConnected()) << m_archive.GetConnectionError().GetString();
  m_archive.Disconnect();
  ASSERT_TRUE(std::filesystem::exists(file));
  // The five tables, and version 2 recorded.
  EXPECT_EQ(Sqlite(file, "SELECT count(*) FROM sqlite_master WHERE type='table' AND name LIKE 'TROVANELARC_%'"), "5\n");
  EXPECT_EQ(Sqlite(file, "SELECT count(*) FROM pragma_table_info('TROVANELARC_OWNER')"), "16\n");
  EXPECT_EQ(Sqlite(file, "SELECT count(*) FROM pragma_table_info('TROVANELARC_DOCUMENT')"), "10\n");
  EXPECT_EQ(Sqlite(file, "SELECT PARAMVALUE FROM TROVANELARC_PARAMS WHERE PARAMNAME='SCHEMAVERS'"), "2\n");
  // The empty name has to lead to the default, and the last two differ only in case. Each round
  // reopens the database file that the first connection created.
  for (const char* stored : {"", "TrovanelArchive", "trovanelarchive"}) {
    ASSERT_TRUE(RegSetHKLMTrovanelArcDBName(stored));
    m_archive.ConnectArchiveDB();
    EXPECT_TRUE(m_archive.IsConnected()) << "'" << stored << "': " << m_archive.GetConnectionError().GetString();
    m_archive.Disconnect();
  }
  // Every user's document names and devices: the service's account reads the file alone, even one that
  // was readable before; a journal another account made beside it is never rolled into it.
  EXPECT_EQ(Mode(file), 0600u);
  ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  // SQLite takes a file of this name for the journal of an interrupted transaction and may play it
  // back into the database, so the connection is refused until it is removed.
  std::ofstream(file + "-journal") << "planted";
  ASSERT_EQ(chown((file + "-journal").c_str(), 65534, 65534), 0);
  m_archive.ConnectArchiveDB();
  EXPECT_FALSE(m_archive.IsConnected());
  ASSERT_EQ(unlink((file + "-journal").c_str()), 0);
  m_archive.ConnectArchiveDB();
  EXPECT_TRUE(m_archive.IsConnected());
  m_archive.Disconnect();
  // Connecting has narrowed the 0644 set above to 0600 again.
  EXPECT_EQ(Mode(file), 0600u);
}

// A data source that cannot be reached: its failure is kept for the console and said on stderr once,
// not at every retry; the connection that follows clears it.
TEST_P(ArchiveThreadTest, AnUnreachableDataSourceIsKeptAndSaidOnce) {
  if (GetParam() == ArchiveBackend::MariaDB) GTEST_SKIP() << "no server needed";
  ASSERT_TRUE(RegSetHKLMTrovanelArcDBName("NoSuchSource"));
  testing::internal::CaptureStderr();
  m_archive.ConnectArchiveDB();
  // The second attempt fails the same way but must stay silent; both run inside one capture, so
  // the output is compared with a single message.
  m_archive.ConnectArchiveDB();
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(m_archive.IsConnected());
  CString error = m_archive.GetConnectionError();
  // The user comes from the setting made in SetUp, which is stored for SQLite as well.
  EXPECT_EQ(0, error.Find("Unable to connect DBMS at archiver@NoSuchSource (")) << error.GetString();
  EXPECT_NE(-1, error.Find("Data source name not found")) << error.GetString();
  EXPECT_EQ(said, std::string(error.GetString()) + "\n");
  ASSERT_TRUE(RegSetHKLMTrovanelArcDBName(m_databases->DataSource(m_source)));
  testing::internal::CaptureStderr();
  m_archive.ConnectArchiveDB();
  said = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(m_archive.IsConnected());
  // A successful connection empties the kept error, and it is announced on stderr too.
  EXPECT_EQ(CString(), m_archive.GetConnectionError());
  EXPECT_EQ(0u, said.find("Connected to DBMS at archiver@")) << said;
  m_archive.Disconnect();
}

TEST_P(ArchiveThreadTest, ADatabaseDownDuringAPassStoresEveryRecordOnce) {
  if (GetParam() == ArchiveBackend::SQLite) GTEST_SKIP() << "only a server can go away";
  CString error;
  m_archive.ConnectArchiveDB();
  ASSERT_TRUE(m_archive.IsConnected());
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(m_archive.SaveArchiveInfos(Record(FormatString("doc%d", i)), "", error));
  // One pass stores two of the five records, so the server goes away with three still in the list.
  ASSERT_TRUE(m_archive.CommitArchiveInfos());
  ASSERT_TRUE(m_databases->StopServer());
  EXPECT_FALSE(m_archive.CommitArchiveInfos());
  // The failed pass drops the connection, which lets the archive thread connect anew instead of
  // using a dead handle.
  EXPECT_FALSE(m_archive.IsConnected()) << "a lost server is connected again";
  ASSERT_TRUE(m_databases->StartServer());
  // The test does not reconnect itself: the thread has to find the restarted server and store the
  // remaining three.
  StartThread();
  ASSERT_TRUE(ListEmptied()) << List();
  CJSon documents = Documents();
  ASSERT_EQ(documents.GetCount(), 5) << documents.ToText(TRUE).GetString();
  std::set<int> ids;
  std::set<CString> names;
  for (int i = 0; i < 5; ++i) {
    ids.insert(Item(documents, i).GetInt("oid"));
    names.insert(Item(documents, i).GetString("documentName"));
  }
  // Sets drop duplicates, so five identifiers and five names among five documents mean that none
  // was stored twice or left out.
  EXPECT_EQ(ids.size(), 5u);
  EXPECT_EQ(names.size(), 5u);
}

TEST_P(ArchiveThreadTest, QueriesWithoutADatabaseSaySo) {
  CString error, json, path;
  // Neither the thread nor ConnectArchiveDB has run, so the queries must fail with a message that
  // names the account instead of waiting for a database.
  EXPECT_FALSE(m_archive.GetArchivedFiles(kAnn, json, error));
  EXPECT_EQ(error, FormatString("Unable to get user's files for '%s' (not connected to db yet)", kAnn));
  EXPECT_FALSE(m_archive.GetArchivedFile(kAnn, 1, path, error));
  EXPECT_EQ(error, FormatString("Unable to get user's file for '%s' (not connected to db yet)", kAnn));
}

TEST_P(ArchiveThreadTest, NewNamesAreNeverReused) {
  std::set<CString> names;
  std::vector<std::thread> threads;
  std::mutex lock;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 5; ++i) {
        // Called outside the lock so that requests of the four threads can overlap; the lock
        // protects only the set.
        CString error, name = m_archive.GetNewArchiveFileName("", error);
        std::lock_guard<std::mutex> hold(lock);
        names.insert(name);
      }
    });
  for (auto& thread : threads) thread.join();
  // Four threads with five names each make 20, and one name issued twice would shrink the set.
  EXPECT_EQ(names.size(), 20u);
  // An empty name stands for a failed request and would count as one of the 20.
  EXPECT_EQ(names.count(CString()), 0u);
}

TEST_P(ArchiveThreadTest, ANotifyingRecordPushesToTheOwnersDevicesInTheirLanguage) {
  if (GetParam() == ArchiveBackend::MariaDB) GTEST_SKIP() << "the notification does not depend on the database";
  std::string peers = m_databases->Folder() + "/push";
  std::filesystem::create_directories(peers);
  ASSERT_EQ(0, RunProgram({TROVANEL_SOURCE_DIR "/commonlibcpp/net/tests/peer/make_test_certs.sh", peers}));
  // OpenSSL reads its trusted roots from this file, so the peer's certificate made by the script
  // above is accepted.
  ScopedEnv roots("SSL_CERT_FILE", (peers + "/ca.pem").c_str());
  ChildProcess peer({"python3", TROVANEL_SOURCE_DIR "/productcommon/common/tests/peer/push_peer.py", peers,
                     peers + "/server.pem", peers + "/server.key"},
                    true);
  // The peer prints the port it listens on as its first line, so the gateway address can be set
  // only after this.
  std::string port = peer.ReadLine(60000);
  ASSERT_FALSE(port.empty());
  CTrovanelCommon::SetPushGateways(("https://127.0.0.1:" + port + "/fcm/send").c_str(), nullptr);
  ASSERT_TRUE(RegSetHKLMTrovanelSvcMobileServerGoogleAppAuthorizationId("server-key-123"));
  m_archive.ConnectArchiveDB();
  ASSERT_TRUE(m_archive.IsConnected());
  CString error, lastLogin, devices;
  DWORD ownerId = 0;
  std::string device(40, 'd');
  // 0x40C is the Windows locale identifier for French, which is why the message expected below is
  // in French.
  ASSERT_TRUE(m_archive.RegisterUserDevice(kAnn, "ann", "android", device.c_str(), 0x40C, ownerId, lastLogin, devices,
                                           error))
      << error.GetString();

  // Without the flag nothing is sent.
  ASSERT_TRUE(m_archive.SaveArchiveInfos(Record("quiet"), "", error));
  EXPECT_TRUE(m_archive.CommitArchiveInfos());
  // The peer's record of a request does not exist yet, so the pass stored the document without
  // contacting the gateway.
  EXPECT_FALSE(std::filesystem::exists(peers + "/push.body"));
  ASSERT_TRUE(m_archive.SaveArchiveInfos(Record("report", 1), "", error));
  EXPECT_TRUE(m_archive.CommitArchiveInfos());
  EXPECT_EQ(ReadText(peers + "/push.body"),
            "{\"to\":\"" + device + "\",\"notification\":{\"body\":\"ann, un nouveau document 'report' est prêt pour "
            "impression\"}}");
  // A refused notification fails the pass, and the record stays committed once.
  std::ofstream(peers + "/push.reply") << R"({"success":0,"failure":1,"results":[{"error":"NotRegistered"}]})";
  ASSERT_TRUE(m_archive.SaveArchiveInfos(Record("again", 1), "", error));
  EXPECT_FALSE(m_archive.CommitArchiveInfos());
  // The record was committed before the notification was tried, so it has left the list, and the
  // next pass neither stores it nor notifies again.
  EXPECT_TRUE(List().empty()) << List();
  EXPECT_TRUE(m_archive.CommitArchiveInfos());
  // The three are "quiet", "report" and "again", the last one stored once in spite of the failed
  // pass.
  EXPECT_EQ(Documents().GetCount(), 3);
  m_archive.Disconnect();
  // The gateway is set for the whole process, not for this archive object, so later tests would
  // otherwise address a peer that has ended.
  CTrovanelCommon::SetPushGateways("https://fcm.googleapis.com/fcm/send", nullptr);
}

// Runs every test once per backend, with the backend's name as suffix; tests that concern only one
// of them skip the other themselves.
INSTANTIATE_TEST_SUITE_P(Backends, ArchiveThreadTest, ::testing::Values(ArchiveBackend::SQLite, ArchiveBackend::MariaDB),
                         [](const auto& info) { return info.param == ArchiveBackend::SQLite ? "SQLite" : "MariaDB"; });

}  // namespace

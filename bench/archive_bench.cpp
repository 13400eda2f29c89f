// Archiving 10,000 document records through CArchiveDBCon on the embedded default (SQLite through its
// ODBC driver), against the same rows inserted with a bare sqlite3 prepared statement, one transaction
// per row. Both files have the settings the driver gives a data source by default, written out on both
// sides: rollback journal, synchronous NORMAL. The same records also go the service's way: command 51
// of a server session appends them to the list, and the archive thread moves them into a database of
// the same settings, timed until the list is empty.
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "BenchRatio.h"
#include "commonlibcpp/net/SockAddress.h"
#include "platform/Event.h"
#include "platform/Handle.h"
#include "platform/tests/TempRoot.h"
#include "productcommon/common/TrovanelSockZ.h"
#include "productcommon/settings/Settings.h"
#include "service/archive/ArchiveDBCon.h"
#include "service/archive/ArchiveThread.h"
#include "service/session/SockZServerSession.h"

namespace {

const int kDocuments = 10000;
const char* const kDriver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";

const std::string& Folder();

CArchiveFileInfos Record(int i) {
  CArchiveFileInfos record;
  record.SID = "S-1-22-1-" + std::to_string(1000 + i % 10);
  record.OwnerName = "HOST\\user" + std::to_string(i % 10);
  record.ServerName = "PRINTSRV";
  record.PrinterName = "Trovanel PDF";
  record.DocumentName = "Document " + std::to_string(i);
  record.OriginalFileName = "C:\\Users\\user\\Documents\\doc" + std::to_string(i) + ".pdf";
  // The form a new archive name has, so that the service takes the record too.
  record.ArchiveFileName = FormatString("%s/archive/AR-%017lld.zar", Folder().c_str(), 20260101000000000LL + i);
  record.FileSize = 4096 + i;
  record.Year = 2026;
  record.Month = 1;
  record.Day = 1;
  record.Hour = 12;
  record.Minute = i % 60;
  record.Second = i % 60;
  record.PageCount = 1 + i % 9;
  return record;
}

// The driver manager reads its configuration once a process: one data source for the whole run.
const std::string& Folder() {
  static TempRoot root;
  static bool written = [] {
    std::ofstream(root / "odbcinst.ini") << "";
    std::ofstream(root / "odbc.ini") << "[archive]\nDriver=" << kDriver << "\nDatabase=" << root / "archive.db"
                                     << "\nSyncPragma=NORMAL\nJournalMode=DELETE\n"
                                     << "[thread]\nDriver=" << kDriver << "\nDatabase=" << root / "thread.db"
                                     << "\nSyncPragma=NORMAL\nJournalMode=DELETE\n";
    setenv("ODBCSYSINI", root.Path().c_str(), 1);
    setenv("ODBCINI", (root / "odbc.ini").c_str(), 1);
    RegSetHKLMTrovanelArcArchiveDir((root / "archive").c_str());
    return true;
  }();
  (void)written;
  return root.Path();
}

void BM_ArchiveAddDocument(benchmark::State& state) {
  Folder();
  CArchiveDBCon archive;
  if (!archive.StartConnection("archive", "", "")) state.SkipWithError(archive.GetLastError().GetString());
  for (auto _ : state) {
    for (int i = 0; i < kDocuments; ++i) {
      CArchiveFileInfos record = Record(i);
      if (!archive.AddDocument(record)) {
        state.SkipWithError(archive.GetLastError().GetString());
        break;
      }
    }
  }
}

void BM_SqliteInsert(benchmark::State& state) {
  std::string path = Folder() + "/bare.db";
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, "PRAGMA synchronous=NORMAL; PRAGMA journal_mode=DELETE;", nullptr, nullptr, nullptr);
  sqlite3_exec(db,
               "CREATE TABLE IF NOT EXISTS TROVANELARC_DOCUMENT (DOCUMENTID INTEGER NOT NULL, OWNERID INTEGER NOT "
               "NULL, SERVERID INTEGER NOT NULL, DOCUMENTNAME varchar(255) NOT NULL, PRINTERNAME varchar(255) NOT "
               "NULL, ORIGINALFILENAME varchar(255) NOT NULL, ARCHIVEFILENAME varchar(255) NOT NULL, FILESIZE "
               "INTEGER NOT NULL, ARCHIVEDATE DATETIME NOT NULL, PAGECOUNT INTEGER)",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO TROVANELARC_DOCUMENT (DOCUMENTID, OWNERID, SERVERID, DOCUMENTNAME, PRINTERNAME, "
                     "ORIGINALFILENAME, ARCHIVEFILENAME, FILESIZE, PAGECOUNT, ARCHIVEDATE) VALUES "
                     "(?1, ?2, 1, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
                     -1, &insert, nullptr);
  int id = 0;
  for (auto _ : state) {
    for (int i = 0; i < kDocuments; ++i) {
      CArchiveFileInfos record = Record(i);
      CString date = FormatString("%04d/%02d/%02d %02d:%02d:%02d", record.Year, record.Month, record.Day, record.Hour,
                                  record.Minute, record.Second);
      sqlite3_bind_int(insert, 1, ++id);
      sqlite3_bind_int(insert, 2, 1 + i % 10);
      sqlite3_bind_text(insert, 3, record.DocumentName, -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 4, record.PrinterName, -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 5, record.OriginalFileName, -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 6, record.ArchiveFileName, -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(insert, 7, record.FileSize);
      sqlite3_bind_int(insert, 8, static_cast<int>(record.PageCount));
      sqlite3_bind_text(insert, 9, date, -1, SQLITE_TRANSIENT);
      if (sqlite3_step(insert) != SQLITE_DONE) state.SkipWithError(sqlite3_errmsg(db));
      sqlite3_reset(insert);
    }
  }
  sqlite3_finalize(insert);
  sqlite3_close(db);
}

// The print service's path: a session serving an administrator, its command 51 for every record, the
// archive thread committing them.
void BM_ArchiveThread(benchmark::State& state) {
  Folder();
  RegSetHKLMTrovanelArcDBName("thread");
  RegSetHKLMTrovanelArcDBUserCrypted("trovanelarc");
  CArchiveThread archive;
  HANDLE stop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  std::thread committer([&] { archive.ArchiveThread(stop, 1); });
  CSock listener("listener");
  CSockAddress local;
  CSockPort port;
  listener.CreateServer(CSockAddress(TextToIPv4("127.0.0.1")), CSockPort(USHORT(0)));
  listener.GetSockName(local, port);
  std::thread server([&] {
    SOCKET accepted = INVALID_SOCKET;
    if (!listener.Accept(&accepted)) return;
    CSockZServerSession session(accepted, "session");
    SessionPeer peer;
    peer.local = peer.accountKnown = peer.administrator = TRUE;
    session.SetPeer(peer);
    session.SetWorkFolder(Folder().c_str());
    session.ServerMode(nullptr, stop);
  });
  CTrovanelSockZ client;
  if (!client.Connect(CSockAddress("127.0.0.1", nullptr), port)) state.SkipWithError("no session");
  std::string list = CArchiveThread::GetArchiveInfosPath(FALSE).GetString();
  for (auto _ : state) {
    for (int i = 0; i < kDocuments && !state.error_occurred(); ++i) {
      char reply[256] = {};
      int size = sizeof reply;
      if (!client.RequestSaveArchiveInfos(Record(i).ToText(), reply, &size)) state.SkipWithError(client.GetLastError());
    }
    while (!state.error_occurred() && std::filesystem::file_size(list) > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  client.Close();
  SetEvent(stop);
  server.join();
  committer.join();
  CloseHandle(stop);
}

BENCHMARK(BM_ArchiveAddDocument)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SqliteInsert)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ArchiveThread)->Unit(benchmark::kMillisecond)->Iterations(1);

void PrintRatios(const RatioReporter& reporter) {
  PrintRatio(reporter, "archive_insert_vs_sqlite", "BM_ArchiveAddDocument/iterations:1", "BM_SqliteInsert/iterations:1");
  PrintRatio(reporter, "archive_thread_vs_insert", "BM_ArchiveThread/iterations:1", "BM_ArchiveAddDocument/iterations:1");
}

}  // namespace

TROVANEL_BENCH_MAIN(PrintRatios)

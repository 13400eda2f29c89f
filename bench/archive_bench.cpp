// Archiving 10,000 document records through CArchiveDBCon on the embedded default (SQLite through its
// ODBC driver), against the same rows inserted with a bare sqlite3 prepared statement, one transaction
// per row. Both files have the settings the driver gives a data source by default, written out on both
// sides: rollback journal, synchronous NORMAL.
#include <sqlite3.h>

#include <fstream>
#include <string>

#include "BenchRatio.h"
#include "service/archive/ArchiveDBCon.h"
#include "platform/tests/TempRoot.h"

namespace {

const int kDocuments = 10000;
const char* const kDriver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";

CArchiveFileInfos Record(int i) {
  CArchiveFileInfos record;
  record.SID = "S-1-22-1-" + std::to_string(1000 + i % 10);
  record.OwnerName = "HOST\\user" + std::to_string(i % 10);
  record.ServerName = "PRINTSRV";
  record.PrinterName = "Trovanel PDF";
  record.DocumentName = "Document " + std::to_string(i);
  record.OriginalFileName = "C:\\Users\\user\\Documents\\doc" + std::to_string(i) + ".pdf";
  record.ArchiveFileName = "C:\\Archive\\AR-" + std::to_string(20260101000000LL + i) + ".zar";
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
                                     << "\nSyncPragma=NORMAL\nJournalMode=DELETE\n";
    setenv("ODBCSYSINI", root.Path().c_str(), 1);
    setenv("ODBCINI", (root / "odbc.ini").c_str(), 1);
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

BENCHMARK(BM_ArchiveAddDocument)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SqliteInsert)->Unit(benchmark::kMillisecond)->Iterations(1);

void PrintRatios(const RatioReporter& reporter) {
  PrintRatio(reporter, "archive_insert_vs_sqlite", "BM_ArchiveAddDocument/iterations:1", "BM_SqliteInsert/iterations:1");
}

}  // namespace

TROVANEL_BENCH_MAIN(PrintRatios)

// Setting and reading 10,000 values through CRegistry, against the same rows written and read with
// bare prepared sqlite3 statements on a file with the same settings.
#include <sqlite3.h>

#include <string>
#include <vector>

#include "BenchRatio.h"
#include "commonlibcpp/base/Registry.h"
#include "platform/tests/TempRoot.h"

namespace {

// Stores and reads back the same numbered values through the registry class and through bare SQL
// statements, so the ratio shows the cost of the class above the storage. Each iteration writes
// the full set first and then reads it, and the values are summed so that the reads have a visible
// result. The sum of 0 to 9,999 is 49,995,000, which fits a DWORD.
const int kValues = 10000;

std::vector<std::string> Names() {
  std::vector<std::string> names;
  for (int i = 0; i < kValues; ++i) names.push_back("Value" + std::to_string(i));
  return names;
}

void BM_CRegistry(benchmark::State& state) {
  TempRoot root;
  std::vector<std::string> names = Names();
  // The root and the names are made outside the loop, so the iterations work on the same key and
  // values.
  for (auto _ : state) {
    CRegistry key(HKEY_CURRENT_USER, "Software\\Brevok\\Bench");
    if (!key.Open(TRUE)) state.SkipWithError("open");
    for (int i = 0; i < kValues; ++i) key.SetValue(names[i].c_str(), static_cast<DWORD>(i));
    DWORD sum = 0;
    for (int i = 0; i < kValues; ++i) {
      DWORD value = 0;
      key.QueryValue(names[i].c_str(), value);
      sum += value;
    }
    benchmark::DoNotOptimize(sum);
  }
}

void BM_Sqlite(benchmark::State& state) {
  TempRoot root;
  sqlite3* db = nullptr;
  sqlite3_open((root / "bare.db").c_str(), &db);
  sqlite3_busy_timeout(db, 30000);
  sqlite3_exec(db,
               "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
               "CREATE TABLE vals(id INTEGER PRIMARY KEY, key INTEGER NOT NULL, name TEXT NOT NULL,"
               " folded TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL, UNIQUE(key, folded));",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* set = nullptr;
  sqlite3_stmt* get = nullptr;
  // Prepared once and reused, so SQL parsing is not in the measured loop. The first iteration
  // inserts the rows; later ones meet the unique pair (key, folded) and take the update branch.
  sqlite3_prepare_v2(db,
                     "INSERT INTO vals(key,name,folded,type,data) VALUES(1,?1,?2,4,?3)"
                     " ON CONFLICT(key,folded) DO UPDATE SET type=excluded.type,data=excluded.data",
                     -1, &set, nullptr);
  sqlite3_prepare_v2(db, "SELECT type,data FROM vals WHERE key=1 AND folded=?1", -1, &get, nullptr);
  std::vector<std::string> names = Names();
  std::vector<std::string> folded = names;
  // Folding means lower case here. "Value12" has its one capital at the front, so replacing the
  // first letter gives "value12" without a general conversion.
  for (std::string& name : folded) name[0] = 'v';
  for (auto _ : state) {
    for (int i = 0; i < kValues; ++i) {
      DWORD value = static_cast<DWORD>(i);
      sqlite3_bind_text(set, 1, names[i].data(), static_cast<int>(names[i].size()), SQLITE_STATIC);
      sqlite3_bind_text(set, 2, folded[i].data(), static_cast<int>(folded[i].size()), SQLITE_STATIC);
      // SQLITE_STATIC makes the library keep the pointer instead of a copy, so value and the name
      // strings must stay alive and unchanged until the step is done.
      sqlite3_bind_blob(set, 3, &value, 4, SQLITE_STATIC);
      // There is no surrounding transaction, so each of the 10,000 steps commits by itself.
      sqlite3_step(set);
      // A statement that has been stepped must be reset before new values can be bound to it.
      sqlite3_reset(set);
    }
    DWORD sum = 0;
    for (int i = 0; i < kValues; ++i) {
      sqlite3_bind_text(get, 1, folded[i].data(), static_cast<int>(folded[i].size()), SQLITE_STATIC);
      // Result columns count from 0, so 1 is data, while bound parameters count from 1. The blob
      // pointer is valid until the next step or reset, so the value is read before the reset
      // below.
      if (sqlite3_step(get) == SQLITE_ROW) sum += *static_cast<const DWORD*>(sqlite3_column_blob(get, 1));
      sqlite3_reset(get);
    }
    benchmark::DoNotOptimize(sum);
  }
  // Both statements are finalized first, because sqlite3_close refuses to close a connection that
  // still has statements.
  sqlite3_finalize(set);
  sqlite3_finalize(get);
  sqlite3_close(db);
}

BENCHMARK(BM_CRegistry)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Sqlite)->Unit(benchmark::kMillisecond)->Iterations(5);

void PrintRatios(const RatioReporter& reporter) {
  PrintRatio(reporter, "registry_vs_sqlite", "BM_CRegistry/iterations:5", "BM_Sqlite/iterations:5");
}

}  // namespace

TROVANEL_BENCH_MAIN(PrintRatios)

// Building every section of the configuration reply from a filled store, against reading the same
// values with bare prepared sqlite3 statements from the same hive file in the same run.
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "commonlibcpp/base/JSon.h"
#include "platform/tests/TempRoot.h"
#include "productcommon/settings/ConfigSections.h"
#include "productcommon/settings/SettingsList.h"

namespace {

// A store whose every section member holds a value: the sections of an empty store applied back.
void FillStore() {
  for (int s = 0; s < SectionCount; ++s) {
    CJSon section;
    CConfigSections::Build(EConfigSection(s), section, TConfigCommandMembers());
    // Applying is what puts the values into the hive file, where the bare SQLite side can then
    // find them.
    CConfigSections::Apply(EConfigSection(s), section, TConsoleTexts());
  }
}

// The sub-key and value name of every setting the sections carry.
std::vector<const TSettingInfo*> SectionSettings() {
  std::vector<const TSettingInfo*> settings;
  for (int s = 0; s < SectionCount; ++s) {
    CJSon section;
    CConfigSections::Build(EConfigSection(s), section, TConfigCommandMembers());
    for (JSonNode* member = section.GetNode()->child; member; member = member->next) {
      // Members without an entry in the settings list are passed over. The pointers are used long
      // after section is gone, so they must not refer to anything it owns.
      if (const TSettingInfo* info = CSettingsList::Find(member->key)) settings.push_back(info);
    }
  }
  return settings;
}

// Looks through the whole root and returns the first file with this name, or an empty path when
// there is none; the store has to be filled first.
std::string MachineHive(const TempRoot& root) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root.Path())) {
    if (entry.path().filename() == "machine.db") return entry.path().string();
  }
  return "";
}

// Lowers ASCII letters only and leaves every other byte as it is, to match the folded columns that
// the queries compare with.
std::string Folded(const std::string& name) {
  std::string folded = name;
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

void BM_ConfigSections(benchmark::State& state) {
  TempRoot root;
  // The store is filled after the root exists and before the loop, so only building the reply is
  // timed.
  FillStore();
  for (auto _ : state) {
    CJSon config;
    for (int s = 0; s < SectionCount; ++s) {
      CJSon section;
      CConfigSections::Build(EConfigSection(s), section, TConfigCommandMembers());
      config.AddJSon(CConfigSections::GetName(EConfigSection(s)), section);
    }
    benchmark::DoNotOptimize(config.GetCount());
  }
}

void BM_Sqlite(benchmark::State& state) {
  TempRoot root;
  FillStore();
  // Collected up front, so the loop measures the lookups and not the building of sections.
  std::vector<const TSettingInfo*> settings = SectionSettings();
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(MachineHive(root).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    state.SkipWithError("no machine hive");
    return;
  }
  sqlite3_stmt* key = nullptr;
  sqlite3_stmt* value = nullptr;
  sqlite3_prepare_v2(db, "SELECT id FROM keys WHERE parent=?1 AND folded=?2", -1, &key, nullptr);
  sqlite3_prepare_v2(db, "SELECT type,data FROM vals WHERE key=?1 AND folded=?2", -1, &value, nullptr);
  for (auto _ : state) {
    // The map lives for one iteration, so each iteration pays again for finding the keys.
    std::map<std::string, sqlite3_int64> keys;  // each sub-key is walked once per run
    size_t bytes = 0;
    for (const TSettingInfo* info : settings) {
      auto found = keys.find(info->subKey);
      if (found == keys.end()) {
        sqlite3_int64 id = 1;
        std::string path = info->subKey;
        // Goes down one level per backslash, starting with parent id 1. For A\B the first pass
        // looks up a under 1, the second looks up b under the id just found, and start then passes
        // the end of the path. A level that is not found turns the id into 0.
        for (size_t start = 0, end; start <= path.size(); start = end + 1) {
          end = path.find('\\', start);
          if (end == std::string::npos) end = path.size();
          std::string level = Folded(path.substr(start, end - start));
          sqlite3_bind_int64(key, 1, id);
          sqlite3_bind_text(key, 2, level.c_str(), -1, SQLITE_TRANSIENT);
          id = sqlite3_step(key) == SQLITE_ROW ? sqlite3_column_int64(key, 0) : 0;
          // A statement that has returned a row must be reset before new values can be bound, or
          // the next bind fails.
          sqlite3_reset(key);
        }
        found = keys.emplace(info->subKey, id).first;
      }
      std::string name = Folded(info->valueName);
      sqlite3_bind_int64(value, 1, found->second);
      sqlite3_bind_text(value, 2, name.c_str(), -1, SQLITE_TRANSIENT);
      // A value that is not in the hive adds nothing; the sum gives the loop a result that
      // DoNotOptimize can keep alive.
      if (sqlite3_step(value) == SQLITE_ROW) bytes += sqlite3_column_bytes(value, 1);
      sqlite3_reset(value);
    }
    benchmark::DoNotOptimize(bytes);
  }
  // Statements are finalized first, since sqlite3_close refuses to close a connection that still
  // has some.
  sqlite3_finalize(key);
  sqlite3_finalize(value);
  sqlite3_close(db);
}

BENCHMARK(BM_ConfigSections);
BENCHMARK(BM_Sqlite);

void PrintRatios(const RatioReporter& reporter) {
  // Neither benchmark sets a unit or an iteration count, so both report in the default unit and
  // their names carry no suffix.
  PrintRatio(reporter, "config_sections_vs_sqlite", "BM_ConfigSections", "BM_Sqlite");
}

}  // namespace

TROVANEL_BENCH_MAIN(PrintRatios)

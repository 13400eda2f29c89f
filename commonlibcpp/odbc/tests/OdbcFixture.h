// The ODBC configuration of a test process: ODBCSYSINI and ODBCINI point into a folder of the process
// whose odbc.ini names one SQLite data source ("TrovanelTest") on a database file there; each test
// starts with no database file. The configuration never changes during the process, because the
// driver's configuration library caches what it read for the life of the process.
#pragma once

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/tests/TempRoot.h"

#define SQLITE_ODBC_DRIVER "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so"

class OdbcFixture {
 public:
  OdbcFixture() { std::filesystem::remove(Database()); }
  static std::string Folder() {
    static const ProcessFolder folder;
    return folder.path;
  }
  static std::string Database() { return Folder() + "/archive.db"; }
  static std::string ConnectionString() { return "Driver=" SQLITE_ODBC_DRIVER ";Database=" + Database() + ";"; }

 protected:
  TempRoot m_root;

 private:
  struct ProcessFolder {
    ProcessFolder() {
      char pattern[] = "/tmp/trovanel-odbc-XXXXXX";
      path = mkdtemp(pattern);
      std::ofstream(path + "/odbcinst.ini") << "";
      std::ofstream(path + "/odbc.ini") << "[TrovanelTest]\nDriver=" SQLITE_ODBC_DRIVER "\nDatabase=" << path
                                        << "/archive.db\nTimeout=10000\n";
      setenv("ODBCSYSINI", path.c_str(), 1);
      setenv("ODBCINI", (path + "/odbc.ini").c_str(), 1);
      // The driver and the configuration library it loads stay loaded, so the leak check at exit can
      // name (and tests/lsan.supp suppress) the caches they keep.
      dlopen(SQLITE_ODBC_DRIVER, RTLD_NOW | RTLD_NODELETE);
      dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_NODELETE);
    }
    ~ProcessFolder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
    std::string path;
  };
};

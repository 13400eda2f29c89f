// The databases of the archive's integration tests, each reached through a data source of a
// temporary odbc.ini (ODBCSYSINI and ODBCINI point into the test's folder): SQLite files through
// libsqliteodbc (the embedded default), or a MariaDB server of the test's own (its own data folder,
// socket and loopback port) through odbc-mariadb, with a database per data source and a user with a
// password. The server is stopped with the object.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/String.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/TempRoot.h"

enum class ArchiveBackend { SQLite, MariaDB };

class CArchiveDatabases {
 public:
  // Data sources "archive0" to "archive<count - 1>", each an empty database.
  CArchiveDatabases(ArchiveBackend backend, int count);
  ~CArchiveDatabases();
  CArchiveDatabases(const CArchiveDatabases&) = delete;
  CArchiveDatabases& operator=(const CArchiveDatabases&) = delete;

  bool Ready() const { return m_ready; }
  // What the server's installation, the server and its client wrote.
  std::string Logs() const;
  ArchiveBackend Backend() const { return m_backend; }
  CString DataSource(int index) const { return FormatString("archive%d", index); }
  CString User() const;
  CString Password() const;
  const std::string& Folder() const { return m_root.Path(); }

  // MariaDB only: the server goes away and comes back on the same data.
  bool StopServer();
  bool StartServer();

 private:
  void WriteDataSources(int count);
  bool InstallServer(int count);
  bool RunClient(const std::string& sql);

  ArchiveBackend m_backend;
  TempRoot m_root;
  ScopedEnv m_sysIni, m_userIni;
  int m_port = 0;
  pid_t m_server = -1;
  bool m_ready = false;
};

// The text of column 1 of the first row of a query, "<none>" without a row, "<error>" on failure.
class CArchiveDBCon;
CString QueryText(CArchiveDBCon& connection, const CString& sql);
// The number of columns the catalogue lists for a table.
int ColumnCount(CArchiveDBCon& connection, const CString& table);

/*
 * Builds the temporary ODBC set-up the archive tests connect through, and runs the MariaDB server
 * behind it when that backend is chosen. The constructor makes the folder, loads the driver,
 * installs and starts the server if one is needed, and writes odbc.ini last because the port is
 * known only then. The server is a child process whose pid is kept in m_server, with -1 for none.
 * StopServer and StartServer can follow each other, since data folder, socket and port stay the
 * same. Two free functions read results back through an open connection.
 */
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "commonlibcpp/odbc/Statement.h"
#include "commonlibcpp/odbc/WideText.h"
#include "productcommon/common/EmbeddedArchive.h"
#include "service/archive/ArchiveDBCon.h"
#include "platform/tests/WaitUntil.h"
#include "service/archive/tests/ArchiveDatabase.h"

extern char** environ;

namespace {

const char* const kSqliteDriver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";
const char* const kMariaDriver = "/usr/lib/x86_64-linux-gnu/odbc/libmaodbc.so";

// The zero port left in address makes the kernel pick a free one at bind, and getsockname reads it
// back. Returns 0 if either call fails.
int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

}  // namespace

// m_root is declared before the two ScopedEnv members, so its path already exists for their
// initialisers. An early return leaves m_ready false, and the tests then print Logs().
CArchiveDatabases::CArchiveDatabases(ArchiveBackend backend, int count)
    : m_backend(backend),
      m_sysIni("ODBCSYSINI", (m_root / "odbc").c_str()),
      m_userIni("ODBCINI", (m_root / "odbc/odbc.ini").c_str()) {
  std::string command = "mkdir -p '" + m_root / "odbc" + "'";
  if (std::system(command.c_str()) != 0) return;
  // The drivers and their configuration library stay loaded, so the leak check at exit can name (and
  // tests/lsan.supp suppress) the caches they keep for the life of the process.
  dlopen(backend == ArchiveBackend::SQLite ? kSqliteDriver : kMariaDriver, RTLD_NOW | RTLD_NODELETE);
  dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_NODELETE);
  // The server comes first: InstallServer sets m_port, which WriteDataSources puts into each
  // MariaDB data source.
  if (backend == ArchiveBackend::MariaDB && !InstallServer(count)) return;
  WriteDataSources(count);
  m_ready = true;
}

CArchiveDatabases::~CArchiveDatabases() { StopServer(); }

CString CArchiveDatabases::User() const { return "archiver"; }

// InstallServer places this inside single quotes of SQL, itself inside double quotes of a shell
// command, so a new password must not hold quotes, a dollar sign, a backquote or a backslash.
CString CArchiveDatabases::Password() const { return m_backend == ArchiveBackend::MariaDB ? "Pw-7f3c|=x" : ""; }

void CArchiveDatabases::WriteDataSources(int count) {
  // No driver has to be registered here, as each data source gives the path of its driver library.
  std::ofstream(m_root / "odbc/odbcinst.ini") << "";
  std::ofstream ini(m_root / "odbc/odbc.ini");
  // The embedded database's data source, as the archive module's installation registers it.
  ini << "[" << CEmbeddedArchive::DataSourceName() << "]\nDriver=" << kSqliteDriver
      << "\nDatabase=" << CEmbeddedArchive::DatabasePath() << "\n\n";
  for (int i = 0; i < count; ++i) {
    ini << "[archive" << i << "]\n";
    if (m_backend == ArchiveBackend::SQLite) {
      // Timeout: the busy time-out (ms) for writers of other processes.
      ini << "Driver=" << kSqliteDriver << "\nDatabase=" << m_root / ("archive" + std::to_string(i) + ".db")
          << "\nTimeout=20000\n\n";
    } else {
      ini << "Driver=" << kMariaDriver << "\nServer=127.0.0.1\nPort=" << m_port << "\nDatabase=archive" << i
          << "\n\n";
    }
  }
}

std::string CArchiveDatabases::Logs() const {
  std::string text;
  // A log that was never written, as with SQLite, leaves just its heading.
  for (const char* name : {"install.log", "server.log", "client.log"}) {
    std::ifstream in(m_root / name);
    text += std::string("--- ") + name + "\n" + std::string(std::istreambuf_iterator<char>(in), {});
  }
  return text;
}

// The shell sees sql between double quotes and would expand or end it at special characters.
// Output is appended, so client.log keeps the failed attempts of StartServer's polling too.
bool CArchiveDatabases::RunClient(const std::string& sql) {
  std::string command = "mariadb --no-defaults -uroot --socket='" + m_root / "mysql.sock" + "' -e \"" + sql +
                        "\" >>'" + m_root / "client.log" + "' 2>&1";
  return std::system(command.c_str()) == 0;
}

bool CArchiveDatabases::InstallServer(int count) {
  // A temporary folder of its own: servers installing at the same time collide in a shared /tmp.
  std::string command = "mkdir -p '" + m_root / "tmp" + "' && mariadb-install-db --no-defaults --user=root --datadir='" +
                        m_root / "data" + "' --tmpdir='" + m_root / "tmp" +
                        "' --auth-root-authentication-method=normal --skip-test-db >'" + m_root / "install.log" +
                        "' 2>&1";
  if (std::system(command.c_str()) != 0) return false;
  // Chosen once and kept, so that a restarted server is found again at the port written in
  // odbc.ini.
  m_port = FreePort();
  if (!StartServer()) return false;
  std::string sql = "CREATE USER 'archiver'@'%' IDENTIFIED BY '" + std::string(Password().GetString()) + "';";
  for (int i = 0; i < count; ++i) {
    std::string name = "archive" + std::to_string(i);
    sql += "CREATE DATABASE " + name + "; GRANT ALL ON " + name + ".* TO 'archiver'@'%';";
  }
  return RunClient(sql);
}

bool CArchiveDatabases::StartServer() {
  if (m_backend != ArchiveBackend::MariaDB) return false;
  std::string datadir = "--datadir=" + m_root / "data", socket = "--socket=" + m_root / "mysql.sock",
              port = "--port=" + std::to_string(m_port), pid = "--pid-file=" + m_root / "mysql.pid",
              log = "--log-error=" + m_root / "server.log", tmp = "--tmpdir=" + m_root / "tmp";
  const char* argv[] = {"mariadbd",           "--no-defaults",           "--user=root",
                        datadir.c_str(),      socket.c_str(),            port.c_str(),
                        pid.c_str(),          log.c_str(),               "--bind-address=127.0.0.1",
                        "--skip-networking=0", "--skip-name-resolve",     "--innodb-buffer-pool-size=16M",
                        "--innodb-log-file-size=8M", tmp.c_str(), nullptr};
  // The child gets its own copy of the arguments, so the local strings need to live only until
  // this call returns.
  if (posix_spawnp(&m_server, "mariadbd", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
    m_server = -1;
    return false;
  }
  // A spawned server does not accept connections at once, so a trivial query is repeated until it
  // succeeds. On a time-out m_server stays set and StopServer can still end the process.
  return WaitUntil([this] { return RunClient("SELECT 1"); });
}

bool CArchiveDatabases::StopServer() {
  if (m_server <= 0) return false;
  kill(m_server, SIGTERM);
  int status = 0;
  // waitpid returns 0 while the child runs, so this waits up to 300 times 100 ms, 30 seconds, for
  // an orderly shutdown. If the loop reaped the child, the next waitpid returns -1 and the SIGKILL
  // is skipped.
  for (int i = 0; i < 300 && waitpid(m_server, &status, WNOHANG) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (waitpid(m_server, &status, WNOHANG) == 0) {
    kill(m_server, SIGKILL);
    waitpid(m_server, &status, 0);
  }
  // Forgetting the pid makes a second call, such as the destructor's, return false instead of
  // signalling a process that may have taken over the number.
  m_server = -1;
  return true;
}

CString QueryText(CArchiveDBCon& connection, const CString& sql) {
  ODBC::CStatement statement(connection.GetHandle());
  if (!statement.Execute(sql)) return "<error>";
  if (!statement.Fetch()) return "<none>";
  SQLWCHAR buffer[512] = {};
  SQLLEN length = 0;
  // The buffer size is given in bytes, not characters. A NULL column is reported through length
  // and becomes "<null>", distinct from an empty text.
  if (!statement.GetData(1, buffer, sizeof(buffer), &length, SQL_C_WCHAR)) return "<error>";
  return length == SQL_NULL_DATA ? CString("<null>") : ODBC::FromWide(buffer);
}

int ColumnCount(CArchiveDBCon& connection, const CString& table) {
  ODBC::CColumnsDesc columns;
  connection.GetColumns(table, columns);
  return static_cast<int>(columns.GetSize());
}

#include "platform/RegistryHive.h"

#include <fcntl.h>
#include <pthread.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <map>

#include "platform/Deadline.h"
#include "platform/FileSystemUser.h"
#include "platform/Module.h"
#include "platform/WinError.h"

namespace {

const char* const kStatementTexts[] = {
    "SELECT id FROM keys WHERE parent=?1 AND folded=?2",
    "INSERT INTO keys(parent,name,folded) VALUES(?1,?2,?3)",
    "SELECT 1 FROM keys WHERE id=?1",
    "SELECT type,data FROM vals WHERE key=?1 AND folded=?2",
    "INSERT INTO vals(key,name,folded,type,data) VALUES(?1,?2,?3,?4,?5)"
    " ON CONFLICT(key,folded) DO UPDATE SET type=excluded.type,data=excluded.data",
    "DELETE FROM vals WHERE key=?1 AND folded=?2",
    "SELECT count(*) FROM keys WHERE parent=?1",
    "DELETE FROM keys WHERE id=?1",
    "SELECT name FROM keys WHERE parent=?1 ORDER BY folded LIMIT 1 OFFSET ?2",
    "SELECT name,type,data FROM vals WHERE key=?1 ORDER BY id LIMIT 1 OFFSET ?2",
    "SELECT parent FROM keys WHERE id=?1",
    "BEGIN IMMEDIATE",
    "BEGIN",
    "COMMIT",
    "ROLLBACK",
};

// AUTOINCREMENT: a handle to a deleted key must never reach a key created later with the same id.
const char kSchema[] =
    "BEGIN IMMEDIATE;"
    "CREATE TABLE IF NOT EXISTS keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER REFERENCES keys(id),"
    " name TEXT NOT NULL, folded TEXT NOT NULL, UNIQUE(parent, folded));"
    "CREATE TABLE IF NOT EXISTS vals(id INTEGER PRIMARY KEY,"
    " key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,"
    " name TEXT NOT NULL, folded TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL, UNIQUE(key, folded));"
    "INSERT OR IGNORE INTO keys(id, parent, name, folded) VALUES(1, NULL, '', '');"
    "COMMIT;";

const int kBusyTimeoutMs = 30000;
const int kWalRetryMs = 5;

// Connections of this process by file path. A forked child must not use its parent's connections:
// it starts a table of its own and keeps the inherited one unused.
struct HiveTable {
  std::mutex lock;
  pid_t pid = getpid();
  pid_t current = getpid();
  std::map<std::string, RegistryHive*> hives;
  std::vector<std::map<std::string, RegistryHive*>> inherited;
};

HiveTable& Table() {
  static HiveTable* table = [] {
    auto* t = new HiveTable;
    pthread_atfork([] { Table().lock.lock(); }, [] { Table().lock.unlock(); },
                   [] {
                     Table().current = getpid();
                     Table().lock.unlock();
                   });
    return t;
  }();
  return *table;
}

// A descriptor closed at the end of its scope.
class Descriptor {
 public:
  Descriptor() = default;
  ~Descriptor() { Reset(-1); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return m_fd; }
  void Reset(int fd) {
    if (m_fd >= 0) close(m_fd);
    m_fd = fd;
  }

 private:
  int m_fd = -1;
};

LONG FolderError(int error) {
  if (error == ENOENT) return ERROR_FILE_NOT_FOUND;
  return error == ELOOP || error == ENOTDIR ? ERROR_ACCESS_DENIED : Win32ErrorFromErrno(error);
}

// Whom the hive's files are reached as: root reaches a user's hive as that user (FileSystemUser).
uid_t Actor(const HiveFile& file) { return geteuid() == 0 ? file.owner : geteuid(); }

// A regular file of the folder dir owned by owner, created with mode when missing and allowed. Foreign or
// linked files are refused; the owner of the folder removes them.
LONG EnsureOwnedFile(int dir, const std::string& name, const HiveFile& file, mode_t mode, bool mayCreate) {
  struct stat st{};
  if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISREG(st.st_mode) && st.st_uid == file.owner) return ERROR_SUCCESS;
    int flags = S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0;
    if (Actor(file) != file.owner || unlinkat(dir, name.c_str(), flags) != 0) return ERROR_ACCESS_DENIED;
  } else if (errno != ENOENT) {
    return Win32ErrorFromErrno(errno);
  }
  if (!mayCreate) return ERROR_SUCCESS;
  int fd = openat(dir, name.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | O_RDWR | O_CLOEXEC, mode);
  // Another process made it between the check and the creation: what it made is checked instead.
  if (fd < 0) return errno == EEXIST ? EnsureOwnedFile(dir, name, file, mode, false) : Win32ErrorFromErrno(errno);
  LONG result = fchmod(fd, mode) == 0 ? ERROR_SUCCESS : Win32ErrorFromErrno(errno);
  close(fd);
  return result;
}

// Opens one level below dir without following a link, making it first when allowed; only a level it
// made gets its mode set.
int OpenLevel(int dir, const std::string& name, mode_t mode, bool create) {
  bool made = create && mkdirat(dir, name.c_str(), mode) == 0;
  if (create && !made && errno != EEXIST) return -1;
  int fd = openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (fd >= 0 && made && fchmod(fd, mode) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The hive's folder belongs to the owner and no one else may write it, so no other account can put a
// file beside the hive (a journal there is replayed into it). A wider mode is refused, never narrowed:
// the folder may be another one than it seems.
LONG CheckFolder(int dir, uid_t owner, mode_t mode) {
  struct stat st{};
  if (fstat(dir, &st) != 0) return Win32ErrorFromErrno(errno);
  return st.st_uid == owner && (st.st_mode & 07777 & ~mode) == 0 ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

// Opens the base, made with its missing levels when create; the mode is set only when this call made it.
LONG OpenBase(const HiveFile& file, mode_t mode, bool create, Descriptor& dir) {
  struct stat st{};
  bool made = create && lstat(file.base.c_str(), &st) != 0 && errno == ENOENT;
  if (made && !CreateFolderTree(file.base.c_str(), mode)) return GetLastError();
  dir.Reset(open(file.base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Get() < 0) return FolderError(errno);
  return made && fchmod(dir.Get(), mode) != 0 ? Win32ErrorFromErrno(errno) : ERROR_SUCCESS;
}

// The folder of the hive file, walked (and with create made) level by level from its base.
LONG OpenFolder(const HiveFile& file, bool create, Descriptor& dir) {
  mode_t mode = file.owner == 0 ? 0755 : 0700;
  LONG result = OpenBase(file, mode, create, dir);
  if (result != ERROR_SUCCESS) return result;
  std::string_view rest = file.relative;
  for (size_t end = rest.find('/'); end != std::string_view::npos; end = rest.find('/')) {
    int next = OpenLevel(dir.Get(), std::string(rest.substr(0, end)), mode, create);
    if (next < 0) return FolderError(errno);
    dir.Reset(next);
    rest.remove_prefix(end + 1);
  }
  return CheckFolder(dir.Get(), file.owner, mode);
}

// The hive file as it was checked: the path SQLite is to open (its folder's own, with no link in it),
// and the device and inode the file it opens must have.
struct CheckedHive {
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
  bool opened = false;  // set once SQLite's open of path showed that file
};

LONG CheckedPath(int dir, const std::string& name, CheckedHive& checked) {
  char folder[PATH_MAX];
  std::string link = "/proc/self/fd/" + std::to_string(dir);
  ssize_t length = readlink(link.c_str(), folder, sizeof folder - 1);
  struct stat st{};
  if (length <= 0 || fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Win32ErrorFromErrno(errno);
  checked.path = std::string(folder, static_cast<size_t>(length)) + "/" + name;
  checked.device = st.st_dev;
  checked.inode = st.st_ino;
  return ERROR_SUCCESS;
}

LONG PrepareFiles(const HiveFile& file, bool create, CheckedHive& checked) {
  bool mayWrite = Actor(file) == file.owner;
  Descriptor dir;
  LONG result = OpenFolder(file, create && mayWrite, dir);
  if (result == ERROR_FILE_NOT_FOUND && create && !mayWrite) return ERROR_ACCESS_DENIED;
  if (result != ERROR_SUCCESS) return result;
  std::string name = file.relative.substr(file.relative.rfind('/') + 1);
  struct stat st{};
  if (fstatat(dir.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return Win32ErrorFromErrno(errno);
    if (!create) return ERROR_FILE_NOT_FOUND;
    if (!mayWrite) return ERROR_ACCESS_DENIED;
  }
  mode_t mode = file.owner == 0 ? 0644 : 0600;
  for (const char* suffix : {"", "-wal", "-shm"}) {
    result = EnsureOwnedFile(dir.Get(), name + suffix, file, mode, mayWrite);
    if (result != ERROR_SUCCESS) return result;
  }
  // A rollback journal is only ever the owner's own, left by a write that did not finish.
  result = EnsureOwnedFile(dir.Get(), name + "-journal", file, mode, false);
  return result == ERROR_SUCCESS ? CheckedPath(dir.Get(), name, checked) : result;
}

// SQLite opens files by path: the hive it opens on this thread is held to the file that was checked.
thread_local CheckedHive* t_opening = nullptr;
sqlite3_syscall_ptr g_open = nullptr;

int OpenChecked(const char* path, int flags, int mode) {
  int fd = reinterpret_cast<int (*)(const char*, int, int)>(g_open)(path, flags, mode);
  CheckedHive* checked = t_opening;
  if (fd < 0 || !checked || checked->path != path) return fd;
  struct stat st{};
  if (fstat(fd, &st) == 0 && st.st_dev == checked->device && st.st_ino == checked->inode) {
    checked->opened = true;
    return fd;
  }
  close(fd);
  errno = EACCES;
  return -1;
}

// The unix VFS's open goes through OpenChecked, which passes every other file through unchanged.
void HookOpen() {
  static std::once_flag once;
  std::call_once(once, [] {
    sqlite3_vfs* vfs = sqlite3_vfs_find("unix");
    if (!vfs || vfs->iVersion < 3 || !vfs->xGetSystemCall) return;
    g_open = vfs->xGetSystemCall(vfs, "open");
    if (g_open) vfs->xSetSystemCall(vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(OpenChecked));
  });
}

// Opens the checked hive file with no link followed; a file other than the checked one is refused.
int OpenDatabase(CheckedHive& checked, int flags, sqlite3** db) {
  HookOpen();
  t_opening = &checked;
  int rc = sqlite3_open_v2(checked.path.c_str(), db, flags | SQLITE_OPEN_NOFOLLOW, "unix");
  t_opening = nullptr;
  return rc == SQLITE_OK && !checked.opened ? SQLITE_CANTOPEN : rc;
}

}  // namespace

// Resets its statement when the call is done with it.
class RegistryHive::Step {
 public:
  Step(RegistryHive& hive, Statement which) : m_statement(hive.Reset(which)) {}
  ~Step() { sqlite3_reset(m_statement); }
  Step(const Step&) = delete;
  Step& operator=(const Step&) = delete;
  sqlite3_stmt* operator*() const { return m_statement; }
  int Run() { return sqlite3_step(m_statement); }

 private:
  sqlite3_stmt* m_statement;
};

// Several reads in one snapshot, which takes SQLite's file locks once for all of them instead of
// once a statement (a walk down a key path reads one row a level).
class RegistryHive::ReadTransaction {
 public:
  explicit ReadTransaction(RegistryHive& hive) : m_hive(hive), m_open(hive.Exec(kBeginRead) == ERROR_SUCCESS) {}
  ~ReadTransaction() {
    if (m_open && m_hive.Exec(kCommit) != ERROR_SUCCESS) m_hive.Exec(kRollback);
  }
  ReadTransaction(const ReadTransaction&) = delete;
  ReadTransaction& operator=(const ReadTransaction&) = delete;

 private:
  RegistryHive& m_hive;
  bool m_open;
};

// The hive's lock, and the file-system identity of the hive's owner for what SQLite does to its files
// meanwhile (it may open, create or remove side files at any call).
class RegistryHive::Access {
 public:
  explicit Access(RegistryHive& hive) : m_guard(hive.m_lock), m_user(hive.m_owner, hive.m_group) {}
  explicit operator bool() const { return static_cast<bool>(m_user); }

 private:
  std::lock_guard<std::mutex> m_guard;
  FileSystemUser m_user;
};

LONG RegistryErrorFromSqlite(int result) {
  switch (result & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE: return ERROR_SUCCESS;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return ERROR_BUSY;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_CANTOPEN: return ERROR_ACCESS_DENIED;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return ERROR_REGISTRY_CORRUPT;
    case SQLITE_FULL: return ERROR_DISK_FULL;
    case SQLITE_NOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_TOOBIG: return ERROR_INVALID_PARAMETER;
    case SQLITE_CONSTRAINT: return result == SQLITE_CONSTRAINT_FOREIGNKEY ? ERROR_KEY_DELETED : ERROR_REGISTRY_IO_FAILED;
    default: return ERROR_REGISTRY_IO_FAILED;
  }
}

std::string RegistryHive::Fold(std::string_view name) {
  std::string folded(name);
  for (char& ch : folded) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return folded;
}

pid_t RegistryHive::ProcessId() { return Table().current; }

RegistryHive::RegistryHive(sqlite3* db, bool writable, const HiveFile& file)
    : m_db(db), m_writable(writable), m_owner(file.owner), m_group(file.group) {}

RegistryHive* RegistryHive::Get(const HiveFile& file, bool create, LONG& error) {
  std::string path = file.Path();
  HiveTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  if (table.pid != table.current) {
    table.inherited.push_back(std::move(table.hives));
    table.hives.clear();
    table.pid = table.current;
  }
  auto it = table.hives.find(path);
  if (it != table.hives.end()) {
    error = ERROR_SUCCESS;
    return it->second;
  }
  RegistryHive* hive = nullptr;
  error = Open(file, create, hive);
  if (error != ERROR_SUCCESS) return nullptr;
  table.hives.emplace(path, hive);
  return hive;
}

LONG RegistryHive::Open(const HiveFile& file, bool create, RegistryHive*& hive) {
  FileSystemUser user(file.owner, file.group);
  if (!user) return ERROR_ACCESS_DENIED;
  CheckedHive checked;
  LONG result = PrepareFiles(file, create, checked);
  if (result != ERROR_SUCCESS) return result;
  bool writable = Actor(file) == file.owner;
  sqlite3* db = nullptr;
  int flags = (writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX;
  int rc = OpenDatabase(checked, flags, &db);
  if (rc != SQLITE_OK) {
    sqlite3_close(db);
    return RegistryErrorFromSqlite(rc);
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // The side files stay, so that readers without write access to the folder can open the file.
  int persist = 1;
  sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
  auto* created = new RegistryHive(db, writable, file);
  result = writable ? created->CreateSchema() : ERROR_SUCCESS;
  if (result == ERROR_SUCCESS) result = created->Prepare();
  if (result != ERROR_SUCCESS) {
    delete created;
    return result;
  }
  hive = created;
  return ERROR_SUCCESS;
}

RegistryHive::~RegistryHive() {
  for (sqlite3_stmt* statement : m_statements) sqlite3_finalize(statement);
  sqlite3_close(m_db);
}

// A file not in WAL yet gets it in a transaction that starts as a read and then writes the header. When
// another process switches the file meanwhile, SQLite gives SQLITE_BUSY at once, past the busy handler
// (waiting there would deadlock the two); the other's switch ends soon, so the switch is tried again.
int RegistryHive::SwitchToWal() {
  CDeadline deadline(kBusyTimeoutMs);
  for (;;) {
    int rc = sqlite3_exec(m_db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
    if ((rc & 0xFF) != SQLITE_BUSY || deadline.HasPassed()) return rc;
    sqlite3_sleep(kWalRetryMs);
  }
}

LONG RegistryHive::CreateSchema() {
  int rc = SwitchToWal();
  if (rc == SQLITE_OK) rc = sqlite3_exec(m_db, kSchema, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
  return RegistryErrorFromSqlite(rc);
}

LONG RegistryHive::Prepare() {
  int rc = sqlite3_exec(m_db, "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr);
  for (int i = 0; rc == SQLITE_OK && i < kStatementCount; ++i) {
    sqlite3_stmt* statement = nullptr;
    rc = sqlite3_prepare_v3(m_db, kStatementTexts[i], -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    if (rc == SQLITE_OK) m_statements.push_back(statement);
  }
  // A file that has no tables yet holds no keys.
  if ((rc & 0xFF) == SQLITE_ERROR) return ERROR_FILE_NOT_FOUND;
  return RegistryErrorFromSqlite(rc);
}

sqlite3_stmt* RegistryHive::Reset(Statement which) {
  sqlite3_stmt* statement = m_statements[which];
  sqlite3_reset(statement);
  return statement;
}

LONG RegistryHive::Exec(Statement which) {
  Step step(*this, which);
  return RegistryErrorFromSqlite(step.Run());
}

namespace {

// The text must outlive the step (every caller's does).
void BindText(sqlite3_stmt* statement, int index, std::string_view text) {
  sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

// Copies a name with its terminator when capacity (characters, terminator included) allows.
LONG CopyName(sqlite3_stmt* statement, int column, LPSTR name, LPDWORD nameLength) {
  const char* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  DWORD length = static_cast<DWORD>(sqlite3_column_bytes(statement, column));
  if (length + 1 > *nameLength) return ERROR_MORE_DATA;
  std::memcpy(name, text ? text : "", length);
  name[length] = '\0';
  *nameLength = length;
  return ERROR_SUCCESS;
}

// Type and data of a value row into the caller's variables (RegQueryValueEx contract).
LONG CopyData(sqlite3_stmt* statement, int column, LPDWORD type, LPBYTE data, LPDWORD size) {
  if (type) *type = static_cast<DWORD>(sqlite3_column_int64(statement, column));
  const void* blob = sqlite3_column_blob(statement, column + 1);
  DWORD length = static_cast<DWORD>(sqlite3_column_bytes(statement, column + 1));
  LONG result = ERROR_SUCCESS;
  if (data) {
    if (!size) return ERROR_INVALID_PARAMETER;
    if (*size < length) {
      result = ERROR_MORE_DATA;
    } else if (length > 0) {
      std::memcpy(data, blob, length);
    }
  }
  if (size) *size = length;
  return result;
}

}  // namespace

LONG RegistryHive::FindKey(int64_t parent, std::string_view name, int64_t& id) {
  Step step(*this, kFindKey);
  sqlite3_bind_int64(*step, 1, parent);
  std::string folded = Fold(name);
  BindText(*step, 2, folded);
  int rc = step.Run();
  if (rc == SQLITE_ROW) {
    id = sqlite3_column_int64(*step, 0);
    return ERROR_SUCCESS;
  }
  return rc == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : RegistryErrorFromSqlite(rc);
}

LONG RegistryHive::InsertKey(int64_t parent, std::string_view name, int64_t& id) {
  Step step(*this, kInsertKey);
  sqlite3_bind_int64(*step, 1, parent);
  std::string folded = Fold(name);
  BindText(*step, 2, name);
  BindText(*step, 3, folded);
  int rc = step.Run();
  if (rc != SQLITE_DONE) return RegistryErrorFromSqlite(rc);
  id = sqlite3_last_insert_rowid(m_db);
  return ERROR_SUCCESS;
}

LONG RegistryHive::WalkPath(int64_t from, std::string_view path, bool create, int64_t& id, bool& created) {
  id = from;
  while (!path.empty()) {
    size_t end = path.find('\\');
    std::string_view name = path.substr(0, end);
    path = end == std::string_view::npos ? std::string_view() : path.substr(end + 1);
    if (name.empty()) continue;
    int64_t child = 0;
    LONG result = FindKey(id, name, child);
    if (result == ERROR_FILE_NOT_FOUND && create) {
      result = InsertKey(id, name, child);
      created = true;
    }
    if (result != ERROR_SUCCESS) return result;
    id = child;
  }
  return ERROR_SUCCESS;
}

LONG RegistryHive::OpenPath(int64_t from, std::string_view path, bool create, int64_t& id, bool& created) {
  Access access(*this);
  if (!access) return ERROR_ACCESS_DENIED;
  created = false;
  LONG result = ERROR_SUCCESS;
  {
    ReadTransaction snapshot(*this);
    result = WalkPath(from, path, false, id, created);
    if (result == ERROR_FILE_NOT_FOUND && from != kRootId) result = KeyAlive(from) == ERROR_SUCCESS ? result : ERROR_KEY_DELETED;
  }
  if (result != ERROR_FILE_NOT_FOUND || !create) return result;
  if (!m_writable) return ERROR_ACCESS_DENIED;
  // Another process may create the same levels meanwhile: walk again inside the write transaction.
  result = Exec(kBegin);
  if (result != ERROR_SUCCESS) return result;
  result = WalkPath(from, path, true, id, created);
  if (result == ERROR_SUCCESS) result = Exec(kCommit);
  if (result != ERROR_SUCCESS) Exec(kRollback);
  return result;
}

LONG RegistryHive::KeyAlive(int64_t id) {
  Step step(*this, kKeyAlive);
  sqlite3_bind_int64(*step, 1, id);
  int rc = step.Run();
  if (rc == SQLITE_ROW) return ERROR_SUCCESS;
  return rc == SQLITE_DONE ? ERROR_KEY_DELETED : RegistryErrorFromSqlite(rc);
}

// The parent's id, 0 for the root key.
LONG RegistryHive::Parent(int64_t id, int64_t& parent) {
  Step step(*this, kParent);
  sqlite3_bind_int64(*step, 1, id);
  int rc = step.Run();
  if (rc == SQLITE_DONE) return ERROR_KEY_DELETED;
  if (rc != SQLITE_ROW) return RegistryErrorFromSqlite(rc);
  parent = sqlite3_column_int64(*step, 0);
  return ERROR_SUCCESS;
}

LONG RegistryHive::IsWithin(int64_t from, std::string_view path, int64_t tree, bool& within) {
  Access access(*this);
  if (!access) return ERROR_ACCESS_DENIED;
  ReadTransaction snapshot(*this);
  bool created = false;
  int64_t id = from;
  // Levels not made yet would lie below the deepest one that exists, where the walk stops.
  LONG result = WalkPath(from, path, false, id, created);
  if (result == ERROR_FILE_NOT_FOUND) result = ERROR_SUCCESS;
  while (result == ERROR_SUCCESS && id != 0 && id != tree) result = Parent(id, id);
  within = result == ERROR_SUCCESS && id == tree;
  return result;
}

LONG RegistryHive::QueryValue(int64_t key, std::string_view name, LPDWORD type, LPBYTE data, LPDWORD size) {
  Access access(*this);
  if (!access) return ERROR_ACCESS_DENIED;
  Step step(*this, kGetValue);
  sqlite3_bind_int64(*step, 1, key);
  std::string folded = Fold(name);
  BindText(*step, 2, folded);
  int rc = step.Run();
  if (rc == SQLITE_ROW) return CopyData(*step, 0, type, data, size);
  if (rc != SQLITE_DONE) return RegistryErrorFromSqlite(rc);
  return KeyAlive(key) == ERROR_SUCCESS ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
}

LONG RegistryHive::SetValue(int64_t key, std::string_view name, DWORD type, const BYTE* data, DWORD size) {
  if (!m_writable) return ERROR_ACCESS_DENIED;
  if (!data && size > 0) return ERROR_INVALID_PARAMETER;
  Access access(*this);
  if (!access) return ERROR_ACCESS_DENIED;
  Step step(*this, kSetValue);
  sqlite3_bind_int64(*step, 1, key);
  std::string folded = Fold(name);
  BindText(*step, 2, name);
  BindText(*step, 3, folded);
  sqlite3_bind_int64(*step, 4, type);
  if (size > 0) {
    sqlite3_bind_blob(*step, 5, data, static_cast<int>(size), SQLITE_STATIC);
  } else {
    sqlite3_bind_zeroblob(*step, 5, 0);
  }
  return RegistryErrorFromSqlite(step.Run());
}

LONG RegistryHive::DeleteValue(int64_t key, std::string_view name) {
  if (!m_writable) return ERROR_ACCESS_DENIED;
  Access access(*this);
  if (!access) return ERROR_ACCESS_DENIED;
  {
    Step step(*this, kDeleteValue);
    sqlite3_bind_int64(*step, 1, key);
    std::string folded = Fold(name);
    BindText(*step, 2, folded);
    int rc = step.Run();
    if (rc != SQLITE_DONE) return RegistryErrorFromSqlite(rc);
    if (sqlite3_changes(m_db) > 0) return ERROR_SUCCESS;
  }
  return KeyAlive(key) == ERROR_SUCCESS ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
}

LONG RegistryHive::DeleteKey(int64_t parent, std::string_view name) {
  if (!m_writable) return ERROR_ACCESS_DENIED;
  Access access(*this);
  if (!access) return ERROR_ACCESS_DENIED;
  LONG result = Exec(kBegin);
  if (result != ERROR_SUCCESS) return result;
  int64_t id = parent;
  bool created = false;
  result = WalkPath(parent, name, false, id, created);
  if (result == ERROR_SUCCESS && id == parent) result = ERROR_INVALID_PARAMETER;
  if (result == ERROR_SUCCESS) {
    Step count(*this, kCountSubKeys);
    sqlite3_bind_int64(*count, 1, id);
    int rc = count.Run();
    if (rc != SQLITE_ROW) result = RegistryErrorFromSqlite(rc);
    else if (sqlite3_column_int64(*count, 0) > 0) result = ERROR_ACCESS_DENIED;
  }
  if (result == ERROR_SUCCESS) {
    Step step(*this, kDeleteKey);
    sqlite3_bind_int64(*step, 1, id);
    result = RegistryErrorFromSqlite(step.Run());
  }
  if (result == ERROR_SUCCESS) result = Exec(kCommit);
  if (result != ERROR_SUCCESS) Exec(kRollback);
  return result;
}

LONG RegistryHive::EnumKey(int64_t key, DWORD index, LPSTR name, LPDWORD nameLength) {
  Access access(*this);
  if (!access) return ERROR_ACCESS_DENIED;
  Step step(*this, kEnumKey);
  sqlite3_bind_int64(*step, 1, key);
  sqlite3_bind_int64(*step, 2, index);
  int rc = step.Run();
  if (rc == SQLITE_ROW) return CopyName(*step, 0, name, nameLength);
  if (rc != SQLITE_DONE) return RegistryErrorFromSqlite(rc);
  return KeyAlive(key) == ERROR_SUCCESS ? ERROR_NO_MORE_ITEMS : ERROR_KEY_DELETED;
}

LONG RegistryHive::EnumValue(int64_t key, DWORD index, LPSTR name, LPDWORD nameLength, LPDWORD type, LPBYTE data,
                             LPDWORD size) {
  Access access(*this);
  if (!access) return ERROR_ACCESS_DENIED;
  Step step(*this, kEnumValue);
  sqlite3_bind_int64(*step, 1, key);
  sqlite3_bind_int64(*step, 2, index);
  int rc = step.Run();
  if (rc == SQLITE_ROW) {
    LONG result = CopyName(*step, 0, name, nameLength);
    return result != ERROR_SUCCESS ? result : CopyData(*step, 1, type, data, size);
  }
  if (rc != SQLITE_DONE) return RegistryErrorFromSqlite(rc);
  return KeyAlive(key) == ERROR_SUCCESS ? ERROR_NO_MORE_ITEMS : ERROR_KEY_DELETED;
}

// One registry file (hive): the process's single SQLite connection to it with its prepared statements.
// Keys are rows (id, parent, name); the root key has the id kRootId. Every call takes the hive's lock,
// so threads may share a hive; processes share the file through WAL and a busy time-out. SQLite opens
// the file checked through descriptors, by a path without links, and must find that same file.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Win32Types.h"

struct sqlite3;
struct sqlite3_stmt;

// A hive file: base is a folder of the owner's (made when missing and the caller is the owner), relative
// the levels below it made on demand and the file's name. Only the owner (and root) may write its folder.
// Root reaches the files of another owner's hive as that owner (uid owner, gid group), from the walk to
// the folder to every later call, so that no swap of the owner's folders makes root write elsewhere.
struct HiveFile {
  std::string base;
  std::string relative;
  uid_t owner = 0;
  gid_t group = 0;
  std::string Path() const { return base + "/" + relative; }
};

class RegistryHive {
 public:
  static constexpr int64_t kRootId = 1;

  // The process's connection to the file, kept until the process ends (a forked child makes its own).
  // Without create a missing file gives ERROR_FILE_NOT_FOUND.
  static RegistryHive* Get(const HiveFile& file, bool create, LONG& error);

  bool Writable() const { return m_writable; }
  // This process's id, kept up to date across fork without a system call per registry call.
  static pid_t ProcessId();

  // Id of the sub-key name of parent, or ERROR_FILE_NOT_FOUND.
  LONG FindKey(int64_t parent, std::string_view name, int64_t& id);
  // Walks the path (backslash-separated); with create makes the missing levels in one transaction.
  LONG OpenPath(int64_t from, std::string_view path, bool create, int64_t& id, bool& created);
  // ERROR_SUCCESS while the key exists, ERROR_KEY_DELETED after another handle removed it.
  LONG KeyAlive(int64_t id);
  // Whether the key that path from from names, or would name once made, is tree or lies below it.
  LONG IsWithin(int64_t from, std::string_view path, int64_t tree, bool& within);

  // Win32 contracts of RegQueryValueEx and RegSetValueEx.
  LONG QueryValue(int64_t key, std::string_view name, LPDWORD type, LPBYTE data, LPDWORD size);
  LONG SetValue(int64_t key, std::string_view name, DWORD type, const BYTE* data, DWORD size);
  LONG DeleteValue(int64_t key, std::string_view name);
  // Removes a sub-key without sub-keys, with its values.
  LONG DeleteKey(int64_t parent, std::string_view name);

  // Win32 contracts of RegEnumKeyEx and RegEnumValue (name lengths in characters).
  LONG EnumKey(int64_t key, DWORD index, LPSTR name, LPDWORD nameLength);
  LONG EnumValue(int64_t key, DWORD index, LPSTR name, LPDWORD nameLength, LPDWORD type, LPBYTE data,
                 LPDWORD size);

  // Names folded for comparison: A to Z to lower case.
  static std::string Fold(std::string_view name);

 private:
  enum Statement {
    kFindKey, kInsertKey, kKeyAlive, kGetValue, kSetValue, kDeleteValue, kCountSubKeys, kDeleteKey,
    kEnumKey, kEnumValue, kParent, kBegin, kBeginRead, kCommit, kRollback, kStatementCount
  };
  class Step;
  class Access;
  class ReadTransaction;

  RegistryHive(sqlite3* db, bool writable, const HiveFile& file);
  ~RegistryHive();  // only for a connection that failed to set up; the others live with the process
  static LONG Open(const HiveFile& file, bool create, RegistryHive*& hive);
  LONG Prepare();
  int SwitchToWal();
  LONG CreateSchema();
  sqlite3_stmt* Reset(Statement which);
  LONG Exec(Statement which);
  LONG InsertKey(int64_t parent, std::string_view name, int64_t& id);
  LONG WalkPath(int64_t from, std::string_view path, bool create, int64_t& id, bool& created);
  LONG Parent(int64_t id, int64_t& parent);

  std::mutex m_lock;
  sqlite3* m_db;
  bool m_writable;
  uid_t m_owner;
  gid_t m_group;
  std::vector<sqlite3_stmt*> m_statements;
};

// The Win32 code of an SQLite result.
LONG RegistryErrorFromSqlite(int result);

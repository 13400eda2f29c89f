/*
 * Exercises the registry calls against the SQLite hive files behind them: machine.db below var/lib
 * for HKEY_LOCAL_MACHINE, and a file named after the account's SID in that account's home. A
 * TempRoot is made before the first registry call, so the hives land below it. Work that needs
 * another account or a fresh process runs in forked children, which report through their exit
 * status, because a gtest failure recorded in a child does not reach the parent. Tests that switch
 * accounts skip unless they run as root. The first tests cover what callers see, the middle ones
 * who may own and change the files and folders, and the last ones processes writing at the same
 * time.
 */
#include "platform/Registry.h"

#include <fcntl.h>
#include <poll.h>
#include <grp.h>
#include <pwd.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/WinError.h"
#include "platform/tests/OtherAccount.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/TempRoot.h"

namespace {

// Returns null after recording a failure. In a forked child that record is lost to the parent, so
// the bodies there also check the key or a later call and return a code.
HKEY Create(HKEY root, const char* path) {
  HKEY key = nullptr;
  EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyEx(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
  return key;
}

// Stores the bytes exactly as given, so a terminator is the caller's to add: std::string("x") +
// '\0' is stored as two bytes, plain "good" as four.
LONG SetBytes(HKEY key, const char* name, DWORD type, const std::string& bytes) {
  return RegSetValueEx(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
}

// The value's type and bytes, or the error code as the type when it can't be read.
std::pair<DWORD, std::string> Get(HKEY key, const char* name) {
  // The first query passes no buffer and learns the type and size; the second fills a string of
  // that size.
  DWORD type = 0, size = 0;
  LONG result = RegQueryValueEx(key, name, nullptr, &type, nullptr, &size);
  // The offset keeps errors apart from value types: ERROR_FILE_NOT_FOUND (2) becomes 0x10002,
  // which is no REG_ type.
  if (result != ERROR_SUCCESS) return {0x10000u + result, ""};
  std::string bytes(size, '\0');
  result = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()), &size);
  if (result != ERROR_SUCCESS) return {0x10000u + result, ""};
  return {type, bytes};
}

std::vector<std::string> SubKeys(HKEY key) {
  std::vector<std::string> names;
  char name[256];
  // Any error ends the list, not just its end, so a name that does not fit into 255 characters and
  // a terminator would cut it short.
  for (DWORD i = 0; RegEnumKey(key, i, name, sizeof name) == ERROR_SUCCESS; ++i) names.push_back(name);
  return names;
}

std::vector<std::string> ValueNames(HKEY key) {
  std::vector<std::string> names;
  char name[256];
  DWORD length = sizeof name;
  for (DWORD i = 0; RegEnumValue(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS; ++i) {
    names.push_back(name);
    // The call replaces length with the length of the name it returned. Without the reset, a short
    // name would leave too little room for a longer one after it, and the list would stop early.
    length = sizeof name;
  }
  return names;
}

// The account's home as the store finds it: its passwd entry's, below the test's root.
std::string Home(const TempRoot& root, uid_t uid) { return root / getpwuid(uid)->pw_dir; }

const char kUserFolder[] = "/.local/share/trovanel/registry";

// A home of nobody's below the test's root, which nobody can reach.
std::string NobodysHome(const TempRoot& root) {
  chmod(root.Path().c_str(), 0755);
  std::string home = Home(root, kNobody);
  std::filesystem::create_directories(home);
  // The home alone changes hands; folders created above it stay with the account that runs the
  // test.
  EXPECT_EQ(chown(home.c_str(), kNobody, kNobody), 0) << home;
  return home;
}

// Quotes, a backslash, a tab, a line break and the final zero must all come back unchanged.
const std::string kText = std::string("say \"hi\"\\path\tcol\nline") + '\0';
// The length is given because the list has zeros inside it: "one" and "two" with a zero after
// each, then the closing zero, make 3 + 1 + 3 + 1 + 1 = 9 bytes.
const std::string kMulti = std::string("one\0two\0\0", 9);
const std::string kBinary = "\x01\xAB\xFF\x00\x7F";

TEST(RegistryStore, ValuesWrittenByOneProcessAreReadByAnother) {
  TempRoot root;
  ASSERT_EQ(0, InChild([] {
    HKEY key = Create(HKEY_LOCAL_MACHINE, "Software\\Brevok\\Test");
    DWORD all = 0xFFFFFFFFu;
    bool ok = SetBytes(key, "Text", REG_SZ, kText) == ERROR_SUCCESS &&
              RegSetValueEx(key, "Number", 0, REG_DWORD, reinterpret_cast<BYTE*>(&all), 4) == ERROR_SUCCESS &&
              SetBytes(key, "Bytes", REG_BINARY, kBinary) == ERROR_SUCCESS &&
              SetBytes(key, "List", REG_MULTI_SZ, kMulti) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok ? 0 : 1;
  }));
  EXPECT_EQ(0, InChild([] {
    HKEY key = nullptr;
    // The path is spelled in other case than when it was written, and so is the value name "text"
    // below. Exit status 1 means that the key was not found, 2 that a value came back different.
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\brevok\\TEST", 0, KEY_READ, &key) != ERROR_SUCCESS) return 1;
    std::string all("\xFF\xFF\xFF\xFF", 4);
    bool ok = Get(key, "text") == std::make_pair(REG_SZ, kText) && Get(key, "Number") == std::make_pair(REG_DWORD, all) &&
              Get(key, "Bytes") == std::make_pair(REG_BINARY, kBinary) &&
              Get(key, "List") == std::make_pair(REG_MULTI_SZ, kMulti);
    RegCloseKey(key);
    return ok ? 0 : 2;
  }));
}

TEST(RegistryStore, MissingKeyOpenedForReadingCreatesNothing) {
  TempRoot root;
  HKEY key = nullptr;
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Missing", 0, KEY_READ, &key));
  // A read must not even create the hive file. The hive comes into being with the next Create, and
  // the same read is then tried on a store that exists.
  EXPECT_FALSE(std::filesystem::exists(root / "var/lib/trovanel/registry/machine.db"));
  HKEY other = Create(HKEY_LOCAL_MACHINE, "Software\\Other");
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Missing\\Deeper", 0, KEY_READ, &key));
  HKEY software = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ, &software));
  // Had the failed open of Missing\Deeper created its parent, Missing would be listed here beside
  // Other.
  EXPECT_EQ(std::vector<std::string>{"Other"}, SubKeys(software));
  DWORD size = 0;
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueEx(other, "absent", nullptr, nullptr, nullptr, &size));
  RegCloseKey(software);
  RegCloseKey(other);
}

TEST(RegistryStore, NamesCompareWithoutCaseKeysSortAndValuesKeepCreationOrder) {
  TempRoot root;
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Order");
  for (const char* name : {"beta", "Alpha", "gamma", "ALPHA2"}) RegCloseKey(Create(key, name));
  HKEY again = Create(key, "BETA");  // opens the existing key
  RegCloseKey(again);
  // Compared without case, alpha comes before alpha2. A plain byte order would put ALPHA2 first,
  // because 'L' sorts before 'l'. Opening BETA has not changed the stored spelling beta.
  EXPECT_EQ((std::vector<std::string>{"Alpha", "ALPHA2", "beta", "gamma"}), SubKeys(key));
  for (const char* name : {"zeta", "Eta", "alpha"}) SetBytes(key, name, REG_SZ, std::string("x") + '\0');
  SetBytes(key, "ZETA", REG_BINARY, "new");  // replaces in place, keeping its position and name
  EXPECT_EQ((std::vector<std::string>{"zeta", "Eta", "alpha"}), ValueNames(key));
  EXPECT_EQ(std::make_pair(REG_BINARY, std::string("new")), Get(key, "Zeta"));
  RegCloseKey(key);
}

TEST(RegistryStore, SizesAndEnumerationEndsFollowTheWin32Contract) {
  TempRoot root;
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Sizes");
  SetBytes(key, "Long", REG_BINARY, std::string(100, 'x'));
  RegCloseKey(Create(key, "AVeryLongSubKeyName"));
  BYTE buffer[10];
  DWORD size = sizeof buffer;
  // A buffer of 10 bytes is too small for the value's 100, so the call fails but still reports the
  // size needed.
  EXPECT_EQ(ERROR_MORE_DATA, RegQueryValueEx(key, "Long", nullptr, nullptr, buffer, &size));
  EXPECT_EQ(100u, size);
  // With neither buffer nor size the call just tells whether the value exists.
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueEx(key, "Long", nullptr, nullptr, nullptr, nullptr));
  char name[5];
  EXPECT_EQ(ERROR_MORE_DATA, RegEnumKey(key, 0, name, sizeof name));
  EXPECT_EQ(ERROR_NO_MORE_ITEMS, RegEnumKey(key, 1, name, sizeof name));
  DWORD nameLength = sizeof name;
  size = sizeof buffer;
  // "Long" and its terminator fit exactly into the five characters, so the error comes from the
  // data buffer of 10 bytes.
  EXPECT_EQ(ERROR_MORE_DATA, RegEnumValue(key, 0, name, &nameLength, nullptr, nullptr, buffer, &size));
  // Both lengths are in-out arguments, so the room for the name is set again before the next call.
  nameLength = sizeof name;
  EXPECT_EQ(ERROR_NO_MORE_ITEMS, RegEnumValue(key, 1, name, &nameLength, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(ERROR_INVALID_HANDLE, RegQueryValueEx(nullptr, "Long", nullptr, nullptr, nullptr, nullptr));
  RegCloseKey(key);
}

TEST(RegistryStore, DeletingKeysAndValues) {
  TempRoot root;
  HKEY parent = Create(HKEY_LOCAL_MACHINE, "Software\\Del");
  HKEY child = Create(parent, "Child");
  RegCloseKey(Create(child, "Grandchild"));
  SetBytes(child, "v", REG_SZ, std::string("1") + '\0');
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKey(parent, "Child"));  // it still has a sub-key
  // A key can be deleted through a path of several levels, and in other case.
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteKey(parent, "child\\grandchild"));
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteValue(child, "V"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteValue(child, "v"));
  SetBytes(child, "w", REG_SZ, std::string("2") + '\0');
  // Child holds the value w at this point; values do not stand in the way of deleting a key,
  // sub-keys do.
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteKey(parent, "Child"));
  EXPECT_EQ(ERROR_KEY_DELETED, SetBytes(child, "w", REG_SZ, "x"));
  EXPECT_EQ(ERROR_KEY_DELETED, RegQueryValueEx(child, "w", nullptr, nullptr, nullptr, nullptr));
  RegCloseKey(Create(parent, "Child"));  // a new key: the old handle must not reach it
  EXPECT_EQ(ERROR_KEY_DELETED, SetBytes(child, "w", REG_SZ, "x"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteKey(parent, "Nothing"));
  RegCloseKey(child);
  RegCloseKey(parent);
}

TEST(RegistryStore, HandlesKeepTheirAccess) {
  TempRoot root;
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, "Software\\Ro"));
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Ro", 0, KEY_READ, &key));
  // The rights asked for at opening decide, not the account: the same process created this key
  // with full access a moment ago.
  EXPECT_EQ(ERROR_ACCESS_DENIED, SetBytes(key, "v", REG_SZ, "x"));
  HKEY sub = nullptr;
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegCreateKey(key, "New", &sub));
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
  // A closed handle is no longer known, so closing it twice is an error.
  EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(key));
}

TEST(RegistryStore, PredefinedRootsMapOntoTheHives) {
  TempRoot root;
  HKEY classes = Create(HKEY_CLASSES_ROOT, ".pdf");
  // The empty name here and the null name in the read below both mean the key's default value.
  SetBytes(classes, "", REG_SZ, std::string("doc") + '\0');
  HKEY seen = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Classes\\.PDF", 0, KEY_READ, &seen));
  EXPECT_EQ(std::make_pair(REG_SZ, std::string("doc") + '\0'), Get(seen, nullptr));
  RegCloseKey(seen);
  RegCloseKey(classes);

  // The account's SID ends in its numeric user id, so root's is S-1-22-1-0. The same text names
  // the sub-key of HKEY_USERS and the hive file.
  std::string sid = "S-1-22-1-" + std::to_string(geteuid());
  HKEY user = Create(HKEY_CURRENT_USER, "Printers");
  SetBytes(user, "p", REG_BINARY, "1");
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_USERS, (sid + "\\printers").c_str(), 0, KEY_READ, &seen));
  EXPECT_EQ(std::make_pair(REG_BINARY, std::string("1")), Get(seen, "p"));
  EXPECT_EQ(std::vector<std::string>{sid}, SubKeys(HKEY_USERS));
  EXPECT_TRUE(std::filesystem::exists(Home(root, geteuid()) + kUserFolder + "/" + sid + ".db"));
  EXPECT_FALSE(std::filesystem::exists(root / ("var/lib/trovanel/registry/" + sid + ".db")));
  // The sub-key's name becomes part of a file name, so one with dots in it must be turned down and
  // not lead to machine.db.
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyEx(HKEY_USERS, "..\\machine", 0, KEY_READ, &seen));
  RegCloseKey(seen);
  RegCloseKey(user);

  HKEY remote = nullptr;
  EXPECT_EQ(ERROR_BAD_NETPATH, RegConnectRegistry("otherhost", HKEY_LOCAL_MACHINE, &remote));
  EXPECT_EQ(ERROR_SUCCESS, RegConnectRegistry(nullptr, HKEY_LOCAL_MACHINE, &remote));
  // A null machine name means this computer, and the predefined handle comes back as it is.
  EXPECT_EQ(HKEY_LOCAL_MACHINE, remote);
}

TEST(RegistryStore, OnlyRootWritesTheMachineHive) {
  TempRoot root;
  if (geteuid() != 0) GTEST_SKIP() << "needs root to switch to an unprivileged user";
  std::string home = NobodysHome(root);
  HKEY key = Create(HKEY_LOCAL_MACHINE, "Software\\Brevok");
  SetBytes(key, "Shared", REG_SZ, std::string("yes") + '\0');
  RegCloseKey(key);
  // Each check in the child returns its own number, so the exit status in a failure message names
  // the step that failed.
  EXPECT_EQ(0, InChild([] {
    if (!BecomeNobody()) return 1;
    HKEY k = nullptr;
    if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Brevok\\New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                       nullptr) != ERROR_ACCESS_DENIED)
      return 2;
    // This writes through the predefined handle itself, where no earlier open could have refused
    // the access.
    if (SetBytes(HKEY_LOCAL_MACHINE, "v", REG_SZ, "x") != ERROR_ACCESS_DENIED) return 3;
    // The key exists and may be read, but asking for full access fails at the open already; the
    // same key opens with KEY_READ two steps below.
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Brevok", 0, KEY_ALL_ACCESS, &k) != ERROR_ACCESS_DENIED) return 4;
    if (RegDeleteKey(HKEY_LOCAL_MACHINE, "Software\\Brevok") != ERROR_ACCESS_DENIED) return 5;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Brevok", 0, KEY_READ, &k) != ERROR_SUCCESS) return 6;
    if (Get(k, "Shared") != std::make_pair(REG_SZ, std::string("yes") + '\0')) return 7;
    RegCloseKey(k);
    // The user's own hive is the user's to write, in a folder of the user's own.
    k = Create(HKEY_CURRENT_USER, "Software\\Mine");
    if (!k || SetBytes(k, "v", REG_SZ, "x") != ERROR_SUCCESS) return 8;
    return 0;
  }));
  struct stat st{};
  ASSERT_EQ(0, stat((home + "/.local/share/trovanel/registry/S-1-22-1-65534.db").c_str(), &st));
  EXPECT_EQ(kNobody, st.st_uid);
  EXPECT_EQ(0600u, st.st_mode & 0777);
  ASSERT_EQ(0, stat((home + "/.local/share/trovanel/registry").c_str(), &st));
  EXPECT_EQ(kNobody, st.st_uid);
  // The mask 07777 takes in the set-id and sticky bits too, so a folder with one of them set would
  // fail.
  EXPECT_EQ(0700u, st.st_mode & 07777);
  ASSERT_EQ(0, stat((root / "var/lib/trovanel/registry/machine.db").c_str(), &st));
  // Other accounts can read the machine hive but not change it; the user's hive above is closed to
  // them altogether.
  EXPECT_EQ(0644u, st.st_mode & 0777);
  ASSERT_EQ(0, stat((root / "var/lib/trovanel/registry").c_str(), &st));
  EXPECT_EQ(0u, st.st_uid);
  EXPECT_EQ(0755u, st.st_mode & 07777);
}

// Runs one statement on a file with a plain SQLite connection; the first column of its last row.
std::string Sql(const std::string& file, const char* statement) {
  sqlite3* db = nullptr;
  std::string result = "open failed";
  if (sqlite3_open(file.c_str(), &db) == SQLITE_OK) {
    result.clear();
    // A lambda without captures converts to the plain function pointer that SQLite wants, so the
    // result travels through the void pointer. A later row overwrites an earlier one, and NULL
    // reads as empty text.
    auto keep = [](void* out, int, char** values, char**) {
      *static_cast<std::string*>(out) = values[0] ? values[0] : "";
      return 0;
    };
    // The error text takes the place of the value, so a failed statement shows up in the caller's
    // comparison.
    if (sqlite3_exec(db, statement, keep, &result, nullptr) != SQLITE_OK) result = sqlite3_errmsg(db);
  }
  // SQLite may hand out a connection even when opening fails, so it is closed on both paths;
  // closing null does nothing.
  sqlite3_close(db);
  return result;
}

void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A rollback journal whose replay writes every page of image into the database beside it: what an
// attacker would plant next to a hive.
std::string CraftJournal(const std::string& image) {
  // An SQLite file keeps its page size in these two bytes, high byte first: 0x10 0x00 is 4096.
  uint32_t pageSize = (static_cast<uint8_t>(image[16]) << 8) | static_cast<uint8_t>(image[17]);
  uint32_t pages = static_cast<uint32_t>(image.size() / pageSize);
  const uint32_t nonce = 0x2545F491;
  std::string journal("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);
  // Appends a number with its high byte first, as the journal format has it: 512 becomes 00 00 02
  // 00.
  auto put = [&journal](uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) journal += static_cast<char>((v >> shift) & 0xFF);
  };
  for (uint32_t field : {pages, nonce, pages, 512u, pageSize}) put(field);
  // The header fills one whole sector, declared as 512 bytes above, and the page records start
  // right after it.
  journal.resize(512, '\0');
  for (uint32_t page = 0; page < pages; ++page) {
    std::string data = image.substr(static_cast<size_t>(page) * pageSize, pageSize);
    uint32_t sum = nonce;
    // The checksum adds every 200th byte, counted down from the page's end, to the nonce. For
    // 4096-byte pages these are bytes 3896, 3696 and so on down to 96. SQLite ends the replay at a
    // record whose sum does not match.
    for (int i = static_cast<int>(pageSize) - 200; i > 0; i -= 200) sum += static_cast<uint8_t>(data[i]);
    // Pages are numbered from 1 in the journal, from 0 in this loop.
    put(page + 1);
    journal += data;
    put(sum);
  }
  return journal;
}

// Gives the value or the error as one string, so that a child can compare either in one step:
// "error 5" is ERROR_ACCESS_DENIED.
std::string ReadPath(HKEY root) {
  HKEY key = nullptr;
  LONG result = RegOpenKeyEx(root, "Software\\Log", 0, KEY_READ, &key);
  if (result != ERROR_SUCCESS) return "error " + std::to_string(result);
  auto value = Get(key, "Path");
  RegCloseKey(key);
  return value.second;
}

TEST(RegistryStore, NoOtherAccountCanPutAFileBesideAHive) {
  TempRoot root;
  if (geteuid() != 0) GTEST_SKIP() << "needs root to switch to an unprivileged user";
  chmod(root.Path().c_str(), 0755);
  for (HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    HKEY key = Create(hive, "Software\\Log");
    SetBytes(key, "Path", REG_SZ, "good");
    RegCloseKey(key);
  }
  std::string machine = root / "var/lib/trovanel/registry/machine.db";
  std::string user = Home(root, 0) + kUserFolder + "/S-1-22-1-0.db";
  EXPECT_EQ(0, InChild([&] {
    if (!BecomeNobody()) return 1;
    for (const std::string& hive : {machine, user}) {
      for (const char* suffix : {"-journal", "-mj1A2B3C4D", ".db"}) {
        int fd = open((hive + suffix).c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
        // EACCES alone counts as a pass. ENOENT would mean that the folder is missing and the
        // attempt proved nothing.
        if (fd >= 0 || errno != EACCES) return 2;
      }
    }
    // Readers still read the machine hive.
    return ReadPath(HKEY_LOCAL_MACHINE) == "good" ? 0 : 3;
  }));
  // A folder open to others is refused, never narrowed: the walk changes the mode only of folders it made.
  std::string folder = root / "var/lib/trovanel/registry";
  // This comes last because no account can read the hive from here on.
  chmod(folder.c_str(), 01777);
  EXPECT_EQ(0, InChild([] { return BecomeNobody() && ReadPath(HKEY_LOCAL_MACHINE) == "error 5" ? 0 : 1; }));
  // Root's read also runs in a child, so it opens the hive anew and not through a connection this
  // process may still hold.
  EXPECT_EQ(0, InChild([] { return ReadPath(HKEY_LOCAL_MACHINE) == "error 5" ? 0 : 1; }));
  struct stat st{};
  ASSERT_EQ(0, stat(folder.c_str(), &st));
  EXPECT_EQ(01777u, st.st_mode & 07777);
}

TEST(RegistryStore, AForeignOrOddSideFileIsRefusedBeforeTheHiveOpens) {
  TempRoot root;
  if (geteuid() != 0) GTEST_SKIP() << "needs root to switch to an unprivileged user";
  chmod(root.Path().c_str(), 0755);
  // Writing in a child leaves this process without a registry connection to the hive while its
  // file is checkpointed and copied below.
  ASSERT_EQ(0, InChild([] {
    HKEY key = Create(HKEY_LOCAL_MACHINE, "Software\\Log");
    return SetBytes(key, "Path", REG_SZ, "good") == ERROR_SUCCESS ? 0 : 1;
  }));
  std::string hive = root / "var/lib/trovanel/registry/machine.db";
  // The image an attacker would want: the same hive with another value, whole in one file.
  Sql(hive, "PRAGMA wal_checkpoint(TRUNCATE)");
  // The checkpoint has moved the log's content into machine.db, so this one file holds everything.
  std::filesystem::copy_file(hive, root / "wanted.db");
  // In DELETE mode the update ends up in the file itself and not in a log beside it, so the pages
  // read for the journal already have the new value.
  Sql(root / "wanted.db", "PRAGMA journal_mode=DELETE; UPDATE vals SET data=CAST('evil' AS BLOB)");
  std::string journal = CraftJournal(ReadFileBytes(root / "wanted.db"));
  // Beside an unguarded copy of the hive, SQLite replays it.
  std::filesystem::copy_file(hive, root / "copy.db");
  WriteFile(root / "copy.db-journal", journal);
  // This is the control: if SQLite did not replay the journal here, the refusals below would prove
  // nothing about it.
  ASSERT_EQ("evil", Sql(root / "copy.db", "SELECT data FROM vals"));

  struct Case {
    const char* suffix;
    std::function<void(const std::string&)> plant;
  };
  // The cases are a regular file with the wrong owner, a link, a FIFO and a folder. The link and
  // the FIFO first remove what SQLite may have left under that name, since neither can be made
  // over an existing file.
  const Case cases[] = {
      {"-journal", [&journal](const std::string& path) {
         WriteFile(path, journal);
         ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0);
       }},
      {"-wal", [](const std::string& path) {
         unlink(path.c_str());
         ASSERT_EQ(symlink("/etc/hostname", path.c_str()), 0);
       }},
      {"-shm", [](const std::string& path) {
         unlink(path.c_str());
         mkfifo(path.c_str(), 0644);
       }},
      {"-journal", [](const std::string& path) { mkdir(path.c_str(), 0755); }},
  };
  for (const Case& c : cases) {
    std::string side = hive + c.suffix;
    c.plant(side);
    SCOPED_TRACE(side);
    // Nobody goes first because it meets the planted file as it is and is refused. Root's open
    // afterwards gets past it, and would leave nothing for nobody to meet.
    EXPECT_EQ(0, InChild([] { return BecomeNobody() && ReadPath(HKEY_LOCAL_MACHINE) == "error 5" ? 0 : 1; }));
    EXPECT_EQ(0, InChild([] { return ReadPath(HKEY_LOCAL_MACHINE) == "good" ? 0 : 1; }));
    struct stat st{};
    // After root's open the name is either free or belongs to a regular file of root's.
    EXPECT_TRUE(lstat(side.c_str(), &st) != 0 || (S_ISREG(st.st_mode) && st.st_uid == 0));
  }
}

// Every entry below folder (itself included) as its path and owner.
std::vector<std::pair<std::string, uid_t>> Entries(const std::string& folder) {
  // lstat describes a link itself and not its target, so a planted link is listed with its own
  // owner. A folder that does not exist gives an empty list, and an error on the way ends the
  // walk.
  std::vector<std::pair<std::string, uid_t>> entries;
  struct stat st{};
  if (lstat(folder.c_str(), &st) == 0) entries.emplace_back(folder, st.st_uid);
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (lstat(it->path().c_str(), &st) == 0) entries.emplace_back(it->path().string(), st.st_uid);
  }
  return entries;
}

// What root wrote for the user (HKEY_USERS\<nobody>\Software\Mine) as a fresh process: the result code.
LONG RootWritesNobodysSetting() {
  return static_cast<LONG>(InChild([] {
    HKEY key = nullptr;
    LONG result = RegCreateKeyEx(HKEY_USERS, "S-1-22-1-65534\\Software\\Mine", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                 &key, nullptr);
    if (result == ERROR_SUCCESS) result = SetBytes(key, "Setting", REG_SZ, "user's");
    RegCloseKey(key);
    // An exit status has eight bits. The codes compared here, 0 and ERROR_ACCESS_DENIED (5), pass
    // through unchanged.
    return static_cast<int>(result & 0xFF);
  }));
}

TEST(RegistryStore, SwappingTheUsersFoldersNeverMakesRootWriteElsewhere) {
  TempRoot root;
  if (geteuid() != 0) GTEST_SKIP() << "needs root to switch to an unprivileged user";
  std::string home = NobodysHome(root);
  HKEY key = Create(HKEY_LOCAL_MACHINE, "Software\\Log");
  SetBytes(key, "Path", REG_SZ, "good");
  RegCloseKey(key);
  std::string machine = root / "var/lib/trovanel/registry";
  std::string outside = root / "outside";
  ASSERT_EQ(0, mkdir(outside.c_str(), 0755));
  // The user's decoys: a registry folder whose hive and side files lead to HKLM's, and a registry
  // folder that is a link to a folder of root's.
  const std::string hive = "S-1-22-1-65534.db";
  ASSERT_EQ(0, InChild([&] {
    if (!BecomeNobody()) return 1;
    // The folders created below get mode 0700 from this umask. With a wider mode they could be
    // refused for that alone, and the swaps would go untested.
    umask(077);
    std::filesystem::create_directories(home + kUserFolder);
    std::filesystem::create_directories(home + "/linkedHive/registry");
    std::filesystem::create_directories(home + "/linkedFolder");
    // The side files are linked as well, because SQLite finds them by adding these suffixes to the
    // hive's path.
    for (const char* suffix : {"", "-wal", "-shm"}) {
      if (symlink((machine + "/machine.db" + suffix).c_str(), (home + "/linkedHive/registry/" + hive + suffix).c_str())) {
        return 1;
      }
    }
    return symlink(outside.c_str(), (home + "/linkedFolder/registry").c_str());
  }));
  // The pipe is the stop signal: nothing is written to it, and closing the parent's write end is
  // what the swapper notices.
  int stop[2];
  ASSERT_EQ(0, pipe(stop));
  pid_t swapper = fork();
  if (swapper == 0) {
    // The child's own copy of the write end must go, or the pipe would stay open and the loop
    // below would not end.
    close(stop[1]);
    if (!BecomeNobody()) _exit(1);
    std::string real = home + "/.local/share/trovanel";
    // With a timeout of 0 poll returns at once: 0 while the pipe is open and empty, 1 when the
    // parent has closed it.
    for (pollfd wait{stop[0], POLLIN, 0}; poll(&wait, 1, 0) == 0;) {
      // Each decoy is listed twice because the first exchange puts it in place and the second
      // takes it out again. The loop stops between rounds, so the user's real folder is back in
      // place for the final write.
      for (const char* decoy : {"/linkedHive", "/linkedHive", "/linkedFolder", "/linkedFolder"}) {
        // The exchange is atomic, so there is no moment at which the path is missing; an open
        // finds either the real folder or a decoy.
        if (renameat2(AT_FDCWD, real.c_str(), AT_FDCWD, (home + decoy).c_str(), RENAME_EXCHANGE) != 0) _exit(2);
      }
    }
    _exit(0);
  }
  close(stop[0]);
  // Counts the successful writes. A refused write is also a correct outcome, so the number is
  // recorded below and not checked.
  int written = 0;
  // About a third of the opens meet a swapped folder between the check and SQLite's open.
  for (int i = 0; i < 100; ++i) written += RootWritesNobodysSetting() == ERROR_SUCCESS;
  // This has to come before waitpid, which would otherwise wait for a swapper that has no reason
  // to stop.
  close(stop[1]);
  int status = 0;
  waitpid(swapper, &status, 0);
  // Status 2 means that an exchange failed, so the writes did not run against constant swaps and
  // the checks below would say little.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  RecordProperty("writes", written);

  // Root wrote into no folder of root's: HKLM holds its own value only, beside it are its own files.
  EXPECT_EQ("0", Sql(machine + "/machine.db", "SELECT count(*) FROM keys WHERE folded='mine'"));
  EXPECT_EQ("good", ReadPath(HKEY_LOCAL_MACHINE));
  std::vector<std::pair<std::string, uid_t>> expected = {{machine, 0}};
  for (const char* name : {"/machine.db", "/machine.db-shm", "/machine.db-wal"}) expected.emplace_back(machine + name, 0);
  auto machineFiles = Entries(machine);
  // Directory order is not fixed, while the expected list is already sorted: the folder,
  // machine.db, then -shm and -wal.
  std::sort(machineFiles.begin(), machineFiles.end());
  EXPECT_EQ(expected, machineFiles);
  EXPECT_EQ((std::vector<std::pair<std::string, uid_t>>{{outside, 0}}), Entries(outside));
  // In the user's home, all is the user's.
  for (const auto& [path, owner] : Entries(home)) EXPECT_EQ(kNobody, owner) << path;
  // Without the swaps root writes the user's setting into the user's own hive.
  EXPECT_EQ(ERROR_SUCCESS, RootWritesNobodysSetting());
  // Looks into the file itself, so the write must have reached the hive in the user's home and not
  // merely have reported success.
  EXPECT_EQ("1", Sql(home + kUserFolder + "/" + hive, "SELECT count(*) FROM keys WHERE folded='mine'"));
}

TEST(RegistryStore, RootsHiveIsInItsPasswdHomeWhateverHomeSays) {
  TempRoot root;
  if (geteuid() != 0) GTEST_SKIP() << "needs root to switch to an unprivileged user";
  // sudo -E: root runs with a user's HOME, whose folders lead to one of root's.
  std::string victim = NobodysHome(root);
  std::string outside = root / "outside";
  ASSERT_EQ(0, mkdir(outside.c_str(), 0755));
  ASSERT_EQ(0, InChild([&] { return BecomeNobody() ? symlink(outside.c_str(), (victim + "/.local").c_str()) : 1; }));
  ScopedEnv env("HOME", victim.c_str());
  // The process is root and HOME alone is the user's. A store that went by HOME would follow the
  // link at .local and create its folders in outside.
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Mine");
  EXPECT_EQ(ERROR_SUCCESS, SetBytes(key, "v", REG_SZ, "x"));
  RegCloseKey(key);
  EXPECT_TRUE(std::filesystem::exists(Home(root, 0) + kUserFolder + "/S-1-22-1-0.db"));
  EXPECT_EQ((std::vector<std::pair<std::string, uid_t>>{{outside, 0}}), Entries(outside));
}

TEST(RegistryStore, NoLevelOfTheWalkIsALinkAndOnlyMadeFoldersGetTheirMode) {
  TempRoot root;
  if (geteuid() != 0) GTEST_SKIP() << "needs root to switch to an unprivileged user";
  std::string home = NobodysHome(root);
  // These are the folders from the home down to the one that holds the hive, outermost first.
  const char* levels[] = {"/.local", "/.local/share", "/.local/share/trovanel", kUserFolder};
  for (const char* level : levels) {
    SCOPED_TRACE(level);
    std::string target = home + "/target";
    ASSERT_EQ(0, InChild([&] {
      if (!BecomeNobody()) return 1;
      std::filesystem::remove_all(home + "/.local");
      std::filesystem::create_directories(target);
      // Puts real folders above the level under test, so the link is the last part: for
      // /.local/share, .local is a folder and share leads to target. Removing .local beforehand
      // deletes the previous turn's link and leaves target alone.
      std::filesystem::create_directories(std::filesystem::path(home + level).parent_path());
      return symlink(target.c_str(), (home + level).c_str());
    }));
    // Neither the user nor root for the user follows the user's own link.
    EXPECT_EQ(0, InChild([] {
      HKEY key = nullptr;
      return BecomeNobody() && RegCreateKey(HKEY_CURRENT_USER, "Software\\Mine", &key) == ERROR_ACCESS_DENIED ? 0 : 1;
    }));
    EXPECT_EQ(ERROR_ACCESS_DENIED, RootWritesNobodysSetting());
    // The target still has no entries, so neither attempt created anything through the link.
    EXPECT_EQ((std::vector<std::pair<std::string, uid_t>>{{target, kNobody}}), Entries(target));
  }
  // A folder the user left open to the group is refused as it is; folders the walk makes get their
  // mode whatever the umask.
  std::string folder = home + kUserFolder;
  ASSERT_EQ(0, InChild([&] {
    if (!BecomeNobody()) return 1;
    std::filesystem::remove_all(home + "/.local");
    std::filesystem::create_directories(folder);
    return chmod(folder.c_str(), 0770);
  }));
  EXPECT_EQ(ERROR_ACCESS_DENIED, RootWritesNobodysSetting());
  struct stat st{};
  ASSERT_EQ(0, stat(folder.c_str(), &st));
  // The refused folder keeps the mode that the user gave it.
  EXPECT_EQ(0770u, st.st_mode & 07777);
  std::filesystem::remove_all(home + "/.local");
  // With umask 0 the system takes no bits away from new folders, so the 0700 expected below has to
  // come from the walk. The forked child inherits this setting.
  mode_t mask = umask(0);
  EXPECT_EQ(ERROR_SUCCESS, RootWritesNobodysSetting());
  umask(mask);
  for (const char* level : levels) {
    ASSERT_EQ(0, stat((home + level).c_str(), &st)) << level;
    EXPECT_EQ(0700u, st.st_mode & 07777) << level;
    // Root created these folders, yet they must belong to the user, who could not use them
    // otherwise.
    EXPECT_EQ(kNobody, st.st_uid) << level;
  }
}

TEST(RegistryStore, ConcurrentWritersLoseNoValue) {
  TempRoot root;
  const int kWriters = 4, kValues = 200;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = fork();
    if (pid == 0) {
      int failures = 0;
      for (int i = 0; i < kValues; ++i) {
        HKEY key = nullptr;
        // The writers share five sub-keys and so keep creating or opening the same ones at once.
        // The value names carry the writer's number, so no writer replaces another's value.
        std::string path = "Software\\Shared\\Sub" + std::to_string(i % 5);
        if (RegCreateKey(HKEY_LOCAL_MACHINE, path.c_str(), &key) != ERROR_SUCCESS) {
          ++failures;
          continue;
        }
        DWORD value = static_cast<DWORD>(w * 1000 + i);
        std::string name = "w" + std::to_string(w) + "_" + std::to_string(i);
        failures += RegSetValueEx(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4) != ERROR_SUCCESS;
        RegCloseKey(key);
      }
      // _exit skips the destructors, so a finished child does not clean up the root that the
      // others still use.
      _exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  HKEY shared = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Shared", 0, KEY_READ, &shared));
  ASSERT_EQ(5u, SubKeys(shared).size());
  size_t total = 0;
  for (const std::string& name : SubKeys(shared)) {
    HKEY sub = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(shared, name.c_str(), 0, KEY_READ, &sub));
    total += ValueNames(sub).size();
    RegCloseKey(sub);
  }
  // 4 writers with 200 values make 800, or 160 in each of the five sub-keys; a lost update would
  // lower the sum.
  EXPECT_EQ(static_cast<size_t>(kWriters * kValues), total);
  RegCloseKey(shared);
}

// The first open switches the file to WAL and makes its tables; several processes may be the first at once.
TEST(RegistryStore, ProcessesOpeningAFreshHiveAtOnceAllWrite) {
  const int kRounds = 10, kProcesses = 6;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    // A new root for each round, because the race exists just once per hive file, at its first
    // open.
    TempRoot root;
    int gate[2];
    ASSERT_EQ(0, pipe(gate));
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
      pid_t pid = fork();
      if (pid == 0) {
        // A write end left open in any child would keep the read below from seeing the end of the
        // pipe, in this child and in the others.
        close(gate[1]);
        char byte;
        // The gate opens for all at once when the parent closes its end.
        if (read(gate[0], &byte, 1) != 0) _exit(2);
        HKEY key = nullptr;
        if (RegCreateKey(HKEY_LOCAL_MACHINE, "Software\\Fresh", &key) != ERROR_SUCCESS) _exit(1);
        _exit(SetBytes(key, ("p" + std::to_string(p)).c_str(), REG_SZ, "x") == ERROR_SUCCESS ? 0 : 1);
      }
      children.push_back(pid);
    }
    close(gate[0]);
    // The children are all forked by now, so this close releases them together.
    close(gate[1]);
    for (pid_t pid : children) {
      int status = 0;
      waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Fresh", 0, KEY_READ, &key));
    // The names p0 to p5 are distinct, so six values show that no process's write was lost while
    // the tables were being made.
    EXPECT_EQ(static_cast<size_t>(kProcesses), ValueNames(key).size());
    RegCloseKey(key);
  }
}

}  // namespace

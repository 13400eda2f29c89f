/*
 * Implements the Win32 registry calls on hive files: one for the machine, one for each user SID.
 * Locate turns a key and sub-key into a Place (file, starting row, remaining path, granted
 * access), Resolve finds the hive and row for it, and the RegistryHive does the reading or
 * writing. Opened keys are heap objects whose addresses are kept in a set under one lock, so a
 * handle is looked up there before it is dereferenced. Target takes hive and row straight from a
 * handle opened in this process and goes the longer way for others. Predefined keys are plain
 * numbers that never enter the set.
 */
#include "platform/Registry.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/Module.h"
#include "platform/RegistryHive.h"
#include "platform/WinError.h"

namespace {

const char kMachineFolder[] = "var/lib/trovanel/registry";
// The hive's file name is appended directly, so the last slash is needed.
const char kUserFolder[] = ".local/share/trovanel/registry/";
// Asking for one of these rights on a hive the caller may not write fails at the open, not at the
// first write.
const DWORD kWriteAccess = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | WRITE_DAC | WRITE_OWNER;

// An opened key: its hive file, the key's row in it, and the connection of the process that opened it
// (a forked child finds its own through the path).
struct KeyObject {
  HiveFile file;
  int64_t id;
  REGSAM access;
  RegistryHive* hive;
  pid_t pid;
};

// Also guards the objects' lifetime: RegCloseKey takes an object out of the set under this lock
// before deleting it, so an object found in the set may be read until the lock is released.
std::mutex g_handleLock;
std::unordered_set<const KeyObject*> g_handles;

// Where a key lives: a hive file and a path from a key of it.
struct Place {
  HiveFile file;
  // The hive's root for predefined keys, the opened key's own row for handles.
  int64_t from = RegistryHive::kRootId;
  // Empty when the starting key itself is meant.
  std::string rest;
  // Predefined keys keep this full access; for them MayWrite sets the limit.
  REGSAM access = KEY_ALL_ACCESS;
};

bool IsPredefined(HKEY key) {
  // Compared by value only: these numbers are not addresses and must not be dereferenced.
  uintptr_t value = reinterpret_cast<uintptr_t>(key);
  return value >= 0x80000000u && value <= 0x80000005u;
}

// A hive of root's in the machine's folder, which only root may write.
HiveFile MachineFolderHive(const std::string& name) { return {TrovanelRootPath(kMachineFolder).GetString(), name + ".db", 0, 0}; }

// A SID text (S-1-...): only digits and dashes, so that it can name a file.
bool IsSid(std::string_view text) {
  if (text.size() < 3 || text.size() > 184 || (text[0] != 'S' && text[0] != 's') || text[1] != '-') return false;
  return std::all_of(text.begin() + 2, text.end(), [](char ch) { return (ch >= '0' && ch <= '9') || ch == '-'; });
}

const std::string kLocalUserPrefix = "S-1-22-1-";

// Uid 1000 gives S-1-22-1-1000, which LocalUser turns back into 1000.
std::string LocalSid(uid_t uid) { return kLocalUserPrefix + std::to_string(uid); }

// The uid of a local user's SID (S-1-22-1-<uid>).
std::optional<uid_t> LocalUser(const std::string& sid) {
  const std::string& prefix = kLocalUserPrefix;
  if (sid.compare(0, prefix.size(), prefix) != 0 || sid.size() == prefix.size()) return std::nullopt;
  std::string digits = sid.substr(prefix.size());
  // A further dash means more parts than a uid, so the SID counts as not local. The limit of ten
  // digits keeps std::stoul from overflowing a 64-bit unsigned long and throwing. The text must
  // have passed IsSid or come from LocalSid, so that nothing but digits is left.
  if (digits.find('-') != std::string::npos || digits.size() > 10) return std::nullopt;
  unsigned long uid = std::stoul(digits);
  if (uid >= 0xFFFFFFFFul) return std::nullopt;  // (uid_t)-1 is no user
  return static_cast<uid_t>(uid);
}

// The account's home as its passwd entry gives it, never $HOME (a root tool run with another user's
// HOME must not walk that user's folders), below TROVANEL_ROOT; false when there is no entry or home.
bool HomeOf(uid_t uid, std::string& home, gid_t& group) {
  passwd entry{}, *found = nullptr;
  std::vector<char> buffer(16384);
  // A user without an entry gives 0 with found null, so both are tested. The entry's strings lie
  // in buffer, so the home has to be copied out before returning.
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir || !*found->pw_dir) {
    return false;
  }
  home = TrovanelRootPath(found->pw_dir).GetString();
  group = found->pw_gid;
  return true;
}

// A local user's hive lies in a folder of the user's own under the home, as a profile holds it; any other
// SID's belongs to root.
LONG UserHive(const std::string& sid, HiveFile& file) {
  std::string canonical = sid;
  // IsSid accepts a small s too; both spellings must lead to the same file. The text must not be
  // empty.
  canonical[0] = 'S';
  std::optional<uid_t> uid = LocalUser(canonical);
  if (!uid) {
    file = MachineFolderHive(canonical);
    return ERROR_SUCCESS;
  }
  std::string home;
  gid_t group = 0;
  if (!HomeOf(*uid, home, group)) return ERROR_FILE_NOT_FOUND;
  // The uid stored here as owner is what MayWrite later compares with the effective uid.
  file = {home, kUserFolder + canonical + ".db", *uid, group};
  return ERROR_SUCCESS;
}

std::string Join(std::string_view a, std::string_view b) {
  // An empty part adds no backslash, so a predefined key without a sub-key keeps an empty path,
  // which stands for the key itself.
  if (a.empty()) return std::string(b);
  if (b.empty()) return std::string(a);
  return std::string(a) + "\\" + std::string(b);
}

// The hive and path of (key, sub-key). HKEY_USERS takes the SID from the first level of the path.
LONG Locate(HKEY key, std::string_view subKey, Place& place) {
  if (!key) return ERROR_INVALID_HANDLE;
  if (!IsPredefined(key)) {
    // The fields are copied out under the lock, so another thread may close the handle afterwards.
    // The pid is not checked, since file and row hold in a forked child as well.
    std::lock_guard<std::mutex> guard(g_handleLock);
    auto* object = reinterpret_cast<const KeyObject*>(key);
    if (!g_handles.count(object)) return ERROR_INVALID_HANDLE;
    place.file = object->file;
    place.from = object->id;
    place.rest = subKey;
    place.access = object->access;
    return ERROR_SUCCESS;
  }
  std::string_view base;
  if (key == HKEY_USERS) {
    while (!subKey.empty() && subKey.front() == '\\') subKey.remove_prefix(1);
    size_t end = subKey.find('\\');
    std::string_view sid = subKey.substr(0, end);
    // Without a SID there is no hive to go to, so HKEY_USERS itself is refused; a first level that
    // is no SID is simply a key that does not exist.
    if (!IsSid(sid)) return sid.empty() ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
    LONG result = UserHive(std::string(sid), place.file);
    if (result != ERROR_SUCCESS) return result;
    // For S-1-5-18\Software\X the hive is that of S-1-5-18 and the path left is Software\X.
    subKey = end == std::string_view::npos ? std::string_view() : subKey.substr(end + 1);
  } else if (key == HKEY_CURRENT_USER) {
    // Goes by the effective uid, so a process that switches it sees the other user's hive from
    // then on. It is the same file that HKEY_USERS reaches through that user's SID.
    LONG result = UserHive(LocalSid(geteuid()), place.file);
    if (result != ERROR_SUCCESS) return result;
  } else if (key == HKEY_LOCAL_MACHINE || key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_CONFIG) {
    // Three predefined keys share this one hive and differ only in the base path: .txt under
    // HKEY_CLASSES_ROOT becomes Software\Classes\.txt.
    place.file = MachineFolderHive("machine");
    if (key == HKEY_CLASSES_ROOT) base = "Software\\Classes";
    if (key == HKEY_CURRENT_CONFIG) base = "System\\CurrentControlSet\\Hardware Profiles\\Current";
  } else {
    return ERROR_INVALID_HANDLE;
  }
  place.rest = Join(base, subKey);
  return ERROR_SUCCESS;
}

// The right to write is decided for a whole hive, not key by key; the machine's hives have owner
// 0, so only root passes.
bool MayWrite(const Place& place) { return geteuid() == 0 || geteuid() == place.file.owner; }

// The hive and key id that (key, sub-key) names; with create the hive file and missing levels are made.
LONG Resolve(const Place& place, bool create, RegistryHive*& hive, int64_t& id, bool& created) {
  LONG result = ERROR_SUCCESS;
  // Tested before Get, which is allowed to make the hive file when create is set.
  if (create && !MayWrite(place)) return ERROR_ACCESS_DENIED;
  hive = RegistryHive::Get(place.file, create, result);
  if (!hive) return result;
  return hive->OpenPath(place.from, place.rest, create, id, created);
}

// The hive and key of a handle for one operation, checking the handle's access.
LONG Target(HKEY key, REGSAM needed, bool create, RegistryHive*& hive, int64_t& id) {
  if (key && !IsPredefined(key)) {
    std::lock_guard<std::mutex> guard(g_handleLock);
    auto* object = reinterpret_cast<const KeyObject*>(key);
    // The stored hive pointer belongs to the process that opened the key. After a fork the child
    // fails this test and goes on to Locate and Resolve, which fetch its own hive for the same
    // file and row.
    if (g_handles.count(object) && object->pid == RegistryHive::ProcessId()) {
      // All the needed bits must have been granted: a handle opened with KEY_READ is refused when
      // RegSetValueEx asks for KEY_SET_VALUE.
      if ((object->access & needed) != needed) return ERROR_ACCESS_DENIED;
      hive = object->hive;
      id = object->id;
      return ERROR_SUCCESS;
    }
  }
  Place place;
  LONG result = Locate(key, "", place);
  if (result != ERROR_SUCCESS) return result;
  if (key == HKEY_USERS) return ERROR_FILE_NOT_FOUND;
  if ((place.access & needed) != needed) return ERROR_ACCESS_DENIED;
  bool created = false;
  return Resolve(place, create, hive, id, created);
}

HKEY NewHandle(const Place& place, RegistryHive* hive, int64_t id, REGSAM access) {
  // The caller owns the object until RegCloseKey deletes it.
  auto* object = new KeyObject{place.file, id, access, hive, RegistryHive::ProcessId()};
  std::lock_guard<std::mutex> guard(g_handleLock);
  g_handles.insert(object);
  return reinterpret_cast<HKEY>(object);
}

LONG OpenOrCreate(HKEY key, LPCSTR subKey, REGSAM access, bool create, PHKEY result, LPDWORD disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  std::string_view sub = subKey ? subKey : "";
  // A predefined key without a sub-key serves as its own handle. No file is touched, so this works
  // before the hive exists, and the access asked for is not looked at.
  if (IsPredefined(key) && sub.empty()) {
    if (disposition) *disposition = REG_OPENED_EXISTING_KEY;
    *result = key;
    return ERROR_SUCCESS;
  }
  Place place;
  LONG status = Locate(key, sub, place);
  if (status != ERROR_SUCCESS) return status;
  // The new handle's rights depend on who runs the process, not on the rights of the parent
  // handle; the parent's matter only for creating, below.
  if ((access & kWriteAccess) && !MayWrite(place)) return ERROR_ACCESS_DENIED;
  RegistryHive* hive = nullptr;
  int64_t id = 0;
  bool created = false;
  bool mayCreate = create && (place.access & KEY_CREATE_SUB_KEY);
  status = Resolve(place, mayCreate, hive, id, created);
  // A parent handle without KEY_CREATE_SUB_KEY can still open an existing key here. Only when the
  // key is missing does the lack of that right show, as access denied.
  if (status == ERROR_FILE_NOT_FOUND && create && !mayCreate) status = ERROR_ACCESS_DENIED;
  if (status != ERROR_SUCCESS) return status;
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = NewHandle(place, hive, id, access);
  return ERROR_SUCCESS;
}

// Every local account, and the caller even without an entry.
std::vector<uid_t> LocalUsers() {
  // setpwent and getpwent share one position for the whole process, so two threads listing at once
  // would take entries from each other.
  static std::mutex lock;
  std::vector<uid_t> uids{geteuid()};
  std::lock_guard<std::mutex> guard(lock);
  setpwent();
  while (passwd* entry = getpwent()) uids.push_back(entry->pw_uid);
  endpwent();
  return uids;
}

// The SIDs that have a hive file the caller can see, sorted: other SIDs' in the machine's folder, local
// users' in their homes.
std::vector<std::string> UserSids() {
  std::vector<std::string> sids;
  if (DIR* dir = opendir(TrovanelRootPath(kMachineFolder).GetString())) {
    while (dirent* entry = readdir(dir)) {
      std::string file = entry->d_name;
      if (file.size() <= 3 || file.compare(file.size() - 3, 3, ".db") != 0) continue;
      std::string sid = file.substr(0, file.size() - 3);
      // Local users' SIDs are left to the second loop, as their hives lie in their homes. The
      // machine's own hive, machine.db, is dropped because its name is no SID.
      if (IsSid(sid) && !LocalUser(sid)) sids.push_back(sid);
    }
    closedir(dir);
  }
  for (uid_t uid : LocalUsers()) {
    HiveFile file;
    struct stat st{};
    if (UserHive(LocalSid(uid), file) == ERROR_SUCCESS && stat(file.Path().c_str(), &st) == 0) sids.push_back(LocalSid(uid));
  }
  std::sort(sids.begin(), sids.end());
  // The caller is listed twice when it has an account, and accounts may share a uid. unique only
  // removes neighbours, so the sort must come first.
  sids.erase(std::unique(sids.begin(), sids.end()), sids.end());
  return sids;
}

LONG EnumUsers(DWORD index, LPSTR name, LPDWORD nameLength) {
  // The list is built anew for each index, so a hive that appears between two calls can shift the
  // positions.
  std::vector<std::string> sids = UserSids();
  if (index >= sids.size()) return ERROR_NO_MORE_ITEMS;
  const std::string& sid = sids[index];
  // The length counts the NUL on the way in but not on the way out: S-1-5-18 needs room for 9 and
  // reports 8. When the room is too small, nothing is written.
  if (sid.size() + 1 > *nameLength) return ERROR_MORE_DATA;
  std::memcpy(name, sid.c_str(), sid.size() + 1);
  *nameLength = static_cast<DWORD>(sid.size());
  return ERROR_SUCCESS;
}

// An enumeration of a predefined key whose hive or base key does not exist yet simply has no items.
LONG NoItemsWhenMissing(HKEY key, LONG result) {
  // A user without a hive file sees an empty HKEY_CURRENT_USER and the caller's loop ends
  // normally. For an opened handle the error is passed on as it is.
  return IsPredefined(key) && result == ERROR_FILE_NOT_FOUND ? ERROR_NO_MORE_ITEMS : result;
}

}  // namespace

LONG RegOpenKeyEx(HKEY key, LPCSTR subKey, DWORD, REGSAM access, PHKEY result) {
  return OpenOrCreate(key, subKey, access, false, result, nullptr);
}

// Asks for full access, so a caller who may not write the hive is refused even for reading;
// RegOpenKeyEx with KEY_READ is the way for such callers.
LONG RegOpenKey(HKEY key, LPCSTR subKey, PHKEY result) { return RegOpenKeyEx(key, subKey, 0, KEY_ALL_ACCESS, result); }

LONG RegCreateKey(HKEY key, LPCSTR subKey, PHKEY result) {
  return OpenOrCreate(key, subKey, KEY_ALL_ACCESS, true, result, nullptr);
}

// The unnamed parameters (class, options, security) have no effect: a key asked for as volatile is
// made like any other.
LONG RegCreateKeyEx(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM access, void*, PHKEY result,
                    LPDWORD disposition) {
  return OpenOrCreate(key, subKey, access, true, result, disposition);
}

LONG RegCloseKey(HKEY key) {
  if (IsPredefined(key)) return ERROR_SUCCESS;
  auto* object = reinterpret_cast<const KeyObject*>(key);
  {
    std::lock_guard<std::mutex> guard(g_handleLock);
    // Of two threads closing the same handle only one erases it, so the object is deleted once and
    // the other gets an error.
    if (!key || !g_handles.erase(object)) return ERROR_INVALID_HANDLE;
  }
  delete object;
  return ERROR_SUCCESS;
}

LONG RegQueryValueEx(HKEY key, LPCSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
  RegistryHive* hive = nullptr;
  int64_t id = 0;
  LONG result = Target(key, KEY_QUERY_VALUE, false, hive, id);
  if (result != ERROR_SUCCESS) return result;
  // A null name stands for the key's default value, kept under the empty name.
  return hive->QueryValue(id, valueName ? valueName : "", type, data, size);
}

LONG RegSetValueEx(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD size) {
  RegistryHive* hive = nullptr;
  int64_t id = 0;
  // With create set, a value written straight to HKEY_CURRENT_USER can make the user's hive file
  // first.
  LONG result = Target(key, KEY_SET_VALUE, true, hive, id);
  if (result != ERROR_SUCCESS) return result;
  return hive->SetValue(id, valueName ? valueName : "", type, data, size);
}

LONG RegDeleteValue(HKEY key, LPCSTR valueName) {
  RegistryHive* hive = nullptr;
  int64_t id = 0;
  LONG result = Target(key, KEY_SET_VALUE, false, hive, id);
  if (result != ERROR_SUCCESS) return result;
  return hive->DeleteValue(id, valueName ? valueName : "");
}

LONG RegDeleteKey(HKEY key, LPCSTR subKey) {
  std::string_view sub = subKey ? subKey : "";
  if (sub.empty()) return ERROR_INVALID_PARAMETER;
  Place place;
  LONG result = Locate(key, sub, place);
  if (result != ERROR_SUCCESS) return result;
  // HKEY_USERS with only a SID leaves no path: that is the root of a hive, which cannot be
  // deleted.
  if (place.rest.empty() || !MayWrite(place)) return ERROR_ACCESS_DENIED;
  RegistryHive* hive = RegistryHive::Get(place.file, false, result);
  if (!hive) return result;
  return hive->DeleteKey(place.from, place.rest);
}

LONG RegEnumKey(HKEY key, DWORD index, LPSTR name, DWORD nameCapacity) {
  // The length is written to this function's own copy of nameCapacity, so the caller does not get
  // it.
  return RegEnumKeyEx(key, index, name, &nameCapacity, nullptr, nullptr, nullptr, nullptr);
}

LONG RegEnumKeyEx(HKEY key, DWORD index, LPSTR name, LPDWORD nameLength, LPDWORD, LPSTR keyClass,
                  LPDWORD classLength, FILETIME* lastWriteTime) {
  if (!name || !nameLength) return ERROR_INVALID_PARAMETER;
  // Classes are not kept, so an empty one is reported; the write time below is likewise zero.
  if (keyClass && classLength && *classLength > 0) {
    keyClass[0] = '\0';
    *classLength = 0;
  }
  if (lastWriteTime) *lastWriteTime = FILETIME{};
  // HKEY_USERS has no hive of its own, so its SIDs are listed before Target, which would refuse
  // the key.
  if (key == HKEY_USERS) return EnumUsers(index, name, nameLength);
  RegistryHive* hive = nullptr;
  int64_t id = 0;
  LONG result = Target(key, KEY_ENUMERATE_SUB_KEYS, false, hive, id);
  if (result != ERROR_SUCCESS) return NoItemsWhenMissing(key, result);
  return hive->EnumKey(id, index, name, nameLength);
}

LONG RegEnumValue(HKEY key, DWORD index, LPSTR name, LPDWORD nameLength, LPDWORD, LPDWORD type, LPBYTE data,
                  LPDWORD size) {
  if (!name || !nameLength) return ERROR_INVALID_PARAMETER;
  if (key == HKEY_USERS) return ERROR_NO_MORE_ITEMS;
  RegistryHive* hive = nullptr;
  int64_t id = 0;
  LONG result = Target(key, KEY_QUERY_VALUE, false, hive, id);
  if (result != ERROR_SUCCESS) return NoItemsWhenMissing(key, result);
  return hive->EnumValue(id, index, name, nameLength, type, data, size);
}

LONG RegKeyIsWithin(HKEY key, LPCSTR subKey, HKEY tree, BOOL* within) {
  if (!within) return ERROR_INVALID_PARAMETER;
  *within = FALSE;
  Place place;
  LONG result = Locate(key, subKey ? subKey : "", place);
  RegistryHive* treeHive = nullptr;
  int64_t treeId = 0;
  // Needs no particular right: a handle opened with any access can serve as the tree.
  if (result == ERROR_SUCCESS) result = Target(tree, 0, false, treeHive, treeId);
  if (result != ERROR_SUCCESS) return result;
  RegistryHive* hive = RegistryHive::Get(place.file, false, result);
  // Keys in different hives cannot contain one another, so the answer stays FALSE with success, as
  // it does when the key's hive does not exist. Comparing pointers relies on Get returning one
  // object per file within a process.
  if (hive != treeHive) return hive || result == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : result;
  bool inside = false;
  result = hive->IsWithin(place.from, place.rest, treeId, inside);
  *within = inside;
  return result;
}

LONG RegConnectRegistry(LPCSTR machineName, HKEY key, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  // Only the local machine can be reached, named by null or an empty string. The result is the
  // same key, not a second handle, so closing it closes the one passed in.
  if (machineName && *machineName) return ERROR_BAD_NETPATH;
  *result = key;
  return ERROR_SUCCESS;
}

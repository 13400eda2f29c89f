/*
 * Keeps spooler settings in the machine registry. Callers pass a key path relative to the Print
 * key; each operation opens that key for its own duration through a scoped handle, so no handle or
 * other state lives between calls. Raw reads and writes go through GetValue and SetValue, and the
 * typed helpers only encode or decode the bytes around them. Copying and deleting whole trees
 * recurse over the names that SubKeys returns.
 */
#include "platform/SpoolerStore.h"

#include <vector>

#include "platform/WinError.h"

namespace {

// An empty key means the Print key itself; "Printers" gives
// "SYSTEM\CurrentControlSet\Control\Print\Printers".
CString FullPath(const CString& key) {
  CString path("SYSTEM\\CurrentControlSet\\Control\\Print");
  return key.IsEmpty() ? path : path + "\\" + key;
}

// One open registry key, closed at the end of its scope.
class Key {
 public:
  // With create set, RegCreateKeyEx opens the key or makes it when missing, with full access;
  // otherwise the key must exist and is opened for reading only. Result must be checked before
  // Handle is used.
  Key(const CString& key, bool create) {
    CString path = FullPath(key);
    m_rc = create ? RegCreateKeyEx(HKEY_LOCAL_MACHINE, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                   nullptr, &m_key, nullptr)
                  : RegOpenKeyEx(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &m_key);
  }
  ~Key() {
    if (m_rc == ERROR_SUCCESS) RegCloseKey(m_key);
  }
  // A copy would close the same handle a second time.
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  LONG Result() const { return m_rc; }
  HKEY Handle() const { return m_key; }

 private:
  HKEY m_key = nullptr;
  LONG m_rc;
};

}  // namespace

CStringArray SpoolerStore::SubKeys(const CString& key) {
  CStringArray names;
  Key k(key, false);
  if (k.Result() != ERROR_SUCCESS) return names;
  char name[1024];
  // Any result other than success ends the list, the normal one being that index i is past the
  // last sub-key.
  for (DWORD i = 0; RegEnumKey(k.Handle(), i, name, sizeof(name)) == ERROR_SUCCESS; ++i) names.Add(name);
  return names;
}

CString SpoolerStore::FindSubKey(const CString& key, const CString& name) {
  for (const CString& sub : SubKeys(key)) {
    if (sub.CompareNoCase(name) == 0) return sub;
  }
  return CString();
}

bool SpoolerStore::KeyExists(const CString& key) { return Key(key, false).Result() == ERROR_SUCCESS; }

bool SpoolerStore::GetValue(const CString& key, const CString& name, DWORD& type, std::string& data) {
  Key k(key, false);
  DWORD size = 0;
  // The first query passes no buffer, so it yields only the type and the size in bytes.
  if (k.Result() != ERROR_SUCCESS || RegQueryValueEx(k.Handle(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
    return false;
  }
  // An empty value still gets one byte, because a null buffer pointer would turn the second query
  // into another size query.
  std::vector<BYTE> bytes(size ? size : 1);
  if (RegQueryValueEx(k.Handle(), name, nullptr, &type, bytes.data(), &size) != ERROR_SUCCESS) return false;
  // The second query has set size to the bytes really read. Embedded and closing NULs stay in
  // data.
  data.assign(reinterpret_cast<const char*>(bytes.data()), size);
  return true;
}

DWORD SpoolerStore::CreateKey(const CString& key) { return static_cast<DWORD>(Key(key, true).Result()); }

DWORD SpoolerStore::SetValue(const CString& key, const CString& name, DWORD type, const std::string& data) {
  Key k(key, true);
  if (k.Result() != ERROR_SUCCESS) return static_cast<DWORD>(k.Result());
  return static_cast<DWORD>(RegSetValueEx(k.Handle(), name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                                          static_cast<DWORD>(data.size())));
}

DWORD SpoolerStore::DeleteValue(const CString& key, const CString& name) {
  Key k(key, true);
  if (k.Result() != ERROR_SUCCESS) return static_cast<DWORD>(k.Result());
  return static_cast<DWORD>(RegDeleteValue(k.Handle(), name));
}

DWORD SpoolerStore::CopyKey(const CString& from, const CString& to) {
  DWORD rc = CreateKey(to);
  Key source(from, false);
  if (source.Result() != ERROR_SUCCESS) return static_cast<DWORD>(source.Result());
  std::vector<char> name(16384);
  for (DWORD i = 0; rc == ERROR_SUCCESS; ++i) {
    // RegEnumValue replaces length with the length of the name it found, so the full capacity must
    // be set again for each value.
    DWORD length = static_cast<DWORD>(name.size()), type = REG_NONE;
    if (RegEnumValue(source.Handle(), i, name.data(), &length, nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS) break;
    std::string data;
    if (GetValue(from, name.data(), type, data)) rc = SetValue(to, name.data(), type, data);
  }
  // Sub-keys follow only while rc is still success; after a failure, what was already copied stays
  // in the target.
  for (const CString& sub : SubKeys(from)) {
    if (rc == ERROR_SUCCESS) rc = CopyKey(from + "\\" + sub, to + "\\" + sub);
  }
  return rc;
}

DWORD SpoolerStore::DeleteKey(const CString& key) {
  if (!KeyExists(key)) return ERROR_FILE_NOT_FOUND;
  // RegDeleteKey refuses a key that still has sub-keys, so the children go first. SubKeys has
  // collected the names beforehand, so deleting doesn't shift the enumeration. An error stops the
  // work with earlier children already gone.
  for (const CString& sub : SubKeys(key)) {
    DWORD rc = DeleteKey(key + "\\" + sub);
    if (rc != ERROR_SUCCESS) return rc;
  }
  return static_cast<DWORD>(RegDeleteKey(HKEY_LOCAL_MACHINE, FullPath(key)));
}

CString SpoolerStore::GetString(const CString& key, const CString& name) {
  DWORD type = REG_NONE;
  std::string data;
  if (!GetValue(key, name, type, data) || (type != REG_SZ && type != REG_EXPAND_SZ)) return CString();
  // Reading up to the first NUL drops the stored terminator; REG_EXPAND_SZ text comes back with
  // its variables unexpanded.
  return CString(data.c_str());
}

DWORD SpoolerStore::GetDword(const CString& key, const CString& name, DWORD fallback) {
  DWORD type = REG_NONE;
  std::string data;
  if (!GetValue(key, name, type, data) || type != REG_DWORD || data.size() != 4) return fallback;
  DWORD value = 0;
  // Starts at the highest byte: 01 02 00 00 gives 0x0201, which is 513. The BYTE cast keeps bytes
  // from 0x80 up from being sign-extended.
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<BYTE>(data[i]);
  return value;
}

DWORD SpoolerStore::SetString(const CString& key, const CString& name, const CString& value) {
  // The extra byte is the NUL that GetString keeps behind the text.
  return SetValue(key, name, REG_SZ, std::string(value.GetString(), value.GetLength() + 1));
}

DWORD SpoolerStore::SetDword(const CString& key, const CString& name, DWORD value) {
  std::string data(4, '\0');
  for (int i = 0; i < 4; ++i) data[i] = static_cast<char>(value >> (8 * i));
  return SetValue(key, name, REG_DWORD, data);
}

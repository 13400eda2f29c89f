/*
 * Generates the typed registry accessors of every client setting from one table. The macro at the
 * end stamps out a family of functions per row, and these are thin wrappers over the Query, Get,
 * Set and Delete helpers, which take the hive and the value name. Reads go through a ReadValue
 * overload picked by the setting's type. A new setting therefore needs only a table row, unless
 * its type has no overload yet.
 */
#include "client/agent/ClientSettings.h"

#include "commonlibcpp/base/Registry.h"

namespace {

// The longest text a reader takes: 3999 bytes with the NUL.
const int kMaxTextLength = 3998;

BOOL ReadValue(CRegistry& key, const char* name, BOOL& value) { return key.QueryValue(name, value); }
BOOL ReadValue(CRegistry& key, const char* name, WORD& value) { return key.QueryValue(name, value); }
BOOL ReadValue(CRegistry& key, const char* name, CString& value) {
  CString text;
  // An overlong text is refused whole, not shortened, so the reader sees it as a missing value.
  if (!key.QueryValue(name, text) || text.GetLength() > kMaxTextLength) return FALSE;
  value = text;
  return TRUE;
}

template <class T>
BOOL Query(HKEY root, const char* name, T& value) {
  CRegistry key(root, TROVANEL_CLIENT_SUBKEY, nullptr, KEY_READ);
  // Reading into a copy leaves the caller's value untouched on failure; Get and the RegQuery
  // functions rely on this to keep the default they put there.
  T read = value;
  if (!key.Open(FALSE) || !ReadValue(key, name, read)) return FALSE;
  value = read;
  return TRUE;
}

template <class T>
T Get(HKEY root, const char* name, const T& defaultValue) {
  T value = defaultValue;
  Query(root, name, value);
  return value;
}

template <class T>
BOOL Set(HKEY root, const char* name, const T& value) {
  CRegistry key(root, TROVANEL_CLIENT_SUBKEY, nullptr, KEY_ALL_ACCESS);
  // TRUE lets a write create the key, while Query and Delete pass FALSE and simply fail when it is
  // missing.
  return key.Open(TRUE) && key.SetValue(name, value);
}

BOOL Delete(HKEY root, const char* name) {
  CRegistry key(root, TROVANEL_CLIENT_SUBKEY, nullptr, KEY_ALL_ACCESS);
  return key.Open(FALSE) && key.DeleteValue(name);
}

}  // namespace

// RegGet tries the user's value, then the machine's, then the default: with Wait unset for the
// user and 500 for the machine it gives 500, with neither 2000. JSonKey returns the table key, not
// the value name: "TrovanelClientAutoClose", where the registry has "AutoClose".
#define TROVANEL_CLIENT_DEFINE(K, name, T, def)                                                       \
  T RegGetHKCU##K() { return Get<T>(HKEY_CURRENT_USER, name, T(def)); }                               \
  T RegGetHKLM##K() { return Get<T>(HKEY_LOCAL_MACHINE, name, T(def)); }                              \
  BOOL RegQueryHKCU##K(T& value) { return (value = T(def)), Query(HKEY_CURRENT_USER, name, value); }  \
  BOOL RegQueryHKLM##K(T& value) { return (value = T(def)), Query(HKEY_LOCAL_MACHINE, name, value); } \
  T RegGet##K() {                                                                                     \
    T value = T(def);                                                                                 \
    return Query(HKEY_CURRENT_USER, name, value) ? value : RegGetHKLM##K();                           \
  }                                                                                                   \
  BOOL RegSetHKCU##K(const T& value) { return Set(HKEY_CURRENT_USER, name, value); }                  \
  BOOL RegSetHKLM##K(const T& value) { return Set(HKEY_LOCAL_MACHINE, name, value); }                 \
  BOOL RegDeleteHKCU##K() { return Delete(HKEY_CURRENT_USER, name); }                                 \
  BOOL RegDeleteHKLM##K() { return Delete(HKEY_LOCAL_MACHINE, name); }                                \
  CString RegValuePath##K() { return CString(TROVANEL_CLIENT_SUBKEY "\\" name); }                     \
  const char* JSonKey##K() { return #K; }
TROVANEL_CLIENT_SETTINGS(TROVANEL_CLIENT_DEFINE)
#undef TROVANEL_CLIENT_DEFINE

/*
 * Wraps one registry key, local or on another machine, and offers typed reads and writes,
 * enumeration, and copying, renaming and deleting of whole sub-trees. Constructors only note where
 * the key is; Open obtains m_key, on which the other methods work, and Close or the destructor
 * gives it back. Registry results go into m_lastError, from which the error texts and log lines
 * are made. Sub-tree work recurses through temporary child objects opened below m_key. The free
 * functions near the end open such an object for a root and a path, do one job with it and let its
 * destructor close it.
 */
#include "commonlibcpp/base/Registry.h"

#include <cstdarg>
#include <cstring>
#include <new>
#include <vector>

#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/log/LogFactory.h"
#include "platform/WinError.h"

namespace {

// The constructors and ReloadLogger must use the same category, or a reload would renew a
// different logger.
const char kCategory[] = "net.brevok.common.registry";
const char kUninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// Keeps null out of the %s arguments and text conversions. The registry calls still get the
// caller's pointer, since a null value name there means the key's default value.
const char* Safe(const char* text) { return text ? text : ""; }

// "%02X %02X" of the first two data bytes, "--" for a byte the data doesn't have.
CString FirstBytes(const void* data, DWORD size) {
  // Null data gives "-- --" and the single byte 0x0A gives "0A --", so the log line can be built
  // for any input.
  const BYTE* bytes = static_cast<const BYTE*>(data);
  CString text;
  for (DWORD i = 0; i < 2; ++i) {
    if (i) text += ' ';
    if (bytes && i < size) {
      text.AppendFormat("%02X", bytes[i]);
    } else {
      text += "--";
    }
  }
  return text;
}

CString UninstallPath(const char* entryName) { return FormatString("%s\\%s", kUninstallKey, Safe(entryName)); }

HKEY UninstallRoot(BOOL machine) { return machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

}  // namespace

CLogger* CRegistry::s_log = nullptr;

#define REG_DEBUG(...) LOG_IF_ENABLED(s_log, PRIORITY_DEBUG, __VA_ARGS__)
#define REG_TRACE(...) LOG_IF_ENABLED(s_log, PRIORITY_TRACE, __VA_ARGS__)
// Reads m_lastError, so it works only inside members and must come after the call whose result it
// describes.
#define ERROR_TEXT() GetErrorText(static_cast<DWORD>(m_lastError))

// ---- the remote connection

CRegistry::CRegistryConnect::CRegistryConnect(HKEY rootKey, const char* machineName)
    : m_rootKey(rootKey), m_machineName(machineName) {}

CRegistry::CRegistryConnect::~CRegistryConnect() {
  // Null when the connection failed or was never made, so only a handle that was obtained is
  // closed.
  if (m_remoteKey) RegCloseKey(m_remoteKey);
}

LONG CRegistry::CRegistryConnect::Connect() {
  m_lastError = RegConnectRegistry(m_machineName, m_rootKey, &m_remoteKey);
  if (m_lastError != ERROR_SUCCESS) m_remoteKey = nullptr;
  return m_lastError;
}

CString CRegistry::CRegistryConnect::GetLastErrorText() const { return GetErrorText(static_cast<DWORD>(m_lastError)); }

// ---- construction and state

CRegistry::CRegistry(HKEY rootKey, const char* subKey, const char* machineName, REGSAM access) : m_rootKey(rootKey) {
  if (!s_log) s_log = CLogFactory::Instance().GetLogger(kCategory);
  REG_DEBUG("CRegistry::CRegistry (HKEY, TCHAR * %s)", Safe(subKey));
  // Nothing is opened yet; the caller has to call Open.
  Init(rootKey, subKey, machineName, access);
}

// Copies the location and access but not the handle: the copy starts closed and enumerates from
// the beginning.
CRegistry::CRegistry(const CRegistry& other) : m_rootKey(other.m_rootKey) {
  if (!s_log) s_log = CLogFactory::Instance().GetLogger(kCategory);
  REG_DEBUG("CRegistry::CRegistry (CRegistry&)");
  Init(other.m_rootKey, other.m_subKey, other.m_machineName, other.m_access);
}

CRegistry::~CRegistry() {
  REG_DEBUG("CRegistry::~CRegistry");
  Close();
}

void CRegistry::Init(HKEY rootKey, const char* subKey, const char* machineName, REGSAM access) {
  // The key goes before the connection, because a remote key was opened through it.
  if (m_key) Close();
  m_connection.reset();
  m_rootKey = rootKey;
  m_subKey = Safe(subKey);
  m_machineName = Safe(machineName);
  m_access = access;
  // Restarts EnumNextBinaryValue, whose position would otherwise carry over to the new key.
  m_enumIndex = 0;
}

CString CRegistry::GetLastErrorText() const { return ERROR_TEXT(); }

// Replaces the pointer all CRegistry objects share, so existing objects log through the new logger
// as well.
CLogger* CRegistry::ReloadLogger() {
  CLogFactory::Instance().RemoveLogger(kCategory);
  s_log = CLogFactory::Instance().GetLogger(kCategory);
  return s_log;
}

// ---- opening and closing

BOOL CRegistry::Open(BOOL create) {
  REG_DEBUG("CRegistry::Open (subkey=%s)", m_subKey.GetString());
  // Opening again first gives back the old handle, which the call below would otherwise overwrite.
  if (m_key) Close();
  if (!m_machineName.IsEmpty() && !m_connection) {
    m_connection.reset(new (std::nothrow) CRegistryConnect(m_rootKey, m_machineName));
    if (!m_connection) {
      REG_DEBUG("CRegistry::Open Allocate RegistryConnect == NULL");
      return FALSE;
    }
    REG_DEBUG("CRegistry::Open RegConnect...");
    if (m_connection->Connect() != ERROR_SUCCESS) return FALSE;
    // From here on the root is the remote machine's, so the open and create calls below serve
    // local and remote keys alike.
    m_rootKey = m_connection->GetRemoteKey();
  }
  m_lastError = RegOpenKeyEx(m_rootKey, m_subKey, 0, m_access, &m_key);
  if (m_lastError == ERROR_SUCCESS) {
    REG_DEBUG("CRegistry::Open Ok!!!");
    return TRUE;
  }
  // Null marks the object as closed for Close and Init.
  m_key = nullptr;
  REG_DEBUG("CRegistry::Open error (%s)", ERROR_TEXT());
  if (!create) {
    REG_DEBUG("CRegistry::Open RegOpenKeyEx (%s)(%s)", ERROR_TEXT(), m_subKey.GetString());
    return FALSE;
  }
  // Tried after any open error, not only for a missing key. From here m_lastError holds the result
  // of the create, no longer that of the open.
  m_lastError = RegCreateKey(m_rootKey, m_subKey, &m_key);
  if (m_lastError != ERROR_SUCCESS) {
    m_key = nullptr;
    REG_DEBUG("CRegistry::Open RegCreateKey (%s)", ERROR_TEXT());
    return FALSE;
  }
  REG_DEBUG("CRegistry::Open Ok (Key created)!!!");
  return TRUE;
}

BOOL CRegistry::Close() {
  REG_DEBUG("CRegistry::Close %s", m_subKey.GetString());
  // A key that is not open counts as success, so an explicit Close followed by the destructor is
  // fine.
  if (!m_key) {
    REG_DEBUG("CRegistry::Close %s (not opened)", m_subKey.GetString());
    return TRUE;
  }
  m_lastError = RegCloseKey(m_key);
  if (m_lastError != ERROR_SUCCESS) {
    REG_DEBUG("CRegistry::Close RegCloseKey %s (%s)", m_subKey.GetString(), ERROR_TEXT());
    // The handle is kept after a failed close, so the object still counts as open.
    return FALSE;
  }
  m_key = nullptr;
  REG_DEBUG("CRegistry::Close %s Ok !!!", m_subKey.GetString());
  return TRUE;
}

// A missing sub-key is created. The object is returned even when the open failed, so the caller
// must look at its last error before using it.
std::unique_ptr<CRegistry> CRegistry::OpenSubKey(const char* name) {
  auto child = std::make_unique<CRegistry>(m_key, name, nullptr, KEY_ALL_ACCESS);
  child->Open(TRUE);
  return child;
}

// ---- results

BOOL CRegistry::Logged(BOOL ok, const char* failureLine) {
  // The line is a format text with exactly one %s, which receives the text of m_lastError; the
  // caller must have stored the result before.
  if (!ok) REG_DEBUG(failureLine, ERROR_TEXT());
  return ok;
}

// For calls that hand over the raw registry result: stores it, then logs and converts it.
BOOL CRegistry::Checked(LONG result, const char* failureLine) {
  m_lastError = result;
  return Logged(m_lastError == ERROR_SUCCESS, failureLine);
}

// ---- readers

BOOL CRegistry::ReadBytes(const char* name, const char* kind, void* data, DWORD size) {
  REG_DEBUG("CRegistry::QueryValue (%s)(%s)", kind, Safe(name));
  // The size goes in as the room available and comes back in a local copy, so the caller never
  // learns it. The type is not asked for: a shorter value succeeds and leaves the remaining bytes
  // of data as they were, while a longer one fails.
  m_lastError = RegQueryValueEx(m_key, name, nullptr, nullptr, static_cast<BYTE*>(data), &size);
  if (m_lastError != ERROR_SUCCESS) {
    REG_DEBUG("CRegistry::QueryValue ('%s', %s) RegQueryValueEx (%s)", Safe(name), kind, ERROR_TEXT());
    return FALSE;
  }
  return TRUE;
}

BOOL CRegistry::QueryDword(const char* name, DWORD& value) { return ReadBytes(name, "DWORD", &value, sizeof value); }

BOOL CRegistry::QueryValue(const char* name, DWORD& value) { return QueryDword(name, value); }

BOOL CRegistry::QueryValue(const char* name, int& value) { return ReadBytes(name, "int", &value, 4); }

BOOL CRegistry::QueryValue(const char* name, long& value) {
  // The registry value has four bytes but long may have eight, so it is read into 32 bits and
  // widened with its sign: 0xFFFFFFFF becomes -1.
  int32_t stored = static_cast<int32_t>(value);
  if (!ReadBytes(name, "long", &stored, 4)) return FALSE;
  value = stored;
  return TRUE;
}

BOOL CRegistry::QueryValue(const char* name, BYTE& value) {
  REG_DEBUG("CRegistry::QueryValue (BYTE)(%s)", Safe(name));
  // Bytes are stored as DWORD by SetValue, so a DWORD is read and its low 8 bits kept: 0x141 gives
  // 0x41. The caller's variable changes only on success.
  DWORD stored = value;
  if (!QueryDword(name, stored)) return FALSE;
  value = static_cast<BYTE>(stored);
  return TRUE;
}

BOOL CRegistry::QueryValue(const char* name, WORD& value) {
  REG_DEBUG("CRegistry::QueryValue (WORD)(%s)", Safe(name));
  DWORD stored = value;
  if (!QueryDword(name, stored)) return FALSE;
  value = static_cast<WORD>(stored);
  return TRUE;
}

BOOL CRegistry::QueryValue(const char* name, DWORD64& value) { return ReadBytes(name, "DWORD64", &value, 8); }

// Takes the eight raw bytes that SetValue for double writes as REG_BINARY.
BOOL CRegistry::QueryValue(const char* name, double& value) { return ReadBytes(name, "double", &value, 8); }

// Asks for the size first and reads the whole value, however long (it may change in between: ask again).
BOOL CRegistry::QueryValue(const char* name, CString& value) {
  REG_DEBUG("CRegistry::QueryValue (CString)(%s)", Safe(name));
  std::vector<BYTE> data;
  DWORD size = 0;
  // The first round passes no buffer and only learns the size. For a 12-byte value, 0 < 12 repeats
  // the loop with 12 bytes, and the second round fills them. If the value grows in between,
  // ERROR_MORE_DATA causes another round with the new size.
  do {
    data.resize(size);
    size = static_cast<DWORD>(data.size());
    m_lastError = RegQueryValueEx(m_key, name, nullptr, nullptr, data.empty() ? nullptr : data.data(), &size);
  } while ((m_lastError == ERROR_SUCCESS && data.size() < size) || m_lastError == ERROR_MORE_DATA);
  if (m_lastError != ERROR_SUCCESS) {
    REG_DEBUG("CRegistry::QueryValue ('%s', CString) RegQueryValueEx (%s)", Safe(name), ERROR_TEXT());
    return FALSE;
  }
  REG_DEBUG("CRegistry::QueryValue (CString) - ValVar:%u", size);
  const char* text = reinterpret_cast<const char*>(data.data());
  // The text ends at the first null byte, or at the size when the data has none, so a list of
  // strings yields only its first. An empty value gives an empty text without touching the null
  // pointer.
  value = CString(text, static_cast<int>(size ? strnlen(text, size) : 0));
  return TRUE;
}

BOOL CRegistry::QueryValue(const char* name, char* buffer, DWORD size) {
  REG_DEBUG("CRegistry::QueryValue (TCHAR *)(%s)", Safe(name));
  if (!buffer || size == 0) {
    m_lastError = ERROR_INVALID_PARAMETER;
  } else {
    // The whole buffer is offered: a text whose terminator fills the last byte fits. Bytes that fill it
    // without a terminator leave no room for one.
    DWORD read = size;
    m_lastError = RegQueryValueEx(m_key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &read);
    if (m_lastError == ERROR_SUCCESS && read == size && buffer[size - 1] != '\0') m_lastError = ERROR_MORE_DATA;
    // With 8 bytes of room and 5 read, the terminator goes to index 5. With all 8 read, the last
    // one is already known to be null.
    if (m_lastError == ERROR_SUCCESS) buffer[read < size ? read : size - 1] = '\0';
  }
  if (m_lastError != ERROR_SUCCESS) {
    REG_DEBUG("CRegistry::QueryValue ('%s', TCHAR *) RegQueryValueEx (%s)", Safe(name), ERROR_TEXT());
    return FALSE;
  }
  return TRUE;
}

// The size is in and out: the room on entry, the length of the data on return. The type is read
// but not passed on; the next overload does that.
BOOL CRegistry::QueryValue(const char* name, void* data, DWORD* size) {
  REG_DEBUG("CRegistry::QueryValue (void *)(%s)", Safe(name));
  DWORD type = 0;
  m_lastError = RegQueryValueEx(m_key, name, nullptr, &type, static_cast<BYTE*>(data), size);
  if (m_lastError != ERROR_SUCCESS) {
    REG_DEBUG("CRegistry::QueryValue ('%s', void *) RegQueryValueEx (%s)", Safe(name), ERROR_TEXT());
    return FALSE;
  }
  return TRUE;
}

BOOL CRegistry::QueryValue(const char* name, DWORD* type, void* data, DWORD* size) {
  REG_DEBUG("CRegistry::QueryValue (%s)", Safe(name));
  m_lastError = RegQueryValueEx(m_key, name, nullptr, type, static_cast<BYTE*>(data), size);
  if (m_lastError != ERROR_SUCCESS) {
    REG_DEBUG("CRegistry::QueryValue RegQueryValueEx ('%s') (%s)", Safe(name), ERROR_TEXT());
    return FALSE;
  }
  return TRUE;
}

// ---- writers

BOOL CRegistry::WriteTyped(const char* name, DWORD type, const void* data, DWORD size) {
  // Every SetValue overload ends here. It logs no failure itself; the callers do, with a line
  // naming their own type.
  m_lastError = RegSetValueEx(m_key, name, 0, type, static_cast<const BYTE*>(data), size);
  return m_lastError == ERROR_SUCCESS;
}

BOOL CRegistry::SetValue(const char* name, DWORD value) {
  REG_DEBUG("CRegistry::SetValue (DWORD)(%s %lu)", Safe(name), static_cast<unsigned long>(value));
  return Logged(WriteTyped(name, REG_DWORD, &value, 4), "CRegistry::SetValue (DWORD) RegSetValueEx (%s)");
}

BOOL CRegistry::SetValue(const char* name, int value) {
  REG_DEBUG("CRegistry::SetValue (int)(%s %d)", Safe(name), value);
  // Stored with the same four bytes as a DWORD: -1 becomes 0xFFFFFFFF and reads back as -1 through
  // the int overload.
  return Logged(WriteTyped(name, REG_DWORD, &value, 4), "CRegistry::SetValue (int) RegSetValueEx (%s)");
}

BOOL CRegistry::SetValue(const char* name, long value) {
  REG_DEBUG("CRegistry::SetValue (long)(%s %ld)", Safe(name), value);
  // REG_DWORD holds four bytes, so only the low 32 bits are stored: 4294967297 is written as 1.
  int32_t stored = static_cast<int32_t>(value);
  return Logged(WriteTyped(name, REG_DWORD, &stored, 4), "CRegistry::SetValue (long) RegSetValueEx (%s)");
}

BOOL CRegistry::SetValue(const char* name, BYTE value) {
  REG_DEBUG("CRegistry::SetValue (BYTE)(%s)", Safe(name));
  return SetValue(name, static_cast<DWORD>(value));
}

BOOL CRegistry::SetValue(const char* name, WORD value) {
  REG_DEBUG("CRegistry::SetValue (WORD)(%s)", Safe(name));
  return SetValue(name, static_cast<DWORD>(value));
}

BOOL CRegistry::SetValue(const char* name, DWORD64 value) {
  REG_DEBUG("CRegistry::SetValue (DWORD64)(%s %llu)", Safe(name), static_cast<unsigned long long>(value));
  return Logged(WriteTyped(name, REG_QWORD, &value, 8), "CRegistry::SetValue (DWORD64) RegSetValueEx (%s)");
}

BOOL CRegistry::SetValue(const char* name, double value) {
  REG_DEBUG("CRegistry::SetValue (double)(%s %lf)", Safe(name), value);
  // The registry has no floating-point type, so the eight raw bytes go in as REG_BINARY;
  // EnumNextBinaryValue therefore finds such values too.
  if (WriteTyped(name, REG_BINARY, &value, 8)) return TRUE;
  REG_DEBUG("CRegistry::SetValue ('%s', double) RegSetValueEx (%s)", Safe(name), ERROR_TEXT());
  return FALSE;
}

BOOL CRegistry::WriteText(const char* name, const CString& text, const char* kind) {
  REG_DEBUG("CRegistry::SetValue (%s)(%s '%s' (%d))", kind, Safe(name), text.GetString(), text.GetLength());
  // The terminator is stored with the text: "abc" writes 4 bytes.
  return WriteTyped(name, REG_SZ, text.GetString(), static_cast<DWORD>(text.GetLength() + 1));
}

BOOL CRegistry::SetValue(const char* name, const char* text) {
  // A null text is stored as an empty one.
  if (WriteText(name, Safe(text), "TCHAR *")) return TRUE;
  REG_DEBUG("CRegistry::SetValue ('%s', TCHAR *) RegSetValueEx (%s)", Safe(name), ERROR_TEXT());
  return FALSE;
}

BOOL CRegistry::SetValue(const char* name, const CString& text) {
  if (WriteText(name, text, "CString")) return TRUE;
  REG_DEBUG("CRegistry::SetValue ('%s', CString (%s)", Safe(name), ERROR_TEXT());
  return FALSE;
}

// The entry name only tells the log which public method was called; the first two data bytes are
// logged beside it.
BOOL CRegistry::WriteBytes(const char* entryName, const char* name, DWORD type, const void* data, DWORD size) {
  REG_DEBUG("CRegistry::%s (void *)(%s %lu %s ...)", entryName, Safe(name), static_cast<unsigned long>(size),
            FirstBytes(data, size).GetString());
  if (WriteTyped(name, type, data, size)) return TRUE;
  REG_DEBUG("CRegistry::SetValue ('%s', void *) RegSetValueEx (%s)", Safe(name), ERROR_TEXT());
  return FALSE;
}

BOOL CRegistry::SetValue(const char* name, const void* data, DWORD size) {
  return WriteBytes("SetValue", name, REG_BINARY, data, size);
}

BOOL CRegistry::SetValueExpandSZ(const char* name, const void* data, DWORD size) {
  return WriteBytes("SetValueExpandSZ", name, REG_EXPAND_SZ, data, size);
}

// The size is passed on unchanged, so the caller must count every terminator, the closing one
// included: the strings "a" and "b" take 5 bytes.
BOOL CRegistry::SetValueMultiSZ(const char* name, const void* data, DWORD size) {
  return WriteBytes("SetValueMultiSZ", name, REG_MULTI_SZ, data, size);
}

BOOL CRegistry::SetValue(const char* name, DWORD type, const void* data, DWORD size) {
  REG_DEBUG("CRegistry::SetValue (%s)", Safe(name));
  return Logged(WriteTyped(name, type, data, size), "CRegistry::SetValue RegSetValueEx (%s)");
}

// ---- values and keys of the open key

BOOL CRegistry::ExistValue(const char* name) {
  REG_DEBUG("CRegistry::ExistValue (%s)", Safe(name));
  // With no place for type, data or size the call only asks whether the value is there. A missing
  // one is logged like an error and sets m_lastError.
  return Checked(RegQueryValueEx(m_key, name, nullptr, nullptr, nullptr, nullptr),
                 "CRegistry::ExistValue RegQueryValueEx (%s)");
}

BOOL CRegistry::EnumKey(DWORD index, char* name, DWORD capacity) {
  // The end of the list comes back as an error too, so FALSE ends a loop; m_lastError tells the
  // normal end from a real failure.
  m_lastError = RegEnumKey(m_key, index, name, capacity);
  if (m_lastError != ERROR_SUCCESS) {
    REG_DEBUG("CRegistry::EnumKey RegEnumKey Index:%lu (%s)", static_cast<unsigned long>(index), ERROR_TEXT());
    return FALSE;
  }
  return TRUE;
}

BOOL CRegistry::EnumValue(DWORD index, char* name, DWORD capacity, DWORD* type, BYTE* data, DWORD* size,
                          LONG* error) {
  // The call overwrites the length with that of the name found, so it gets a copy. With null data
  // and a size pointer only the data length is delivered, which CopyValues relies on.
  DWORD length = capacity;
  m_lastError = RegEnumValue(m_key, index, name, &length, nullptr, type, data, size);
  if (error) *error = m_lastError;
  if (m_lastError != ERROR_SUCCESS) {
    REG_DEBUG("CRegistry::EnumValue RegEnumValue(%u)(%s) (%s)", index, capacity ? name : "", ERROR_TEXT());
    return FALSE;
  }
  return TRUE;
}

// Steps to the next value of type REG_BINARY and delivers only its name. The position stays in
// m_enumIndex between calls and is reset by Init alone, so one pass per Init is possible, and
// deleting values during it shifts the ones still to come.
BOOL CRegistry::EnumNextBinaryValue(char* name, DWORD capacity) {
  for (;;) {
    DWORD type = REG_NONE;
    DWORD length = capacity;
    m_lastError = RegEnumValue(m_key, m_enumIndex++, name, &length, nullptr, &type, nullptr, nullptr);
    if (m_lastError != ERROR_SUCCESS) {
      REG_DEBUG("CRegistry::EnumKey RegEnumKey (%s)", ERROR_TEXT());
      return FALSE;
    }
    if (type == REG_BINARY) return TRUE;
  }
}

BOOL CRegistry::FindSubKey(const char* name, CString* found) {
  char subKey[200];
  for (DWORD i = 0; EnumKey(i, subKey, sizeof subKey); ++i) {
    if (CString(subKey).CompareNoCase(Safe(name)) == 0) {
      // Receives the spelling in the registry, which may differ from the wanted name in case.
      if (found) *found = subKey;
      return TRUE;
    }
  }
  return FALSE;
}

// Counts by enumerating until the first failure, so the count costs one registry call per sub-key
// and one more.
DWORD CRegistry::GetSubKeyCount() {
  char name[261];
  DWORD count = 0;
  while (EnumKey(count, name, sizeof name)) ++count;
  return count;
}

DWORD CRegistry::GetValueCount() {
  char name[261];
  DWORD count = 0;
  while (EnumValue(count, name, sizeof name, nullptr, nullptr, nullptr)) ++count;
  return count;
}

BOOL CRegistry::ValueContains(const char* name, const char* text) {
  CString value;
  if (!QueryValue(name, value)) return FALSE;
  CString wanted(Safe(text));
  // Both sides are lowered, so the search ignores case. A value that cannot be read has already
  // given FALSE.
  return value.MakeLower().Find(wanted.MakeLower()) >= 0;
}

// Items are whole pieces between separators, compared without regard to case (they are file names):
// "b.exe" never matches inside "ab.exe", and removing one item leaves its neighbours intact.
BOOL CRegistry::AddRemoveListItem(BOOL remove, const char* name, const char* item, const char* separator) {
  CString wanted(Safe(item));
  CString sep(Safe(separator));
  CString value;
  // A value that cannot be read counts as an empty list: there is nothing to remove, and adding
  // writes the item alone.
  if (!QueryValue(name, value)) return remove ? TRUE : SetValue(name, wanted);
  std::vector<CString> items;
  for (int start = 0;;) {
    // Without a separator the whole value is one item.
    int at = sep.IsEmpty() ? -1 : value.Find(sep, start);
    // The piece after the last separator is kept even when empty, so a list ending in a separator
    // gets it back when it is joined again.
    items.push_back(at < 0 ? value.Mid(start) : value.Mid(start, at - start));
    if (at < 0) break;
    start = at + sep.GetLength();
  }
  // Blanks around an item are ignored. Trimming works on copies, so the pieces and the item are
  // written back as they were given.
  auto matches = [&wanted](CString candidate) { return candidate.Trim().CompareNoCase(CString(wanted).Trim()) == 0; };
  bool found = false;
  CString kept;
  bool first = true;
  for (const CString& piece : items) {
    if (matches(piece)) {
      // The loop goes on after a match, so duplicates are removed too: taking "a" from "a;b;A"
      // leaves "b".
      found = true;
      continue;
    }
    if (!first) kept += sep;
    kept += piece;
    first = false;
  }
  // True in the two cases with nothing to do: adding an item that is present, and removing one
  // that is not. The value is then not rewritten.
  if (found == !remove) return TRUE;
  // Adding extends the original text, not the rebuilt one: "a;b" and "c" give "a;b;c". An empty
  // value gets the item without a leading separator.
  CString updated = remove ? kept : (value.IsEmpty() ? wanted : value + sep + wanted);
  return SetValue(name, updated);
}

BOOL CRegistry::DeleteValue(const char* name) {
  REG_DEBUG("CRegistry::DeleteValue (LPCTSTR)(%s)", Safe(name));
  return Checked(RegDeleteValue(m_key, name), "CRegistry::DeleteValue RegDeleteValue (%s)");
}

BOOL CRegistry::DeleteAllValues() {
  REG_DEBUG("CRegistry::DeleteAllValues");
  DWORD count = GetValueCount();
  char name[261];
  for (DWORD i = 0; i < count; ++i) {
    // The index stays 0 because the remaining values move down after each deletion; a rising index
    // would skip every second one. The count taken before ends the loop even when a value cannot
    // be deleted.
    if (EnumValue(0, name, sizeof name, nullptr, nullptr, nullptr)) DeleteValue(name);
  }
  return TRUE;
}

BOOL CRegistry::DeleteKey(const char* subKey) {
  REG_DEBUG("CRegistry::DeleteKey(LPCTSTR)(%s)", Safe(subKey));
  return Checked(RegDeleteKey(m_key, subKey), "CRegistry::DeleteKey RegDeleteKey (%s)");
}

BOOL CRegistry::DeleteSubKeys() {
  REG_DEBUG("CRegistry::DeleteSubKeys");
  DWORD count = GetSubKeyCount();
  char name[261];
  for (DWORD i = 0; i < count; ++i) {
    // Index 0 for the same reason as in DeleteAllValues: each deletion moves the next sub-key to
    // the front.
    if (!EnumKey(0, name, sizeof name)) continue;
    CRegistry child(m_key, name, nullptr, KEY_ALL_ACCESS);
    // The child is emptied first, because RegDeleteKey refuses a key that still has sub-keys.
    if (child.Open(FALSE)) child.DeleteSubKeys();
    // Closed before it is deleted, so that this object holds no handle to a key being removed.
    child.Close();
    DeleteKey(name);
  }
  return TRUE;
}

BOOL CRegistry::DeleteKeyAndSubKeys(const char* subKey) {
  REG_DEBUG("CRegistry::DeleteKeyAndSubKeys(LPCTSTR)(%s)", Safe(subKey));
  CRegistry child(m_key, subKey, nullptr, KEY_ALL_ACCESS);
  // The error sits in the local child, not in this object, so it is handed over as the system's
  // last error before the child is gone.
  if (!child.Open(FALSE)) {
    ::SetLastError(static_cast<DWORD>(child.GetLastError()));
    return FALSE;
  }
  child.DeleteAllValues();
  child.DeleteSubKeys();
  child.Close();
  if (!DeleteKey(subKey)) return FALSE;
  REG_DEBUG("CRegistry::DeleteKeyAndSubKeys(LPCTSTR)(%s) ok!!!", Safe(subKey));
  return TRUE;
}

// Both names are sub-keys of this key; CopyKeyTo also allows a source below another one.
BOOL CRegistry::CopyKey(const char* destination, const char* source) {
  REG_DEBUG("CRegistry::CopyKey this=%s src=%s dst=%s", m_subKey.GetString(), Safe(source), Safe(destination));
  return CopyKeyTo(destination, *this, source);
}

BOOL CRegistry::CopyKeyTo(const char* destination, CRegistry& sourceParent, const char* source) {
  CRegistry sourceChild(sourceParent.m_key, source, nullptr, KEY_ALL_ACCESS);
  CRegistry destinationChild(m_key, destination, nullptr, KEY_ALL_ACCESS);
  // The order matters: a missing source or a refused destination ends the copy before the
  // destination is created.
  if (!sourceChild.Open(FALSE) || !RefuseOwnSubTree(destination, sourceChild) || !destinationChild.Open(TRUE)) {
    return FALSE;
  }
  destinationChild.CopyValues(sourceChild);
  char name[1000];
  // Each sub-key is copied under its own name, to any depth. Failures further down are not passed
  // up: TRUE says that this key itself could be opened on both sides.
  for (DWORD i = 0; sourceChild.EnumKey(i, name, sizeof name); ++i) destinationChild.CopyKeyTo(name, sourceChild, name);
  REG_TRACE("EnumKey: %d", static_cast<int>(sourceChild.GetLastError()));
  sourceChild.Close();
  destinationChild.Close();
  return TRUE;
}

// A copy into the source's own sub-tree would copy its own output without end.
BOOL CRegistry::RefuseOwnSubTree(const char* destination, CRegistry& source) {
  BOOL within = FALSE;
  // Asked before the destination is created. For source "A" and destination "A\B" the copy would
  // meet B among A's sub-keys and go on into it.
  m_lastError = RegKeyIsWithin(m_key, destination, source.m_key, &within);
  if (m_lastError == ERROR_SUCCESS && !within) return TRUE;
  if (m_lastError == ERROR_SUCCESS) {
    // The question itself succeeded, so the refusal needs an error code of its own for the caller.
    m_lastError = ERROR_INVALID_PARAMETER;
    REG_DEBUG("CRegistry::CopyKeyTo the destination %s lies in the source's sub-tree", Safe(destination));
  } else {
    REG_DEBUG("CRegistry::CopyKeyTo RegKeyIsWithin (%s)", ERROR_TEXT());
  }
  ::SetLastError(static_cast<DWORD>(m_lastError));
  return FALSE;
}

// Pours the content of the source into this open key without adding a level. Values and sub-keys
// that exist only here stay.
BOOL CRegistry::CopySubKeys(CRegistry& source) {
  CopyValues(source);
  char name[1000];
  for (DWORD i = 0; source.EnumKey(i, name, sizeof name); ++i) CopyKeyTo(name, source, name);
  REG_TRACE("!error: CopySubKeys EnumKey: %d", static_cast<int>(source.GetLastError()));
  return TRUE;
}

BOOL CRegistry::CopyValues(CRegistry& source) {
  char name[1000];
  DWORD type = 0, size = 0;
  LONG error = ERROR_SUCCESS;
  // With null data each round only delivers name, type and data length, and the length then sizes
  // the buffer for the real read.
  for (DWORD i = 0; source.EnumValue(i, name, sizeof name, &type, nullptr, &size, &error); ++i) {
    std::vector<BYTE> data(size);
    REG_TRACE("Value=%s dwType=%d dwSizeofDatas=%d", name, static_cast<int>(type), static_cast<int>(size));
    // The type is read again with the data and written unchanged, so every value keeps it. A value
    // that fails is skipped and the loop goes on.
    if (source.QueryValue(name, &type, data.empty() ? nullptr : data.data(), &size) &&
        !SetValue(name, type, data.data(), size)) {
      REG_TRACE("CopyValues SetValue(%s): %s", name, ERROR_TEXT());
    }
  }
  REG_TRACE("LastError=%d", static_cast<int>(error));
  return TRUE;
}

BOOL CRegistry::RenameKey(const char* oldName, const char* newName) {
  REG_DEBUG("CRegistry::RenameKey this=%s old=%s new=%s", m_subKey.GetString(), Safe(oldName), Safe(newName));
  // The old key is deleted only after the copy reported success. If the deletion then fails, both
  // names may exist.
  return CopyKey(newName, oldName) && DeleteKeyAndSubKeys(oldName);
}

// ---- free functions

namespace {

struct RootName {
  HKEY key;
  const char* name;
};
// Both directions of the lookup use this table; a root without a row is unknown to them.
const RootName kRootNames[] = {
    {HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT"},
    {HKEY_CURRENT_USER, "HKEY_CURRENT_USER"},
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"},
    {HKEY_USERS, "HKEY_USERS"},
};

}  // namespace

// Ignores case. A null or unlisted name gives null, which the caller must check before opening
// anything.
HKEY GetHKEYFromName(const char* name) {
  for (const RootName& root : kRootNames) {
    if (CString(root.name).CompareNoCase(Safe(name)) == 0) return root.key;
  }
  return nullptr;
}

CString GetHKEYName(HKEY rootKey) {
  for (const RootName& root : kRootNames) {
    if (root.key == rootKey) return root.name;
  }
  return "Unknown HKEYRoot";
}

// The probe asks for full access, so a key that exists but may not be opened that way also gives
// FALSE.
BOOL RegistryKeyExists(HKEY rootKey, const char* subKey) {
  CRegistry key(rootKey, subKey, nullptr, KEY_ALL_ACCESS);
  return key.Open(FALSE);
}

BOOL RegistryValueContains(HKEY rootKey, const char* subKey, const char* name, const char* text) {
  // Read access is enough here, so this works on keys the caller may not change.
  CRegistry key(rootKey, subKey, nullptr, KEY_READ);
  return key.Open(FALSE) && key.ValueContains(name, text);
}

BOOL RegistryAddRemoveListItem(HKEY rootKey, const char* subKey, BOOL remove, const char* name, const char* item,
                               const char* separator) {
  CRegistry key(rootKey, subKey, nullptr, KEY_ALL_ACCESS);
  // A missing key gives FALSE even for a removal, whereas a missing value in an existing key
  // counts as removed.
  return key.Open(FALSE) && key.AddRemoveListItem(remove, name, item, separator);
}

BOOL CopyRegistryKey(HKEY destinationRoot, const char* destinationPath, HKEY sourceRoot, const char* sourcePath) {
  CRegistry source(sourceRoot, sourcePath, nullptr, KEY_ALL_ACCESS);
  if (!source.Open(FALSE)) return FALSE;
  CRegistry destination(destinationRoot, destinationPath, nullptr, KEY_ALL_ACCESS);
  if (!destination.Open(TRUE)) return FALSE;
  // Empty names stand for the two opened keys themselves, so CopyKeyTo copies the source's whole
  // content straight into the destination.
  return destination.CopyKeyTo("", source, "");
}

BOOL DeleteRegistryKeyAndSubKeys(HKEY rootKey, const char* path) {
  CString full(Safe(path));
  // A key is deleted from its parent, so the path is cut at the last backslash: "A\B\C" opens
  // "A\B" and deletes "C". A path without a backslash is refused, which keeps keys directly under
  // a root out of reach.
  int at = full.ReverseFind('\\');
  if (at < 0) return FALSE;
  CRegistry parent(rootKey, full.Left(at), nullptr, KEY_ALL_ACCESS);
  if (!parent.Open(FALSE)) {
    ::SetLastError(static_cast<DWORD>(parent.GetLastError()));
    return FALSE;
  }
  return parent.DeleteKeyAndSubKeys(full.Mid(at + 1));
}

BOOL GetUninstallEntry(BOOL machine, TUninstallInfo* info, const char* entryName, const char* expectedDisplayName) {
  CRegistry key(UninstallRoot(machine), UninstallPath(entryName), nullptr, KEY_ALL_ACCESS);
  if (!info || !key.Open(FALSE)) return FALSE;
  // With an expected name the entry counts only when its DisplayName is exactly that, case
  // included; without one the key alone is enough.
  if (expectedDisplayName) {
    CString displayName;
    if (!key.QueryValue("DisplayName", displayName) || displayName != expectedDisplayName) return FALSE;
  }
  // The results are ignored on purpose of the format: a value the entry lacks leaves its field as
  // the caller set it.
  key.QueryValue("DisplayName", info->DisplayName);
  key.QueryValue("UninstallString", info->UninstallString);
  key.QueryValue("DisplayIcon", info->DisplayIcon);
  key.QueryValue("DisplayVersion", info->DisplayVersion);
  key.QueryValue("InstallLocation", info->InstallLocation);
  key.QueryValue("QuietUninstallString", info->QuietUninstallString);
  key.QueryValue("Publisher", info->Publisher);
  key.QueryValue("URLInfoAbout", info->URLInfoAbout);
  key.QueryValue("URLUpdateInfo", info->URLUpdateInfo);
  DWORD64 size = info->EstimatedSize;
  if (key.QueryValue("EstimatedSize", size)) info->EstimatedSize = size;
  key.Close();
  return TRUE;
}

BOOL SetUninstallEntry(BOOL machine, const char* entryName, const char* displayName, const char* uninstallCommand,
                       const TUninstallInfo& info) {
  CRegistry key(UninstallRoot(machine), UninstallPath(entryName), nullptr, KEY_ALL_ACCESS);
  // These two values are required, and failing to write either gives FALSE. The results of the
  // optional ones below are not looked at.
  if (!key.Open(TRUE) || !key.SetValue("DisplayName", Safe(displayName)) ||
      !key.SetValue("UninstallString", Safe(uninstallCommand))) {
    return FALSE;
  }
  const std::pair<const char*, const CString*> optional[] = {
      {"DisplayIcon", &info.DisplayIcon},     {"DisplayVersion", &info.DisplayVersion},
      {"InstallLocation", &info.InstallLocation}, {"QuietUninstallString", &info.QuietUninstallString},
      {"Publisher", &info.Publisher},         {"URLInfoAbout", &info.URLInfoAbout},
      {"URLUpdateInfo", &info.URLUpdateInfo},
  };
  for (const auto& [name, text] : optional) {
    // An empty field is not written, so a value already stored under that name stays.
    if (!text->IsEmpty()) key.SetValue(name, *text);
  }
  if (info.EstimatedSize != 0) key.SetValue("EstimatedSize", static_cast<DWORD64>(info.EstimatedSize));
  return TRUE;
}

BOOL DeleteUninstallEntry(BOOL machine, const char* entryName, const char* expectedDisplayName) {
  CRegistry entry(UninstallRoot(machine), UninstallPath(entryName), nullptr, KEY_ALL_ACCESS);
  if (!entry.Open(FALSE)) return FALSE;
  if (expectedDisplayName) {
    CString displayName;
    if (!entry.QueryValue("DisplayName", displayName) || displayName != expectedDisplayName) return FALSE;
  }
  // Closed before the deletion, which has to run from the parent key opened below.
  entry.Close();
  CRegistry uninstall(UninstallRoot(machine), kUninstallKey, nullptr, KEY_ALL_ACCESS);
  return uninstall.Open(FALSE) && uninstall.DeleteKeyAndSubKeys(entryName);
}

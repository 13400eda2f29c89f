#include "productcommon/settings/RegistryValue.h"

#include <cstring>

#include "commonlibcpp/base/Registry.h"
#include "platform/WinError.h"
#include "productcommon/settings/RegistryReadScope.h"

namespace {

// Runs the read on the key opened for reading: the thread's kept key inside a read scope, else a
// key of its own.
template <typename Read>
BOOL WithKey(HKEY root, LPCTSTR subKey, Read read) {
  BOOL inScope = FALSE;
  CRegistry* kept = CRegistryReadScope::OpenKey(root, subKey, inScope);
  if (inScope) return kept && read(*kept);
  CRegistry key(root, subKey, nullptr, KEY_READ);
  return key.Open() && read(key);
}

BOOL ReadBits(HKEY root, LPCTSTR subKey, LPCTSTR name, DWORD& bits) {
  DWORD type = REG_NONE, value = 0, size = sizeof value;
  BOOL read = WithKey(root, subKey, [&](CRegistry& key) { return key.QueryValue(name, &type, &value, &size); });
  if (!read || size != sizeof value) return FALSE;
  bits = value;
  return TRUE;
}

}  // namespace

BOOL ReadRegistryValue(HKEY root, LPCTSTR subKey, LPCTSTR name, CString& result) {
  // Most texts fit a small buffer: one read; a longer one is read whole by the CString reader.
  return WithKey(root, subKey, [&](CRegistry& key) -> BOOL {
    char buffer[512];
    DWORD type = REG_NONE, size = sizeof buffer;
    if (key.QueryValue(name, &type, buffer, &size)) {
      result = CString(buffer, static_cast<int>(strnlen(buffer, size)));
      return TRUE;
    }
    return key.GetLastError() == ERROR_MORE_DATA && key.QueryValue(name, result);
  });
}

BOOL ReadRegistryValue(HKEY root, LPCTSTR subKey, LPCTSTR name, DWORD& result) {
  return ReadBits(root, subKey, name, result);
}

BOOL ReadRegistryValue(HKEY root, LPCTSTR subKey, LPCTSTR name, int& result) {
  DWORD bits = 0;
  if (!ReadBits(root, subKey, name, bits)) return FALSE;
  result = static_cast<int>(bits);
  return TRUE;
}

BOOL ReadRegistryValue(HKEY root, LPCTSTR subKey, LPCTSTR name, WORD& result) {
  DWORD bits = 0;
  if (!ReadBits(root, subKey, name, bits)) return FALSE;
  result = static_cast<WORD>(bits);
  return TRUE;
}

BOOL RegReadString(HKEY root, LPCTSTR subKey, LPCTSTR name, CString& result) {
  return ReadRegistryValue(root, subKey, name, result);
}

BOOL RegReadInt(HKEY root, LPCTSTR subKey, LPCTSTR name, int& result) {
  return ReadRegistryValue(root, subKey, name, result);
}

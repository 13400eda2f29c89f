#include "productcommon/settings/RegistryValue.h"

#include "commonlibcpp/base/Registry.h"

namespace {

BOOL ReadBits(HKEY root, LPCTSTR subKey, LPCTSTR name, DWORD& bits) {
  CRegistry key(root, subKey, nullptr, KEY_READ);
  DWORD type = REG_NONE, value = 0, size = sizeof value;
  if (!key.Open() || !key.QueryValue(name, &type, &value, &size) || size != sizeof value) return FALSE;
  bits = value;
  return TRUE;
}

}  // namespace

BOOL ReadRegistryValue(HKEY root, LPCTSTR subKey, LPCTSTR name, CString& result) {
  CRegistry key(root, subKey, nullptr, KEY_READ);
  return key.Open() && key.QueryValue(name, result);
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

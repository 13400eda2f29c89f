// Where the spooler keeps its printers, drivers, ports, monitors and print processors: keys and
// typed values in the machine registry under HKLM\SYSTEM\CurrentControlSet\Control\Print, with key
// paths relative to that key and parts separated by '\'.
#pragma once

#include <string>

#include "platform/Array.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

#include "platform/Registry.h"

class SpoolerStore {
 public:
  // Sub-key names, sorted without case; empty when the key is missing.
  static CStringArray SubKeys(const CString& key);
  // The sub-key whose name equals name without case, as it is stored; empty when there is none.
  static CString FindSubKey(const CString& key, const CString& name);
  static bool KeyExists(const CString& key);
  static bool GetValue(const CString& key, const CString& name, DWORD& type, std::string& data);
  // These return a Win32 code; SetValue creates missing keys.
  static DWORD CreateKey(const CString& key);
  static DWORD SetValue(const CString& key, const CString& name, DWORD type, const std::string& data);
  static DWORD DeleteValue(const CString& key, const CString& name);
  // Copies the key with everything under it to a new key (the keys and values that are there).
  static DWORD CopyKey(const CString& from, const CString& to);
  // Deletes the key with everything under it.
  static DWORD DeleteKey(const CString& key);

  // Typed helpers: REG_SZ with its NUL, REG_DWORD as 4 little-endian bytes.
  static CString GetString(const CString& key, const CString& name);
  static DWORD GetDword(const CString& key, const CString& name, DWORD fallback = 0);
  static DWORD SetString(const CString& key, const CString& name, const CString& value);
  static DWORD SetDword(const CString& key, const CString& name, DWORD value);
};

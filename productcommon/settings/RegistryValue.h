// Typed reads of one registry value, with no default: the readers under every setting getter and
// the settings report. Each call opens the key for reading (never creating it) and closes it again.
#pragma once

#include "platform/Registry.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

// TRUE when the value was read into result; FALSE, with result unchanged, when the key cannot be
// opened or the value is missing. Numbers take a value of exactly 4 bytes whatever its registry
// type (any other length cannot be read); WORD keeps the low 16 bits. Texts end at their first NUL
// and are read whole, however long.
BOOL ReadRegistryValue(HKEY root, LPCTSTR subKey, LPCTSTR name, CString& result);
BOOL ReadRegistryValue(HKEY root, LPCTSTR subKey, LPCTSTR name, DWORD& result);
BOOL ReadRegistryValue(HKEY root, LPCTSTR subKey, LPCTSTR name, int& result);
BOOL ReadRegistryValue(HKEY root, LPCTSTR subKey, LPCTSTR name, WORD& result);

// The same readers under the names the settings report uses.
BOOL RegReadString(HKEY root, LPCTSTR subKey, LPCTSTR name, CString& result);
BOOL RegReadInt(HKEY root, LPCTSTR subKey, LPCTSTR name, int& result);

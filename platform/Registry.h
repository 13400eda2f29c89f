// The registry: Win32-shaped calls over a store of SQLite files under TROVANEL_ROOT.
//   HKEY_LOCAL_MACHINE   $ROOT/var/lib/trovanel/registry/machine.db (written by root only)
//   HKEY_USERS\<SID>     local users (S-1-22-1-<uid>): $ROOT<home>/.local/share/trovanel/registry/<SID>.db, the
//                        home the account's passwd entry's (never $HOME); other SIDs: root's, beside machine.db
//   HKEY_CURRENT_USER    HKEY_USERS\<SID of the effective uid>
//   HKEY_CLASSES_ROOT    HKEY_LOCAL_MACHINE\Software\Classes
// Key and value names compare without case (A to Z); sub-keys enumerate sorted without case, values in
// creation order. Calls return a Win32 code (ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, ERROR_MORE_DATA ...).
#pragma once

#include "platform/Win32Types.h"

typedef struct HKEY__* HKEY;
typedef HKEY* PHKEY;
typedef DWORD REGSAM;

#define TROVANEL_PREDEFINED_HKEY(n) (reinterpret_cast<HKEY>(static_cast<uintptr_t>(n)))
#define HKEY_CLASSES_ROOT TROVANEL_PREDEFINED_HKEY(0x80000000u)
#define HKEY_CURRENT_USER TROVANEL_PREDEFINED_HKEY(0x80000001u)
#define HKEY_LOCAL_MACHINE TROVANEL_PREDEFINED_HKEY(0x80000002u)
#define HKEY_USERS TROVANEL_PREDEFINED_HKEY(0x80000003u)
#define HKEY_CURRENT_CONFIG TROVANEL_PREDEFINED_HKEY(0x80000005u)

#define DELETE 0x00010000u
#define READ_CONTROL 0x00020000u
#define WRITE_DAC 0x00040000u
#define WRITE_OWNER 0x00080000u
#define SYNCHRONIZE 0x00100000u

#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_CREATE_LINK 0x0020u
#define KEY_WOW64_64KEY 0x0100u
#define KEY_WOW64_32KEY 0x0200u
#define KEY_READ 0x20019u
#define KEY_WRITE 0x20006u
#define KEY_EXECUTE 0x20019u
#define KEY_ALL_ACCESS 0xF003Fu

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_DWORD_LITTLE_ENDIAN 4u
#define REG_DWORD_BIG_ENDIAN 5u
#define REG_LINK 6u
#define REG_MULTI_SZ 7u
#define REG_RESOURCE_LIST 8u
#define REG_FULL_RESOURCE_DESCRIPTOR 9u
#define REG_RESOURCE_REQUIREMENTS_LIST 10u
#define REG_QWORD 11u
#define REG_QWORD_LITTLE_ENDIAN 11u

#define REG_OPTION_NON_VOLATILE 0u

#define REG_CREATED_NEW_KEY 1u
#define REG_OPENED_EXISTING_KEY 2u

LONG RegOpenKeyEx(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result);
LONG RegOpenKey(HKEY key, LPCSTR subKey, PHKEY result);
// Creates every missing level; the new handle has full access.
LONG RegCreateKey(HKEY key, LPCSTR subKey, PHKEY result);
LONG RegCreateKeyEx(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM access,
                    void* securityAttributes, PHKEY result, LPDWORD disposition);
LONG RegCloseKey(HKEY key);

// data NULL: only the size (and type) come back. A buffer that is too small gives ERROR_MORE_DATA
// with the needed size in *size.
LONG RegQueryValueEx(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
LONG RegSetValueEx(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LONG RegDeleteValue(HKEY key, LPCSTR valueName);
// Deletes a sub-key that has no sub-keys of its own (ERROR_ACCESS_DENIED when it has some).
LONG RegDeleteKey(HKEY key, LPCSTR subKey);

// Name capacities are in characters, the terminating zero included.
LONG RegEnumKey(HKEY key, DWORD index, LPSTR name, DWORD nameCapacity);
LONG RegEnumKeyEx(HKEY key, DWORD index, LPSTR name, LPDWORD nameLength, LPDWORD reserved, LPSTR keyClass,
                  LPDWORD classLength, FILETIME* lastWriteTime);
LONG RegEnumValue(HKEY key, DWORD index, LPSTR name, LPDWORD nameLength, LPDWORD reserved, LPDWORD type,
                  LPBYTE data, LPDWORD size);

// The local registry for a NULL or empty machine name; any other machine gives ERROR_BAD_NETPATH.
LONG RegConnectRegistry(LPCSTR machineName, HKEY key, PHKEY result);

// Linux form (Windows has no call for it): *within is TRUE when the key that (key, sub-key) names, or
// would name once created, is tree or lies below it, so that a copy can refuse to enter its own sub-tree.
LONG RegKeyIsWithin(HKEY key, LPCSTR subKey, HKEY tree, BOOL* within);

// CRegistry: one registry key (root, sub-key path, optional machine, access mask), opened on request,
// with typed reads and writes, enumeration, copy, rename and delete; and the one-call helpers around it.
// Calls are traced at Debug to "net.brevok.common.registry".
#pragma once

#include <memory>

#include "commonlibcpp/log/Logger.h"
#include "platform/Registry.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

// One entry under SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall; each field is the value of its name.
struct TUninstallInfo {
  CString DisplayName;
  CString UninstallString;
  CString DisplayIcon;
  CString DisplayVersion;
  CString InstallLocation;
  CString QuietUninstallString;
  CString Publisher;
  CString URLInfoAbout;
  CString URLUpdateInfo;
  ULONGLONG EstimatedSize = 0;
};

class CRegistry {
 public:
  // The connection to another machine's registry, made at Open.
  class CRegistryConnect {
   public:
    CRegistryConnect(HKEY rootKey, const char* machineName);
    ~CRegistryConnect();
    CRegistryConnect(const CRegistryConnect&) = delete;
    CRegistryConnect& operator=(const CRegistryConnect&) = delete;
    // The code of RegConnectRegistry, also kept as the last error.
    LONG Connect();
    HKEY GetRemoteKey() const { return m_remoteKey; }
    LONG GetLastError() const { return m_lastError; }
    CString GetLastErrorText() const;

   private:
    HKEY m_rootKey;
    HKEY m_remoteKey = nullptr;
    CString m_machineName;
    LONG m_lastError = 0;
  };

  CRegistry(HKEY rootKey, const char* subKey, const char* machineName = nullptr, REGSAM access = KEY_ALL_ACCESS);
  // The copy names the same key and is closed.
  CRegistry(const CRegistry& other);
  CRegistry& operator=(const CRegistry&) = delete;
  ~CRegistry();

  void Init(HKEY rootKey, const char* subKey, const char* machineName, REGSAM access);
  LONG GetLastError() const { return m_lastError; }
  CString GetLastErrorText() const;
  static CLogger* ReloadLogger();

  // Without create a missing key is not made (ERROR_FILE_NOT_FOUND); with create every missing level is.
  BOOL Open(BOOL create = FALSE);
  BOOL Close();
  // A new object for the sub-key of this open key, already opened with create.
  std::unique_ptr<CRegistry> OpenSubKey(const char* name);

  // Readers: TRUE when the value was read. They take the stored bytes whatever the type, if they fit.
  BOOL QueryValue(const char* name, DWORD& value);
  BOOL QueryValue(const char* name, int& value);
  BOOL QueryValue(const char* name, long& value);
  BOOL QueryValue(const char* name, BYTE& value);
  BOOL QueryValue(const char* name, WORD& value);
  BOOL QueryValue(const char* name, DWORD64& value);
  BOOL QueryValue(const char* name, double& value);
  // The text up to its first zero; values of any length. Unchanged when the value can't be read.
  BOOL QueryValue(const char* name, CString& value);
  // The value with a terminating zero, in at most size bytes (its own terminator may take the last);
  // ERROR_MORE_DATA when it does not fit.
  BOOL QueryValue(const char* name, char* buffer, DWORD size);
  BOOL QueryValue(const char* name, void* data, DWORD* size);
  BOOL QueryValue(const char* name, DWORD* type, void* data, DWORD* size);

  BOOL SetValue(const char* name, DWORD value);
  BOOL SetValue(const char* name, int value);
  BOOL SetValue(const char* name, long value);
  BOOL SetValue(const char* name, BYTE value);
  BOOL SetValue(const char* name, WORD value);
  BOOL SetValue(const char* name, DWORD64 value);
  BOOL SetValue(const char* name, double value);
  BOOL SetValue(const char* name, const char* text);
  BOOL SetValue(const char* name, const CString& text);
  BOOL SetValue(const char* name, const void* data, DWORD size);
  BOOL SetValue(const char* name, DWORD type, const void* data, DWORD size);
  BOOL SetValueExpandSZ(const char* name, const void* data, DWORD size);
  // The caller supplies the double terminator.
  BOOL SetValueMultiSZ(const char* name, const void* data, DWORD size);

  BOOL ExistValue(const char* name);
  // Name capacities are in characters, terminator included.
  BOOL EnumKey(DWORD index, char* name, DWORD capacity);
  BOOL EnumValue(DWORD index, char* name, DWORD capacity, DWORD* type, BYTE* data, DWORD* size,
                 LONG* error = nullptr);
  BOOL EnumNextBinaryValue(char* name, DWORD capacity);
  BOOL FindSubKey(const char* name, CString* found = nullptr);
  DWORD GetSubKeyCount();
  DWORD GetValueCount();
  // Whether the text occurs in the value, without regard to case.
  BOOL ValueContains(const char* name, const char* text);
  // Adds or removes an item of a list held in a REG_SZ value, items joined by the separator.
  BOOL AddRemoveListItem(BOOL remove, const char* name, const char* item, const char* separator);
  BOOL DeleteValue(const char* name);
  BOOL DeleteAllValues();
  BOOL DeleteKey(const char* subKey);
  BOOL DeleteSubKeys();
  BOOL DeleteKeyAndSubKeys(const char* subKey);
  BOOL CopyKey(const char* destination, const char* source);
  BOOL CopyKeyTo(const char* destination, CRegistry& sourceParent, const char* source);
  BOOL CopySubKeys(CRegistry& source);
  BOOL CopyValues(CRegistry& source);
  BOOL RenameKey(const char* oldName, const char* newName);

 private:
  BOOL QueryDword(const char* name, DWORD& value);
  // Passes ok on; a failure is logged as failureLine with the text of the last error.
  BOOL Logged(BOOL ok, const char* failureLine);
  // Keeps result as the last error and logs it like Logged.
  BOOL Checked(LONG result, const char* failureLine);
  BOOL ReadBytes(const char* name, const char* kind, void* data, DWORD size);
  BOOL WriteTyped(const char* name, DWORD type, const void* data, DWORD size);
  BOOL WriteBytes(const char* entryName, const char* name, DWORD type, const void* data, DWORD size);
  BOOL WriteText(const char* name, const CString& text, const char* kind);
  BOOL RefuseOwnSubTree(const char* destination, CRegistry& source);

  static CLogger* s_log;

  HKEY m_rootKey;
  HKEY m_key = nullptr;
  CString m_subKey;
  REGSAM m_access = KEY_ALL_ACCESS;
  LONG m_lastError = 0;
  std::unique_ptr<CRegistryConnect> m_connection;
  CString m_machineName;
  DWORD m_enumIndex = 0;
};

// "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS" (any case) and back.
HKEY GetHKEYFromName(const char* name);
CString GetHKEYName(HKEY rootKey);

BOOL RegistryKeyExists(HKEY rootKey, const char* subKey);
BOOL RegistryValueContains(HKEY rootKey, const char* subKey, const char* name, const char* text);
BOOL RegistryAddRemoveListItem(HKEY rootKey, const char* subKey, BOOL remove, const char* name, const char* item,
                               const char* separator);
// The source key's values and whole sub-tree into the destination key.
BOOL CopyRegistryKey(HKEY destinationRoot, const char* destinationPath, HKEY sourceRoot, const char* sourcePath);
// Deletes the last level of the path with everything below it; creates nothing.
BOOL DeleteRegistryKeyAndSubKeys(HKEY rootKey, const char* path);

// Uninstall entries: HKEY_LOCAL_MACHINE when machine is non-zero, else HKEY_CURRENT_USER.
BOOL GetUninstallEntry(BOOL machine, TUninstallInfo* info, const char* entryName, const char* expectedDisplayName);
BOOL SetUninstallEntry(BOOL machine, const char* entryName, const char* displayName, const char* uninstallCommand,
                       const TUninstallInfo& info);
BOOL DeleteUninstallEntry(BOOL machine, const char* entryName, const char* expectedDisplayName);

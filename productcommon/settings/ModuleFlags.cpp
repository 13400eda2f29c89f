/*
 * Writes a few registry values that lie outside the settings table, opening the key anew for each
 * call. The module flag setters are generated from TROVANEL_MODULE_FLAGS and share SetModuleFlag,
 * which logs its failures; the logon command and default printer setters only return FALSE.
 */
#include "productcommon/settings/ModuleFlags.h"

#include "commonlibcpp/base/Registry.h"
#include "commonlibcpp/log/Priority.h"
#include "productcommon/settings/CommonLogger.h"
#include "productcommon/settings/SettingsPaths.h"

namespace {

void LogError(const char* format, const CString& detail) {
  CLogger* log = CCommonLogger::Get();
  // The logger is null until one is bound, so it is tested before its level.
  if (log && log->GetLevel() >= PRIORITY_ERROR) log->Error(format, detail.GetString());
}

BOOL SetModuleFlag(const char* name, BOOL installed) {
  CRegistry key(HKEY_LOCAL_MACHINE, SETTING_PATH_Root, nullptr, KEY_ALL_ACCESS);
  if (!key.Open(TRUE)) {
    LogError("Unable to open registry entry (%s)", key.GetLastErrorText());
    return FALSE;
  }
  if (!installed) {
    // The result is not looked at, so removing a flag that is absent counts as success.
    key.DeleteValue(name);
    return TRUE;
  }
  if (key.SetValue(name, 1)) return TRUE;
  LogError("Unable set registry value (%s)", key.GetLastErrorText());
  return FALSE;
}

}  // namespace

// For M = Archive this defines RegSetHKLMTrovanelArchiveInstalled, which writes the value
// "TrovanelArchiveInstalled"; a new module needs only an entry in the list.
#define MODULE_FLAG_DEFINE(M) \
  BOOL RegSetHKLMTrovanel##M##Installed(BOOL installed) { return SetModuleFlag("Trovanel" #M "Installed", installed); }
TROVANEL_MODULE_FLAGS(MODULE_FLAG_DEFINE)

BOOL RegSetHKLMWinlogonTrovanelServer(BOOL remove, const CString& commandFile) {
  CRegistry key(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", nullptr,
                KEY_ALL_ACCESS);
  if (!key.Open(TRUE)) return FALSE;
  return remove ? key.DeleteValue("TrovanelServer") : key.SetValue("TrovanelServer", commandFile);
}

BOOL RegSetHKCUDefaultPrinter(LPCTSTR printerName) {
  CRegistry key(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows", nullptr,
                KEY_ALL_ACCESS);
  return key.Open() && key.SetValue("Device", FormatString("%s,winspool", printerName));
}

/*
 * Writes an event source's registry record when the object is made, then opens the source's handle
 * on the first Register call and keeps it for the object's life.
 */
#include "productcommon/common/EventSource.h"

#include <cstring>

#include "commonlibcpp/base/PathUtils.h"
#include "platform/EventLog.h"
#include "platform/Registry.h"
#include "platform/WinError.h"
#include "productcommon/settings/Settings.h"

CEventSource::CEventSource(LPCTSTR sourceName) : m_sourceName(sourceName) {
  HKEY key = nullptr;
  CString subKey = FormatString("SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\%s", sourceName);
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, subKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    // Nothing else depends on the record here: Register still tries to open the source.
    return;
  }
  CString messageFile = CombinePath(RegGetHKLMTrovanelInstallDir(), "TrovanelSvc");
  // The size of a registry string counts its terminating null, hence the 1.
  RegSetValueEx(key, "EventMessageFile", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(messageFile.GetString()),
                static_cast<DWORD>(messageFile.GetLength() + 1));
  DWORD types = 7;
  RegSetValueEx(key, "TypesSupported", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&types), sizeof(types));
  RegCloseKey(key);
}

CEventSource::~CEventSource() {
  if (m_eventSource) DeregisterEventSource(m_eventSource);
}

HANDLE CEventSource::Register() {
  // A failed open leaves the handle null, so the next call tries again.
  if (!m_eventSource) m_eventSource = RegisterEventSource(nullptr, m_sourceName);
  return m_eventSource;
}

/*
 * Loads a shared library once, counts its users and hands out its functions by table row. Startup
 * calls Load and ResolveAll on first use and undoes them through Release when a required entry is
 * missing; while the module stays loaded, further calls only raise the count. Cleanup drops a
 * count through the same Release. QuerySession and FreeSessionMemory also handle the answers made
 * locally when the library exports no query.
 */
#include "commonlibcpp/base/SessionLibrary.h"

#include <cstring>

#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/log/LogFactory.h"
#include "platform/Module.h"
#include "platform/OwnSession.h"
#include "platform/WinError.h"
#include "platform/WtsTypes.h"

// The category, path and entry list are kept as pointers, so they must outlive this object. The
// table starts with a null in each row, which lets EntryPoint answer before any start-up.
CSessionLibrary::CSessionLibrary(const char* logCategory, const char* path, const SessionEntryPoint* entries,
                                 size_t count, const SessionLibraryTexts& texts)
    : m_category(logCategory), m_path(path), m_entries(entries), m_count(count), m_texts(texts),
      m_table(count, nullptr) {}

CLogger* CSessionLibrary::Log() {
  if (!m_log) m_log = CLogFactory::Instance().GetLogger(m_category);
  return m_log;
}

// Log() has to come first: it fills m_log, and a null logger ends the test before GetLevel.
BOOL CSessionLibrary::LogEnabled(int priority) { return Log() && m_log->GetLevel() >= priority; }

CString CSessionLibrary::GetPath() const { return TrovanelRootPath(m_path); }

void CSessionLibrary::LogLines(const char* const* lines, const char* errorText) {
  if (!LogEnabled(PRIORITY_DEBUG)) return;
  CString path = GetPath();
  for (; *lines; ++lines) m_log->LogFormat(PRIORITY_DEBUG, *lines, path.GetString(), errorText);
}

BOOL CSessionLibrary::Startup() {
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_module) {
    if (LogEnabled(PRIORITY_DEBUG)) m_log->Debug("%s::Startup class already initialized", m_texts.className);
    ++m_counter;
    return TRUE;
  }
  if (!Load()) return FALSE;
  if (ResolveAll()) return TRUE;
  if (LogEnabled(PRIORITY_ERROR)) m_log->Error(CString(m_texts.missingEntryPoints));
  // Load has set the count to 1, so this unloads the module and clears the rows already filled.
  Release();
  return FALSE;
}

BOOL CSessionLibrary::Load() {
  LogLines(m_texts.beforeLoad, "");
  CString path = GetPath();
  m_module = LoadLibrary(path);
  if (!m_module) {
    if (LogEnabled(m_texts.notLoadedLevel))
      m_log->LogFormat(m_texts.notLoadedLevel, m_texts.notLoaded, path.GetString(), GetLastErrorText());
    return FALSE;
  }
  LogLines(m_texts.afterLoad, "");
  m_counter = 1;
  return TRUE;
}

BOOL CSessionLibrary::ResolveAll() {
  BOOL complete = TRUE;
  for (size_t i = 0; i < m_count; ++i) {
    const char* name = m_entries[i].name;
    if (LogEnabled(PRIORITY_DEBUG)) m_log->Debug("Getting proc address for %s...", name);
    m_table[i] = GetProcAddress(m_module, name);
    // The loop goes on after a missing required entry, so one start-up logs all the absent names.
    if (m_table[i]) continue;
    if (m_entries[i].required) {
      complete = FALSE;
      if (LogEnabled(PRIORITY_ERROR)) m_log->Error("unable to get proc address for %s.", name);
    } else if (LogEnabled(PRIORITY_DEBUG)) {
      m_log->Debug("%s is not available in this library", name);
    }
  }
  if (complete && m_texts.ready && LogEnabled(PRIORITY_DEBUG)) m_log->Debug(CString(m_texts.ready));
  return complete;
}

void CSessionLibrary::Cleanup() {
  std::lock_guard<std::mutex> hold(m_lock);
  Release();
}

// The caller must hold m_lock; Release does not take it, because Startup calls it while holding
// the lock and a std::mutex cannot be locked twice by one thread. A count of 3 just becomes 2,
// while a count of 1 clears the table and unloads the module.
void CSessionLibrary::Release() {
  if (m_counter <= 0) return;  // nothing held
  if (m_counter != 1) {
    --m_counter;
    if (LogEnabled(PRIORITY_DEBUG)) m_log->Debug("%s::Cleanup library still used (%d)", m_texts.className, m_counter);
    return;
  }
  m_counter = 0;
  // The addresses point into the module, so none may stay in the table once it is freed.
  for (FARPROC& entry : m_table) entry = nullptr;
  if (m_module) FreeLibrary(m_module);
  m_module = nullptr;
  if (LogEnabled(PRIORITY_DEBUG)) m_log->Debug("%s::Cleanup library unloaded", m_texts.className);
}

// Takes m_lock, so it must not be called from code that already holds it, such as Load or Release.
BOOL CSessionLibrary::IsLoaded() {
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_module && m_counter != 0) return TRUE;
  if (LogEnabled(PRIORITY_INFO))
    m_log->Info("%s: Library not loaded (hModule=%d LoadCounter=%d)", m_texts.className,
                static_cast<int>(reinterpret_cast<intptr_t>(m_module)), m_counter);
  return FALSE;
}

LONG CSessionLibrary::GetLoadCounter() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_counter;
}

FARPROC CSessionLibrary::EntryPoint(size_t index) {
  FARPROC entry = index < m_count ? m_table[index] : nullptr;
  if (entry) return entry;
  if (LogEnabled(PRIORITY_DEBUG))
    m_log->Debug("%s: %s not available", m_texts.className, index < m_count ? m_entries[index].name : "?");
  SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
  return nullptr;
}

BOOL CSessionLibrary::QuerySession(size_t queryEntry, HANDLE server, DWORD session, DWORD infoClass, WCHAR** buffer,
                                   DWORD* bytes) {
  if (!IsLoaded()) return FALSE;
  // Read straight from the table, not through Entry, because an absent query is no error yet: the
  // local answer may still serve.
  auto query = queryEntry < m_count ? reinterpret_cast<PFN_QuerySessionInformation>(m_table[queryEntry]) : nullptr;
  if (query) return query(server, session, infoClass, buffer, bytes);
  // The local facts describe this machine only, so a query for an opened server fails here instead
  // of getting them.
  if (server != nullptr) {
    Entry<FARPROC>(queryEntry);  // logs and sets the error of an absent entry point
    return FALSE;
  }
  return QueryOwnSessionInformation(session, infoClass, buffer, bytes);
}

void CSessionLibrary::FreeSessionMemory(void* memory) {
  // The block may come from the local answer or from the library, and each has its own release
  // function. The local one is tried first, and a block it accepts never reaches the library's.
  if (!IsLoaded() || FreeOwnSessionInformation(memory)) return;
  auto free = reinterpret_cast<void (*)(void*)>(m_table[0]);
  if (free && memory) free(memory);
}

BOOL CSessionLibrary::GetCurrentSessionId(size_t queryEntry, DWORD& sessionId) {
  sessionId = 0xFFFFFFFFu;
  WCHAR* buffer = nullptr;
  DWORD bytes = 0;
  if (QuerySession(queryEntry, nullptr, 0xFFFFFFFFu, 4, &buffer, &bytes)) {
    // The buffer is typed as WCHAR text but holds a number here, so its four bytes are copied
    // rather than read through a cast pointer.
    if (buffer && bytes >= sizeof(DWORD)) memcpy(&sessionId, buffer, sizeof(DWORD));
    FreeSessionMemory(buffer);
    return TRUE;
  }
  if (LogEnabled(PRIORITY_ERROR)) m_log->Error("%s::GetCurrentSessionId() %s", m_texts.className, GetLastErrorText());
  return FALSE;
}

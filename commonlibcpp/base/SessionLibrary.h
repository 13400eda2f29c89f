// The process-wide binding of one remote-session library (the Remote Desktop, Citrix and VMware
// wrappers each own one): the module loaded by name on the first start-up, a load counter shared
// by every wrapper object, and the entry points resolved by name into a table. One lock guards the
// load, count and release steps, so no thread frees the library while another binds it. The table
// is read without the lock: it changes only while no object holds a count.
#pragma once

#include <mutex>
#include <vector>

#include "commonlibcpp/log/Logger.h"
#include "platform/Library.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

// The wrapper's own lines around the load. Each Debug list ends with a null; every line gets the
// library's path and the system's error text as arguments and may use them (%s) or not.
struct SessionLibraryTexts {
  const char* className;             // "CWtsApi": prefixes the shared lines
  const char* beforeLoad[3];         // Debug before LoadLibrary
  int notLoadedLevel;                // PRIORITY_ERROR or PRIORITY_INFO
  const char* notLoaded;             // the library could not be loaded
  const char* afterLoad[3];          // Debug once it is loaded
  const char* missingEntryPoints;    // Error: a required entry point is absent
  const char* ready;                 // Debug after a complete start-up, or null
};

struct SessionEntryPoint {
  const char* name;
  BOOL required;
};

class CSessionLibrary {
 public:
  CSessionLibrary(const char* logCategory, const char* path, const SessionEntryPoint* entries, size_t count,
                  const SessionLibraryTexts& texts);
  CSessionLibrary(const CSessionLibrary&) = delete;
  CSessionLibrary& operator=(const CSessionLibrary&) = delete;

  // Loads the library, or counts one more user when it is loaded. FALSE leaves the counter as it was.
  BOOL Startup();
  // Drops one count; the last one unloads the library.
  void Cleanup();
  // TRUE when the library is loaded and counted; otherwise the Info line and FALSE.
  BOOL IsLoaded();
  // The entry point of the table row; null with ERROR_CALL_NOT_IMPLEMENTED (and a Debug line) when
  // the library does not export it.
  template <typename T>
  T Entry(size_t index) {
    return reinterpret_cast<T>(EntryPoint(index));
  }

  // The session query of the table row on the server. When the library lacks it, the current
  // server's answers come from Linux's own facts (platform/OwnSession.h). FALSE while not loaded.
  BOOL QuerySession(size_t queryEntry, HANDLE server, DWORD session, DWORD infoClass, WCHAR** buffer, DWORD* bytes);
  // Frees a block of QuerySession or of another call of the library (row 0 of every table is its
  // FreeMemory); nothing while not loaded.
  void FreeSessionMemory(void* memory);
  // The current session's identifier (class 4) on the current server; 0xFFFFFFFF stays in it and
  // "<class>::GetCurrentSessionId() <error>" is logged when the query fails.
  BOOL GetCurrentSessionId(size_t queryEntry, DWORD& sessionId);

  LONG GetLoadCounter();
  CLogger* Log();
  // Whether the logger admits the priority (fetched on first use).
  BOOL LogEnabled(int priority);
  // The library's file: the configured path under $TROVANEL_ROOT.
  CString GetPath() const;

 private:
  FARPROC EntryPoint(size_t index);
  BOOL Load();
  BOOL ResolveAll();
  void Release();
  void LogLines(const char* const* lines, const char* errorText);

  const char* m_category;
  const char* m_path;
  const SessionEntryPoint* m_entries;
  size_t m_count;
  SessionLibraryTexts m_texts;
  std::mutex m_lock;
  CLogger* m_log = nullptr;
  HMODULE m_module = nullptr;
  LONG m_counter = 0;
  std::vector<FARPROC> m_table;
};

/*
 * Forwards session, process and configuration calls to the library's functions, converting text to
 * UTF-16 on the way. The constructor takes a count of the library and the destructor gives it
 * back. OpenServer sets the handle and the name that later members use: most calls pass the
 * handle, but the user configuration calls pass the name. Call checks the library and the table
 * row before a function is used, so a null from it ends the member with FALSE.
 */
#include "commonlibcpp/base/SessionServerApi.h"

#include <string>

#include "platform/CodePage.h"
#include "platform/SystemInfo.h"

namespace {
// A null text becomes an empty one, so the library gets a valid pointer in either case.
std::u16string Wide(const char* text) { return TextToUtf16(text ? text : ""); }
}  // namespace

CSessionServerApi::CSessionServerApi(CSessionLibrary& library) : m_library(library) {
  m_library.Log();
  // The result is kept because a failed Startup adds no count; a Cleanup after it would drop one
  // that belongs to another object.
  m_holdsLibrary = m_library.Startup();
}

CSessionServerApi::~CSessionServerApi() {
  // The server is closed before the count is dropped, since CloseServer needs the library still
  // loaded.
  if (m_hServer) CloseServer();
  if (m_holdsLibrary) m_library.Cleanup();
}

const SessionChannelEntries& CSessionServerApi::ChannelEntries() {
  // The values must stand in the field order of SessionChannelEntries: open, close, read, write,
  // purge input, purge output, query. Being static, the object outlives the returned reference.
  static constexpr SessionChannelEntries kChannel = {
      kSessionChannelOpen,       kSessionChannelClose,       kSessionChannelRead, kSessionChannelWrite,
      kSessionChannelPurgeInput, kSessionChannelPurgeOutput, kSessionChannelQuery};
  return kChannel;
}

BOOL CSessionServerApi::OpenServer(const char* serverName) {
  if (!m_library.IsLoaded()) return FALSE;
  if (!serverName) {
    char name[101] = {};
    // Goes in as the buffer's size, 101 bytes including the NUL. If the call fails, the server
    // name is empty but the open still succeeds.
    DWORD size = sizeof(name);
    m_serverName = GetComputerName(name, &size) ? name : "";
    m_hServer = nullptr;
    return TRUE;
  }
  auto open = Call<PFN_OpenServer>(kSessionOpenServer);
  if (!open) return FALSE;
  m_hServer = open(Wide(serverName).c_str());
  // The name changes only when the library gave a handle.
  if (m_hServer) m_serverName = serverName;
  return m_hServer != nullptr;
}

BOOL CSessionServerApi::CloseServer() {
  auto close = Call<PFN_CloseServer>(kSessionCloseServer);
  if (close) close(m_hServer);
  m_hServer = nullptr;
  // Tells whether the library exports the call, not how the close went; the handle is forgotten
  // either way.
  return close != nullptr;
}

// Disconnect and logoff share one signature, so the table row alone picks the action. The && turns
// a nonzero library result into 1.
BOOL CSessionServerApi::Control(size_t entry, HANDLE server, DWORD session, BOOL wait) {
  auto call = Call<PFN_SessionControl>(entry);
  return call && call(server, session, wait);
}

// Goes to the current server even when OpenServer has opened another one; DisconnectSession uses
// the opened handle.
BOOL CSessionServerApi::DisconnectCurrentSession(BOOL wait) { return Control(kSessionDisconnect, WTS_CURRENT_SERVER_HANDLE, WTS_CURRENT_SESSION, wait); }

BOOL CSessionServerApi::DisconnectSession(DWORD session, BOOL wait) { return Control(kSessionDisconnect, m_hServer, session, wait); }

BOOL CSessionServerApi::LogoffCurrentSession(BOOL wait) { return Control(kSessionLogoff, WTS_CURRENT_SERVER_HANDLE, WTS_CURRENT_SESSION, wait); }

BOOL CSessionServerApi::LogoffSession(DWORD session, BOOL wait) { return Control(kSessionLogoff, m_hServer, session, wait); }

BOOL CSessionServerApi::EnumerateSessions(WTS_SESSION_INFOW** list, DWORD* count) {
  auto enumerate = Call<PFN_Enumerate>(kSessionEnumerateSessions);
  // One function type serves both sessions and processes, hence the cast of the list to void**.
  // The caller releases the list with FreeMemory.
  return enumerate && enumerate(m_hServer, 0, 1, reinterpret_cast<void**>(list), count);
}

// Static, so it works from a library and a handle without an object. The library's table must have
// its process call in row kSessionEnumerateProcesses.
BOOL CSessionServerApi::EnumerateOn(CSessionLibrary& library, HANDLE server, WTS_PROCESS_INFOW** list,
                                    DWORD* count) {
  auto enumerate = library.IsLoaded() ? library.Entry<PFN_Enumerate>(kSessionEnumerateProcesses) : nullptr;
  return enumerate && enumerate(server, 0, 1, reinterpret_cast<void**>(list), count);
}

BOOL CSessionServerApi::EnumerateProcesses(WTS_PROCESS_INFOW** list, DWORD* count) {
  return EnumerateOn(m_library, m_hServer, list, count);
}

void CSessionServerApi::FreeMemory(void* memory) { m_library.FreeSessionMemory(memory); }

BOOL CSessionServerApi::QuerySessionInformation(DWORD session, DWORD infoClass, WCHAR** buffer, DWORD* bytes) {
  return m_library.QuerySession(kSessionQueryInformation, m_hServer, session, infoClass, buffer, bytes);
}

BOOL CSessionServerApi::QueryUserConfig(const char* userName, DWORD configClass, WCHAR** buffer, DWORD* bytes) {
  auto query = Call<PFN_QueryUserConfig>(kSessionQueryUserConfig);
  // The server is given by name here, which is empty until OpenServer has set it. The temporary
  // UTF-16 strings live until the call returns.
  return query && query(Wide(m_serverName).c_str(), Wide(userName).c_str(), configClass, buffer, bytes);
}

BOOL CSessionServerApi::SetUserConfig(const char* userName, DWORD configClass, const WCHAR* buffer, DWORD length) {
  auto set = Call<PFN_SetUserConfig>(kSessionSetUserConfig);
  return set && set(Wide(m_serverName).c_str(), Wide(userName).c_str(), configClass, buffer, length);
}

BOOL CSessionServerApi::SendMessage(DWORD session, const char* title, DWORD titleLength, const char* message,
                                    DWORD messageLength, DWORD style, DWORD timeout, DWORD* response, BOOL wait) {
  auto send = Call<PFN_SendMessage>(kSessionSendMessage);
  if (!send) return FALSE;
  // The given length counts UTF-8 bytes and is ignored for a null text, which becomes empty.
  std::u16string wideTitle = TextToUtf16(std::string_view(title ? title : "", title ? titleLength : 0));
  std::u16string wideMessage = TextToUtf16(std::string_view(message ? message : "", message ? messageLength : 0));
  // Lengths are taken again after the conversion, in bytes: "Grüße" comes in as 7 UTF-8 bytes,
  // becomes 5 UTF-16 units and is passed as 10.
  return send(m_hServer, session, wideTitle.c_str(), static_cast<DWORD>(wideTitle.size() * sizeof(WCHAR)),
              wideMessage.c_str(), static_cast<DWORD>(wideMessage.size() * sizeof(WCHAR)), style, timeout, response,
              wait);
}

BOOL CSessionServerApi::ShutdownSystem(DWORD flag) {
  auto call = Call<PFN_ShutdownSystem>(kSessionShutdownSystem);
  return call && call(m_hServer, flag);
}

BOOL CSessionServerApi::TerminateProcess(DWORD processId, DWORD exitCode) {
  auto call = Call<PFN_TerminateProcess>(kSessionTerminateProcess);
  return call && call(m_hServer, processId, exitCode);
}

BOOL CSessionServerApi::WaitSystemEvent(DWORD eventMask, DWORD* flags) {
  auto call = Call<PFN_WaitSystemEvent>(kSessionWaitSystemEvent);
  // The flags are written by the library alone; when the call is absent they keep the caller's
  // value.
  return call && call(m_hServer, eventMask, flags);
}

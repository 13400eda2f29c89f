// The server members that the Remote Desktop and Citrix session APIs share: their libraries export
// the same calls in the same table order (Citrix adds its shadow call at the end). Each member first
// tests that the library is loaded and that it exports the call (else FALSE, ERROR_CALL_NOT_IMPLEMENTED),
// then calls it on the object's server handle, or on the current server where the name says so.
// The object holds one count of the library from a successful construction to its destruction.
#pragma once

#include "commonlibcpp/base/SessionChannel.h"
#include "commonlibcpp/base/SessionLibrary.h"
#include "platform/String.h"
#include "platform/WtsTypes.h"

// Rows of the shared entry-point table.
enum SessionServerEntry : size_t {
  kSessionFreeMemory, kSessionCloseServer, kSessionTerminateProcess, kSessionDisconnect, kSessionLogoff,
  kSessionShutdownSystem, kSessionWaitSystemEvent, kSessionChannelOpen, kSessionChannelClose, kSessionChannelRead,
  kSessionChannelWrite, kSessionChannelPurgeInput, kSessionChannelPurgeOutput, kSessionChannelQuery,
  kSessionEnumerateServers, kSessionOpenServer, kSessionEnumerateSessions, kSessionEnumerateProcesses,
  kSessionQueryInformation, kSessionQueryUserConfig, kSessionSetUserConfig, kSessionSendMessage,
  kSessionServerEntryCount
};

class CSessionServerApi {
 public:
  explicit CSessionServerApi(CSessionLibrary& library);
  // Closes an opened server and drops the object's count.
  virtual ~CSessionServerApi();
  CSessionServerApi(const CSessionServerApi&) = delete;
  CSessionServerApi& operator=(const CSessionServerApi&) = delete;

  // The channel rows of the shared table.
  static const SessionChannelEntries& ChannelEntries();

  // With a name: the server the library opens (TRUE when it gave a handle). With null: the
  // computer's own name, handle 0 (the current server), TRUE.
  BOOL OpenServer(const char* serverName);
  BOOL CloseServer();
  BOOL DisconnectCurrentSession(BOOL wait);
  BOOL DisconnectSession(DWORD session, BOOL wait);
  BOOL LogoffCurrentSession(BOOL wait);
  BOOL LogoffSession(DWORD session, BOOL wait);
  BOOL EnumerateSessions(WTS_SESSION_INFOW** list, DWORD* count);
  BOOL EnumerateProcesses(WTS_PROCESS_INFOW** list, DWORD* count);
  void FreeMemory(void* memory);
  BOOL QuerySessionInformation(DWORD session, DWORD infoClass, WCHAR** buffer, DWORD* bytes);
  BOOL QueryUserConfig(const char* userName, DWORD configClass, WCHAR** buffer, DWORD* bytes);
  BOOL SetUserConfig(const char* userName, DWORD configClass, const WCHAR* buffer, DWORD length);
  // Title and message are UTF-8 texts of the given byte lengths; the library gets them as UTF-16.
  BOOL SendMessage(DWORD session, const char* title, DWORD titleLength, const char* message, DWORD messageLength,
                   DWORD style, DWORD timeout, DWORD* response, BOOL wait);
  BOOL ShutdownSystem(DWORD flag);
  BOOL TerminateProcess(DWORD processId, DWORD exitCode);
  BOOL WaitSystemEvent(DWORD eventMask, DWORD* flags);

  HANDLE GetServerHandle() const { return m_hServer; }
  const CString& GetServerName() const { return m_serverName; }
  BOOL HoldsLibrary() const { return m_holdsLibrary; }
  CLogger* Logger() { return m_library.Log(); }

 protected:
  // The library's entry point when it is loaded and exports it; else null (and the error set).
  template <typename T>
  T Call(size_t entry) {
    return m_library.IsLoaded() ? m_library.Entry<T>(entry) : nullptr;
  }
  BOOL Control(size_t entry, HANDLE server, DWORD session, BOOL wait);
  static BOOL EnumerateOn(CSessionLibrary& library, HANDLE server, WTS_PROCESS_INFOW** list, DWORD* count);

  CSessionLibrary& m_library;

 private:
  CString m_serverName;
  HANDLE m_hServer = nullptr;
  BOOL m_holdsLibrary = FALSE;
};

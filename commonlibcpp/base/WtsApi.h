// The Remote Desktop session API, bound at run time. On Linux the library is xrdp's channel library
// (TROVANEL_WTS_LIBRARY, under $TROVANEL_ROOT): it exports the channel calls only, so those are the
// entry points a start-up needs; the session control, enumeration, message and configuration calls
// answer FALSE with ERROR_CALL_NOT_IMPLEMENTED when the library lacks them, and the session queries
// of the current server then come from Linux's own facts (platform/OwnSession.h).
// The library is shared by every object of the process through a load counter (CSessionLibrary).
#pragma once

#include "commonlibcpp/base/SessionLibrary.h"
#include "commonlibcpp/base/SessionQueries.h"
#include "commonlibcpp/base/SessionServerApi.h"
#include "platform/WtsTypes.h"

// "Console", "ICA", "RDP", "PCoIP", "PCoIP8", "PCoIP9", else "[UnknownClientProtocolType]".
const char* GetClientProtocolTypeName(USHORT type);

class CWtsApi : public CSessionServerApi, public CSessionQueries<CWtsApi> {
 public:
  static constexpr const char* kClassName = "CWtsApi";

  CWtsApi();

  static BOOL Startup() { return Library().Startup(); }
  static void Cleanup() { Library().Cleanup(); }
  static BOOL IsLibraryLoaded() { return Library().IsLoaded(); }
  static BOOL GetCurrentSessionId(DWORD& sessionId) {
    return Library().GetCurrentSessionId(kSessionQueryInformation, sessionId);
  }
  static BOOL EnumerateLocalProcesses(WTS_PROCESS_INFOW** list, DWORD* count) {
    return EnumerateOn(Library(), WTS_CURRENT_SERVER_HANDLE, list, count);
  }
  static LONG GetLoadCounter() { return Library().GetLoadCounter(); }
  static CSessionLibrary& Library();
};

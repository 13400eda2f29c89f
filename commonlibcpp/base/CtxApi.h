// The Citrix session API, bound at run time like CWtsApi (TROVANEL_CTX_LIBRARY under $TROVANEL_ROOT).
// No such library exists on Linux: the start-up logs at Info that it could not be loaded and every
// member answers FALSE, which callers treat as a host without that software.
#pragma once

#include "commonlibcpp/base/SessionLibrary.h"
#include "commonlibcpp/base/SessionQueries.h"
#include "commonlibcpp/base/SessionServerApi.h"
#include "platform/WtsTypes.h"

// Citrix information classes beyond the shared ones.
#define WFClientDrives 17u
#define WFClientVersion 22u
#define WFClientInfo 23u

class CCtxApi : public CSessionServerApi, private CSessionQueries<CCtxApi> {
  friend class CSessionQueries<CCtxApi>;

 public:
  static constexpr const char* kClassName = "CCtxApi";

  CCtxApi();

  static BOOL Startup() { return Library().Startup(); }
  static void Cleanup() { Library().Cleanup(); }
  static BOOL IsLibraryLoaded() { return Library().IsLoaded(); }
  static BOOL GetCurrentSessionId(DWORD& sessionId) {
    return Library().GetCurrentSessionId(kSessionQueryInformation, sessionId);
  }
  static LONG GetLoadCounter() { return Library().GetLoadCounter(); }
  static CSessionLibrary& Library();

  using CSessionQueries<CCtxApi>::GetClientAddress;
  using CSessionQueries<CCtxApi>::GetClientAddressString;
  using CSessionQueries<CCtxApi>::GetClientBuildNumber;
  using CSessionQueries<CCtxApi>::GetClientDirectory;
  using CSessionQueries<CCtxApi>::GetClientName;
  using CSessionQueries<CCtxApi>::GetClientProductId;
  using CSessionQueries<CCtxApi>::GetClientHardwareId;
  using CSessionQueries<CCtxApi>::GetConnectState;
  using CSessionQueries<CCtxApi>::GetConnectStateName;
  using CSessionQueries<CCtxApi>::GetUserName;
  using CSessionQueries<CCtxApi>::GetWinStationName;

  // One query of the client record: name, directory, build, product id and hardware id.
  BOOL GetClientInfo(CString& name, CString& directory, DWORD& build, DWORD& productId, DWORD& hardwareId,
                     DWORD session);
  // "<width> x <height> (<depth> colors)", the depth "16", "256", "64K", "16M" or "[UnknownColorDepth]".
  BOOL GetClientDisplay(CString& display, DWORD session);
  BOOL EnumerateServers(const char* domainName, void** list, DWORD* count);
  BOOL ShadowSession(DWORD a, DWORD b, DWORD c);
  // "<major>.<minor>" of the client's version record (its second and third 32-bit words).
  BOOL GetClientVersionText(CString& version, DWORD session);
};

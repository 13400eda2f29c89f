// The VMware virtual-channel bridge, bound at run time like CWtsApi (TROVANEL_VDP_LIBRARY under
// $TROVANEL_ROOT). No such library exists on Linux: the start-up logs at Info that it could not be
// loaded and every member answers FALSE. The bridge knows only the current server.
#pragma once

#include "commonlibcpp/base/SessionChannel.h"
#include "commonlibcpp/base/SessionLibrary.h"
#include "commonlibcpp/base/SessionQueries.h"
#include "platform/WtsTypes.h"

class CVdpApi : private CSessionQueries<CVdpApi> {
  friend class CSessionQueries<CVdpApi>;

 public:
  static constexpr const char* kClassName = "CVdpApi";

  CVdpApi();
  virtual ~CVdpApi();
  CVdpApi(const CVdpApi&) = delete;
  CVdpApi& operator=(const CVdpApi&) = delete;

  static BOOL Startup() { return Library().Startup(); }
  static void Cleanup() { Library().Cleanup(); }
  static BOOL IsLibraryLoaded() { return Library().IsLoaded(); }
  static BOOL GetCurrentSessionId(DWORD& sessionId);
  static LONG GetLoadCounter() { return Library().GetLoadCounter(); }
  static CSessionLibrary& Library();
  static const SessionChannelEntries& ChannelEntries();

  void FreeMemory(void* memory);
  BOOL QuerySessionInformation(DWORD session, DWORD infoClass, WCHAR** buffer, DWORD* bytes);

  using CSessionQueries<CVdpApi>::GetClientAddress;
  using CSessionQueries<CVdpApi>::GetClientAddressString;
  using CSessionQueries<CVdpApi>::GetClientBuildNumber;
  using CSessionQueries<CVdpApi>::GetClientDirectory;
  using CSessionQueries<CVdpApi>::GetClientName;
  using CSessionQueries<CVdpApi>::GetClientProductId;
  using CSessionQueries<CVdpApi>::GetClientHardwareId;
  using CSessionQueries<CVdpApi>::GetOEMId;
  using CSessionQueries<CVdpApi>::GetConnectState;
  using CSessionQueries<CVdpApi>::GetConnectStateName;
  using CSessionQueries<CVdpApi>::GetDomainName;
  using CSessionQueries<CVdpApi>::GetUserName;
  using CSessionQueries<CVdpApi>::GetWinStationName;

  BOOL GetClientProtocolType(USHORT& type, DWORD session);
  // FALSE only when the library is not loaded: build, product id and hardware id start at 0, and
  // each failed query leaves its output as it was (with a Debug line).
  BOOL GetClientInfo(CString& name, CString& directory, DWORD& build, DWORD& productId, DWORD& hardwareId,
                     DWORD session);

  HANDLE GetServerHandle() const { return m_hServer; }
  CLogger* Logger() { return Library().Log(); }

 private:
  HANDLE m_hServer = nullptr;  // always the current server
  BOOL m_holdsLibrary = FALSE;
};

// Session queries and one virtual channel for code that runs inside a user's remote session, whatever
// protocol carries it: the start-up reads the session's client protocol type through the Remote
// Desktop wrapper and binds the wrapper of that protocol (RDP: CWtsApi, ICA: CCtxApi, VMware types
// 3, 8 and 9: CVdpApi); every later call goes to that wrapper. On Linux only the Remote Desktop
// library (xrdp's) exists: outside an xrdp session the type is the console's, and the Citrix and
// VMware attempts end at their missing libraries. An object serves one thread at a time.
#pragma once

#include <memory>

#include "commonlibcpp/base/CtxApi.h"
#include "commonlibcpp/base/CtxVirtualChannel.h"
#include "commonlibcpp/base/VdpApi.h"
#include "commonlibcpp/base/VdpVirtualChannel.h"
#include "commonlibcpp/base/WtsApi.h"
#include "commonlibcpp/base/WtsVirtualChannel.h"
#include "platform/Array.h"
#include "platform/String.h"

class CIndWtsCtxApi {
 public:
  explicit CIndWtsCtxApi(BOOL tryXenDesktop);
  virtual ~CIndWtsCtxApi();
  CIndWtsCtxApi(const CIndWtsCtxApi&) = delete;
  CIndWtsCtxApi& operator=(const CIndWtsCtxApi&) = delete;

  // Detects the protocol and binds its wrapper; refused (FALSE) on a started object. May return
  // FALSE with a wrapper still bound: callers test IsStarted.
  virtual BOOL Startup(BOOL tryXenDesktop);
  // Closes the open channels, drops the wrappers, protocol type 0.
  virtual void Cleanup();
  BOOL IsStarted();
  BOOL IsICA() const { return m_protocolType == 1; }
  BOOL IsRDP() const { return m_protocolType == 2; }
  BOOL IsVMware() const { return m_protocolType == 3 || m_protocolType == 8 || m_protocolType == 9; }
  USHORT GetProtocolType() const { return m_protocolType; }
  BOOL GetXenDesktopFlag() const { return m_isXenDesktop; }

  BOOL GetClientAddress(DWORD& address, DWORD session);
  BOOL GetClientAddressString(CString& address, DWORD session);
  // The current session's build number; 0 when not started or when the query fails.
  DWORD GetClientBuildNumber();
  // The current session's client folder; "[API not started]" (FALSE) when not started, empty
  // (FALSE) when the query fails.
  BOOL GetClientDirectory(CString& directory);
  BOOL GetClientInfo(CString& name, CString& directory, DWORD& build, DWORD& productId, DWORD& hardwareId,
                     DWORD session);
  BOOL GetClientName(CString& name, DWORD session);
  // Whether the session is ICA, the current build and, for ICA, whether the client is older than build 422.
  BOOL GetClientBuildInfo(BOOL& isICA, DWORD& build, BOOL& oldICAClient);
  BOOL GetConnectState(DWORD& state, DWORD session);
  // Null when not started or neither ICA nor RDP.
  const char* GetConnectStateName(DWORD session);
  // 0 when not started or of no protocol class; 0xFFFFFFFF when the query fails.
  DWORD GetCurrentSessionId();
  BOOL DisconnectSession(BOOL wait);
  BOOL LogoffSession(BOOL wait);
  BOOL ShadowSession(DWORD a, DWORD b, DWORD c);
  // ICA only: appends the letters of the client's drives of kind 2.
  BOOL GetClientDrives(CArray<BYTE>& drives);
  void GetProtocolTypeName(CString& name) const;
  // "Windows" (1), "Linux" (81), "MACOSX" (82), else "UnknownClientType <n>": a buffer of the
  // calling thread that its next call overwrites.
  static const char* GetClientTypeName(DWORD clientType);

  static BOOL QueryClientAddress(DWORD session, DWORD& address);
  static BOOL QueryClientAddressString(DWORD session, CString& address);
  static DWORD QueryCurrentSessionId();
  // Whether the host is a Citrix desktop (built with the XenDesktop attempt).
  static BOOL IsXenDesktop();

  // One channel per object, on the protocol's wrapper.
  BOOL VirtualChannelOpen(DWORD session, const char* channelName);
  // The thread's last error stays as the channel left it.
  BOOL VirtualChannelRead(DWORD timeout, char* buffer, DWORD size, DWORD* bytesRead);
  // TRUE only when every byte was written.
  BOOL VirtualChannelWrite(const char* buffer, DWORD length, DWORD* bytesWritten);
  // FALSE when no channel is open; TRUE for a session of no protocol class.
  BOOL VirtualChannelClose();

 private:
  BOOL StartConsole(BOOL tryXenDesktop);
  // Calls the wrapper of the protocol class (VMware only with kWithVmware); FALSE when not started,
  // of no class, or the wrapper is absent.
  template <bool kWithVmware, typename F>
  BOOL Dispatch(F call);
  CSessionChannel* OpenChannel() const;
  const char* ApiName() const;
  void LogProtocolType();

  std::unique_ptr<CCtxApi> m_ctxApi;
  std::unique_ptr<CWtsApi> m_wtsApi;
  std::unique_ptr<CVdpApi> m_vdpApi;
  std::unique_ptr<CCtxVirtualChannel> m_ctxChannel;
  std::unique_ptr<CWtsVirtualChannel> m_wtsChannel;
  std::unique_ptr<CVdpVirtualChannel> m_vdpChannel;
  USHORT m_protocolType = 0;
  BOOL m_isXenDesktop = FALSE;
};

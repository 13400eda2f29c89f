/*
 * Binds a session wrapper at start-up and forwards session queries and channel traffic to it. The
 * protocol type and the wrapper pointers are the shared state: the type selects the wrapper, and a
 * null pointer turns the call into a failure. Queries mostly pass through Dispatch, while the
 * channel methods pick the slot that belongs to the type. A channel can be opened only after a
 * start-up that bound its wrapper, and it is released before that wrapper. The static queries
 * build a temporary object and so run the whole detection on each call.
 */
#include "commonlibcpp/base/IndWtsCtxApi.h"

#include <cstdio>
#include <cstring>

#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/log/LogFactory.h"
#include "platform/SystemInfo.h"
#include "platform/WinError.h"

namespace {

// Stays null until the first constructor fetches the logger.
CLogger* s_log = nullptr;

#define IND_LOG(priority, ...) LOG_IF_ENABLED(s_log, priority, __VA_ARGS__)

constexpr DWORD kOldestNewICABuild = 422;
constexpr DWORD kDriveKindWanted = 2;

template <class Channel, class Api>
BOOL OpenOn(std::unique_ptr<Channel>& slot, Api* api, DWORD session, const char* name) {
  // An occupied slot is refused, so a second open cannot replace a channel in use.
  if (slot || !api) return FALSE;
  slot = std::make_unique<Channel>(*api);
  if (slot->Open(session, name)) return TRUE;
  // Emptying the slot after a failed open lets a later attempt start afresh.
  slot.reset();
  return FALSE;
}

// The wrapper's current session; 0xFFFFFFFF when it is absent or its query fails.
template <class Api>
DWORD CurrentSessionOf(const std::unique_ptr<Api>& api) {
  DWORD session = WTS_CURRENT_SESSION;
  // The query is a static function of the wrapper class; the pointer only tells whether that
  // wrapper is bound.
  if (api) Api::GetCurrentSessionId(session);
  return session;
}

}  // namespace

CIndWtsCtxApi::CIndWtsCtxApi(BOOL tryXenDesktop) {
  if (!s_log) s_log = CLogFactory::Instance().GetLogger("net.brevok.common.IndWtsCtxApi");
  // The result is dropped because a constructor cannot return it. The call also resolves to this
  // class's Startup, even while a derived object is being built.
  Startup(tryXenDesktop);
}

// The qualified name shows that this class's own Cleanup runs; an override in a derived class is
// not reached from here.
CIndWtsCtxApi::~CIndWtsCtxApi() { CIndWtsCtxApi::Cleanup(); }

void CIndWtsCtxApi::LogProtocolType() {
  IND_LOG(PRIORITY_DEBUG, "Protocol type: %d (%s)", m_protocolType, GetClientProtocolTypeName(m_protocolType));
}

// The Remote Desktop wrapper comes first because it supplies the protocol type on which the rest
// depends. ICA then replaces it, RDP keeps it, and a VMware type adds the VMware wrapper beside
// it.
BOOL CIndWtsCtxApi::Startup(BOOL tryXenDesktop) {
  IND_LOG(PRIORITY_DEBUG, "CIndWtsCtxApi::Startup");
  if (IsStarted()) {
    IND_LOG(PRIORITY_DEBUG, "!Error! IndWtsCtxApi already started");
    return FALSE;
  }
  IND_LOG(PRIORITY_DEBUG, "CIndWtsCtxApi Starting...");
  m_wtsApi = std::make_unique<CWtsApi>();
  if (!CWtsApi::IsLibraryLoaded()) {
    IND_LOG(PRIORITY_ERROR, "Unable to start WtsApi");
    // Drops the wrapper again so that IsStarted stays FALSE and Startup can be tried once more.
    Cleanup();
    return FALSE;
  }
  m_protocolType = 0;
  if (!m_wtsApi->GetClientProtocolType(m_protocolType, WTS_CURRENT_SESSION)) {
    IND_LOG(PRIORITY_ERROR, "Unable to determine client protocol type (%s)", GetLastErrorText());
    // A failed query is handled like the console type, so detection goes on in StartConsole
    // instead of ending here.
    m_protocolType = 0;
  }
  LogProtocolType();
  if (m_protocolType == 0) return StartConsole(tryXenDesktop);
  if (IsICA()) {
    // IsStarted looks at this pointer first, so it has to go before the Citrix wrapper can decide
    // the answer.
    m_wtsApi.reset();
    IND_LOG(PRIORITY_DEBUG, "Loading CtxApi...");
    m_ctxApi = std::make_unique<CCtxApi>();
    if (CCtxApi::IsLibraryLoaded()) return TRUE;
    m_ctxApi.reset();
    return FALSE;
  }
  if (IsVMware()) {
    m_vdpApi = std::make_unique<CVdpApi>();
    if (!CVdpApi::IsLibraryLoaded()) {
      IND_LOG(PRIORITY_ERROR, "Unable to start VPD api");
      // The start still succeeds, since the Remote Desktop wrapper remains bound. The type stays a
      // VMware one, so Dispatch finds no wrapper for it and returns FALSE.
      m_vdpApi.reset();
    }
  }
  return TRUE;
}

// Refines type 0 by trying VMware first and Citrix second; tryXenDesktop skips the VMware query
// even when its library is loaded. The Remote Desktop wrapper stays bound throughout, so IsStarted
// can hold whatever this returns.
BOOL CIndWtsCtxApi::StartConsole(BOOL tryXenDesktop) {
  IND_LOG(PRIORITY_INFO, "Protocol type is console.");
  IND_LOG(PRIORITY_INFO, "Trying VMWareView environment...");
  m_vdpApi = std::make_unique<CVdpApi>();
  if (CVdpApi::IsLibraryLoaded() && !tryXenDesktop) {
    IND_LOG(PRIORITY_DEBUG, "Getting client protocol type...");
    // A local receives the answer, so a failed query leaves m_protocolType at 0.
    USHORT type = 0;
    if (m_vdpApi->GetClientProtocolType(type, WTS_CURRENT_SESSION)) {
      m_protocolType = type;
      LogProtocolType();
    } else {
      m_vdpApi.reset();
    }
    return TRUE;
  }
  IND_LOG(PRIORITY_INFO, "Trying XenDesktop environment...");
  m_ctxApi = std::make_unique<CCtxApi>();
  if (!CCtxApi::IsLibraryLoaded()) {
    m_ctxApi.reset();
    return FALSE;
  }
  OSVERSIONINFOEX version{};
  // GetVersionEx reads the size to learn which structure it was given, so it must be set before
  // the call.
  version.dwOSVersionInfoSize = sizeof(version);
  if (GetVersionEx(&version) && version.wProductType == VER_NT_WORKSTATION) {
    IND_LOG(PRIORITY_DEBUG, "This is a XenDesktop environment.");
    // Type 1 makes IsICA true, which sends the later calls to the Citrix wrapper. On a server
    // system the type stays 0 and Dispatch has no wrapper to choose.
    m_protocolType = 1;
    m_isXenDesktop = TRUE;
  }
  return TRUE;
}

void CIndWtsCtxApi::Cleanup() {
  // The channels go first because each was built on one of the wrappers released below.
  m_vdpChannel.reset();
  m_ctxChannel.reset();
  m_wtsChannel.reset();
  m_wtsApi.reset();
  m_ctxApi.reset();
  m_vdpApi.reset();
  m_protocolType = 0;
}

BOOL CIndWtsCtxApi::IsStarted() {
  // The first bound wrapper decides, in this order. In a VMware session that is the Remote Desktop
  // wrapper, not the VMware one.
  if (m_wtsApi) return CWtsApi::IsLibraryLoaded();
  if (m_ctxApi) return CCtxApi::IsLibraryLoaded();
  if (m_vdpApi) return CVdpApi::IsLibraryLoaded();
  return FALSE;
}

template <bool kWithVmware, typename F>
BOOL CIndWtsCtxApi::Dispatch(F call) {
  if (!IsStarted()) return FALSE;
  if (IsICA()) return m_ctxApi && call(*m_ctxApi);
  if (IsRDP()) return m_wtsApi && call(*m_wtsApi);
  // With kWithVmware false this branch is discarded at compile time, so the call is not
  // instantiated for CVdpApi, which then need not have the method.
  if constexpr (kWithVmware) {
    if (IsVMware()) return m_vdpApi && call(*m_vdpApi);
  }
  return FALSE;
}

BOOL CIndWtsCtxApi::GetClientAddress(DWORD& address, DWORD session) {
  return Dispatch<true>([&](auto& api) { return api.GetClientAddress(address, session); });
}

BOOL CIndWtsCtxApi::GetClientAddressString(CString& address, DWORD session) {
  return Dispatch<true>([&](auto& api) { return api.GetClientAddressString(address, session); });
}

DWORD CIndWtsCtxApi::GetClientBuildNumber() {
  DWORD build = 0;
  if (!Dispatch<true>([&](auto& api) { return api.GetClientBuildNumber(build, WTS_CURRENT_SESSION); })) return 0;
  return build;
}

BOOL CIndWtsCtxApi::GetClientDirectory(CString& directory) {
  if (!IsStarted()) {
    directory = "[API not started]";
    return FALSE;
  }
  if (Dispatch<true>([&](auto& api) { return api.GetClientDirectory(directory, WTS_CURRENT_SESSION); })) return TRUE;
  // Clears whatever a failed query may have left in the caller's string.
  directory.Empty();
  return FALSE;
}

BOOL CIndWtsCtxApi::GetClientInfo(CString& name, CString& directory, DWORD& build, DWORD& productId,
                                  DWORD& hardwareId, DWORD session) {
  return Dispatch<true>(
      [&](auto& api) { return api.GetClientInfo(name, directory, build, productId, hardwareId, session); });
}

BOOL CIndWtsCtxApi::GetClientName(CString& name, DWORD session) {
  return Dispatch<true>([&](auto& api) { return api.GetClientName(name, session); });
}

BOOL CIndWtsCtxApi::GetClientBuildInfo(BOOL& isICA, DWORD& build, BOOL& oldICAClient) {
  isICA = FALSE;
  build = 0;
  if (!IsStarted()) return FALSE;
  isICA = IsICA();
  build = GetClientBuildNumber();
  // Written for ICA alone, so the caller must initialise it. Build 421 counts as old and 422 does
  // not; a failed build query gives 0 and therefore counts as old.
  if (isICA) oldICAClient = build < kOldestNewICABuild;
  return TRUE;
}

BOOL CIndWtsCtxApi::GetConnectState(DWORD& state, DWORD session) {
  return Dispatch<false>([&](auto& api) { return api.GetConnectState(state, session); });
}

const char* CIndWtsCtxApi::GetConnectStateName(DWORD session) {
  const char* name = nullptr;
  // The lambda stores the pointer and reports only whether there is one; if no wrapper is called,
  // name stays null.
  Dispatch<false>([&](auto& api) { return (name = api.GetConnectStateName(session)) != nullptr; });
  return name;
}

DWORD CIndWtsCtxApi::GetCurrentSessionId() {
  // Dispatch is not used here because its FALSE could not tell "no session class" (0) from a
  // failed query (0xFFFFFFFF).
  if (!IsStarted()) return 0;
  if (IsICA()) return CurrentSessionOf(m_ctxApi);
  if (IsRDP()) return CurrentSessionOf(m_wtsApi);
  if (IsVMware()) return CurrentSessionOf(m_vdpApi);
  return 0;
}

BOOL CIndWtsCtxApi::DisconnectSession(BOOL wait) {
  return Dispatch<false>([&](auto& api) { return api.DisconnectCurrentSession(wait); });
}

BOOL CIndWtsCtxApi::LogoffSession(BOOL wait) {
  return Dispatch<false>([&](auto& api) { return api.LogoffCurrentSession(wait); });
}

BOOL CIndWtsCtxApi::ShadowSession(DWORD a, DWORD b, DWORD c) {
  return IsStarted() && IsICA() && m_ctxApi && m_ctxApi->ShadowSession(a, b, c);
}

BOOL CIndWtsCtxApi::GetClientDrives(CArray<BYTE>& drives) {
  if (!IsStarted() || !IsICA()) return FALSE;
  WCHAR* buffer = nullptr;
  DWORD bytes = 0;
  if (!m_ctxApi || !m_ctxApi->QuerySessionInformation(WTS_CURRENT_SESSION, WFClientDrives, &buffer, &bytes))
    return TRUE;
  const BYTE* record = reinterpret_cast<const BYTE*>(buffer);
  DWORD count = 0;
  if (buffer && bytes >= 8) memcpy(&count, record + 4, sizeof(count));
  // The count sits at offset 4 and 8-byte entries follow from offset 8. Both the count and the
  // returned size limit the loop: 24 bytes hold entries 0 and 1, while entry 2 would need 32.
  for (DWORD i = 0; i < count && 8 + 8 * (static_cast<size_t>(i) + 1) <= bytes; ++i) {
    const BYTE* entry = record + 8 + 8 * static_cast<size_t>(i);
    DWORD kind;
    memcpy(&kind, entry + 4, sizeof(kind));
    if (kind == kDriveKindWanted) drives.Add(entry[0]);
  }
  // The buffer goes back to the wrapper only now, as record and entry point into it.
  m_ctxApi->FreeMemory(buffer);
  return TRUE;
}

void CIndWtsCtxApi::GetProtocolTypeName(CString& name) const { name = GetClientProtocolTypeName(m_protocolType); }

const char* CIndWtsCtxApi::GetClientTypeName(DWORD clientType) {
  thread_local char text[100];
  switch (clientType) {
    case 1: snprintf(text, sizeof(text), "Windows"); break;
    case 81: snprintf(text, sizeof(text), "Linux"); break;
    case 82: snprintf(text, sizeof(text), "MACOSX"); break;
    default: snprintf(text, sizeof(text), "UnknownClientType %u", clientType); break;
  }
  return text;
}

BOOL CIndWtsCtxApi::QueryClientAddress(DWORD session, DWORD& address) {
  CIndWtsCtxApi api(FALSE);
  return api.GetClientAddress(address, session);
}

BOOL CIndWtsCtxApi::QueryClientAddressString(DWORD session, CString& address) {
  CIndWtsCtxApi api(FALSE);
  return api.GetClientAddressString(address, session);
}

DWORD CIndWtsCtxApi::QueryCurrentSessionId() {
  CIndWtsCtxApi api(FALSE);
  return api.GetCurrentSessionId();
}

BOOL CIndWtsCtxApi::IsXenDesktop() {
  // TRUE skips the VMware query. The flag is set in StartConsole alone, so a session that already
  // reports another protocol type gives FALSE.
  CIndWtsCtxApi api(TRUE);
  return api.m_isXenDesktop;
}

CSessionChannel* CIndWtsCtxApi::OpenChannel() const {
  if (IsICA()) return m_ctxChannel.get();
  if (IsRDP()) return m_wtsChannel.get();
  if (IsVMware()) return m_vdpChannel.get();
  return nullptr;
}

const char* CIndWtsCtxApi::ApiName() const {
  if (IsVMware()) return "VdpApi";
  if (IsRDP()) return "WtsApi";
  if (IsICA()) return "CtxApi";
  return "None";
}

BOOL CIndWtsCtxApi::VirtualChannelOpen(DWORD session, const char* channelName) {
  // IsStarted is not asked: a missing wrapper arrives as null and OpenOn refuses it.
  if (IsICA()) return OpenOn(m_ctxChannel, m_ctxApi.get(), session, channelName);
  if (IsRDP()) return OpenOn(m_wtsChannel, m_wtsApi.get(), session, channelName);
  if (IsVMware()) return OpenOn(m_vdpChannel, m_vdpApi.get(), session, channelName);
  return FALSE;
}

BOOL CIndWtsCtxApi::VirtualChannelRead(DWORD timeout, char* buffer, DWORD size, DWORD* bytesRead) {
  CSessionChannel* channel = OpenChannel();
  if (!channel) return FALSE;
  ULONG read = 0;
  BOOL ok = channel->Read(timeout, buffer, size, &read);
  // The error is kept before the logging, which might change it, and is put back at the end.
  DWORD error = ok ? ERROR_SUCCESS : GetLastError();
  if (!ok) IND_LOG(PRIORITY_ERROR, "Unable to read in Virtual channel (%s)", GetErrorText(error));
  if (bytesRead) *bytesRead = read;
  IND_LOG(PRIORITY_DEBUG, "VirtualChannelRead %u bytes (buf=%d bytes), ret=%d (API used:%s)", read,
          static_cast<int>(size), ok, ApiName());
  SetLastError(error);
  return ok;
}

BOOL CIndWtsCtxApi::VirtualChannelWrite(const char* buffer, DWORD length, DWORD* bytesWritten) {
  IND_LOG(PRIORITY_DEBUG, "VirtualChannelWrite %u bytes to write (API used:%s)", length, ApiName());
  CSessionChannel* channel = OpenChannel();
  if (!channel) return FALSE;
  ULONG written = 0;
  BOOL ok = channel->Write(buffer, length, &written);
  DWORD error = ok ? ERROR_SUCCESS : GetLastError();
  if (!ok) IND_LOG(PRIORITY_ERROR, "Unable to write %u bytes in Virtual channel (%s)", length, GetErrorText(error));
  if (bytesWritten) *bytesWritten = written;
  IND_LOG(PRIORITY_DEBUG, "VirtualChannelWrite %u bytes written (API used:%s)", written, ApiName());
  if (written != length)
    IND_LOG(PRIORITY_ERROR, "VirtualChannelWrite %u bytes written instead of %u bytes requested (API used:%s)",
            written, length, ApiName());
  SetLastError(error);
  // A short write fails even if the channel reported success: 100 of 200 bytes gives FALSE with a
  // last error of ERROR_SUCCESS.
  return ok && written == length;
}

BOOL CIndWtsCtxApi::VirtualChannelClose() {
  if (!IsICA() && !IsRDP() && !IsVMware()) return TRUE;
  CSessionChannel* channel = OpenChannel();
  if (!channel) return FALSE;
  // The result is taken before the resets destroy the channel. The slot is emptied even when the
  // close fails, so a new channel can be opened.
  BOOL ok = channel->Close();
  m_ctxChannel.reset();
  m_wtsChannel.reset();
  m_vdpChannel.reset();
  return ok;
}

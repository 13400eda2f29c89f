/*
 * Routes one parsed HTTP request to its handler, and gives the handlers their means to answer and
 * to reach the print service. HandleRequest splits the path, takes the administration gate from
 * the peer and walks the route table; handlers reply through SendReply or SendFile, and pair
 * ConnectPrintService with DisconnectPrintService. The converter path and the service's own
 * listener are shared by the whole process, each under its own lock, while the other state belongs
 * to one connection. The peer must therefore be set before a request is handled, and the listener
 * before a print-service connection is made.
 */
#include "service/mobile/SockHTTPServerTrovanel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "commonlibcpp/net/HTTPLogMask.h"
#include "commonlibcpp/net/SockAddress.h"
#include "commonlibcpp/net/SocketOwner.h"
#include "platform/SystemTime.h"
#include "platform/WinError.h"
#include "productcommon/common/TrovanelCommon.h"
#include "productcommon/settings/Settings.h"
#include "service/mobile/MobileLog.h"

namespace {

std::mutex g_convertersLock;
// GetImageConverterPath returns this text until SetImageConverterPath is called.
CString g_imageConverterPath = "FileToPDF_command_not_defined";

std::mutex g_ownListenerLock;
// Empty while the service protocol listens on every address.
CString g_ownListenerAddress;
CString g_ownListenerPort = "4558";

// Where a print-service setting that names this host leads: the service's own protocol listener, at its
// address unless it listens on every address, and at its port unless the setting names one.
void AimAtOwnListener(CString& host, CString& port) {
  std::lock_guard<std::mutex> held(g_ownListenerLock);
  if (!g_ownListenerAddress.IsEmpty()) host = g_ownListenerAddress;
  if (port.IsEmpty()) port = g_ownListenerPort;
}

// A print service on this host is taken only from a socket of root's or of the service's own account:
// another account may listen on an address or port of this host that the service does not hold.
BOOL IsPrintServiceSocket(SOCKET connected, const CString& at, CString& reason) {
  uid_t owner = 0;
  if (!CSocketOwner::FindServer(connected, owner)) {
    reason = "the socket at " + at + " names no account";
    return FALSE;
  }
  if (owner == 0 || owner == geteuid()) return TRUE;
  reason.Format("the socket at %s belongs to uid %u, not the print service", at.GetString(), static_cast<unsigned>(owner));
  return FALSE;
}

}  // namespace

CSockHTTPServerTrovanel::CSockHTTPServerTrovanel(UINT connection) {
  MobileLog();
  SetConnectionId(connection);
}

void CSockHTTPServerTrovanel::SetImageConverterPath(LPCTSTR path) {
  std::lock_guard<std::mutex> held(g_convertersLock);
  g_imageConverterPath = path;
}

CString CSockHTTPServerTrovanel::GetImageConverterPath() {
  std::lock_guard<std::mutex> held(g_convertersLock);
  return g_imageConverterPath;
}

void CSockHTTPServerTrovanel::SetOwnServiceListener(LPCTSTR host, LPCTSTR port) {
  ULONG address = CSockAddress(host, nullptr).GetIPv4();
  std::lock_guard<std::mutex> held(g_ownListenerLock);
  g_ownListenerAddress = address == INADDR_ANY || address == INADDR_NONE ? CString() : IPv4ToText(address);
  g_ownListenerPort = port;
}

BOOL CSockHTTPServerTrovanel::IsGateOpen(Gate gate) const {
  if (gate == Gate::kNone) return TRUE;
  // The setting opens the statistics gate alone; when it is off, that gate asks for an
  // administrator like the other one.
  if (gate == Gate::kStatistics && RegGetHKLMTrovanelSvcAPIAuthenticationDisabled()) return TRUE;
  return m_adminGate;
}

BOOL CSockHTTPServerTrovanel::HandleRequest() {
  static const Route kRoutes[] = {
      {"/version", Gate::kNone, &CSockHTTPServerTrovanel::HandleVersionPage},
      {"/sessions", Gate::kAdministration, &CSockHTTPServerTrovanel::HandleSessionsPage},
      {"/users", Gate::kAdministration, &CSockHTTPServerTrovanel::HandleUsersRequest},
      {"/userinfo", Gate::kAdministration, &CSockHTTPServerTrovanel::HandleUserInfoRequest},
      {"/tvmobile", Gate::kNone, &CSockHTTPServerTrovanel::HandleMobileRequest},
      {"/upload", Gate::kNone, &CSockHTTPServerTrovanel::HandleUploadRequest},
      {"/api", Gate::kStatistics, &CSockHTTPServerTrovanel::HandleAPIRequest},
      {"/trovanelstats", Gate::kNone, &CSockHTTPServerTrovanel::HandleStatsRequest},
  };
  // TRUE without a reply: FALSE would make the base answer 404 on a connection that has lost its
  // place.
  if (m_requestArrived && !m_requestArrived()) return TRUE;
  UINT id = GetConnectionId();
  const CString& url = m_request.m_urlPath;
  MOBILE_LOG(PRIORITY_INFO, "[%u] Requesting on '%s'...", id, url.GetString());
  ULONGLONG start = GetTickCount64();
  // IsGateOpen reads this member, so it must be set before the route loop.
  m_adminGate = m_peer.administrator;
  // The search starts behind the leading slash: "/tvmobile/fileprint" has its next one at 9,
  // giving "/tvmobile" and "fileprint", while "/version" has none and is the directory as a whole,
  // with an empty page path.
  int slash = url.GetLength() > 1 ? url.Find('/', 1) : -1;
  m_virtualDirectory = slash < 0 ? url : url.Left(slash);
  m_request.m_pagePath = slash < 0 ? CString() : url.Mid(slash + 1);
  MOBILE_LOG(PRIORITY_INFO, "[%u] Virtual directory :'%s', PagePath:'%s'", id, m_virtualDirectory.GetString(),
             m_request.m_pagePath.GetString());
  for (const Route& route : kRoutes) {
    // A closed gate is passed over just like a name that does not match, so the client gets the
    // same answer for a refused route as for an unknown one.
    if (m_virtualDirectory != route.directory || !IsGateOpen(route.gate)) continue;
    BOOL result = (this->*route.handler)();
    MOBILE_LOG(PRIORITY_INFO, "[%u] Request on '%s' processed in %u ms.", id, url.GetString(),
               static_cast<unsigned>(GetTickCount64() - start));
    return result;
  }
  MOBILE_LOG(PRIORITY_ERROR, "[%u] Unknown virtual directory '%s' (peer %s).", id, m_virtualDirectory.GetString(),
             m_peer.Describe().GetString());
  return FALSE;
}

BOOL CSockHTTPServerTrovanel::ConnectPrintService(CTrovanelSockZ& client, CString& error) {
  CString host, port;
  CTrovanelCommon::SplitHostPort(RegGetHKLMTrovanelSvcMobileServerTrovanelServers(), "", host, port);
  ULONG address = CSockAddress(host, nullptr).GetIPv4();
  BOOL onThisHost = address != INADDR_NONE && IsOwnIPv4Address(address);
  // This comes before the default port is filled in: otherwise the port would no longer be empty,
  // and a listener on another port than 4558 would be missed.
  if (onThisHost) AimAtOwnListener(host, port);
  if (port.IsEmpty()) port = "4558";
  MOBILE_LOG(PRIORITY_INFO, "[%u] Connecting to TrovanelS '%s:%s'...", GetConnectionId(), host.GetString(),
             port.GetString());
  CString reason;
  if (!client.Connect(host, port)) {
    reason = client.GetLastError();
  } else if (onThisHost && !IsPrintServiceSocket(client.GetSocket(), host + ":" + port, reason)) {
    client.Close();
  } else {
    // Only an accepted connection enters the wake list; the entry must be released again by
    // DisconnectPrintService.
    if (m_wakeList) m_printServiceEntry = m_wakeList->Add(client.GetSocket());
    return TRUE;
  }
  error.Format("Unable to connect to TrovanelS %s:%s (%s)", host.GetString(), port.GetString(), reason.GetString());
  return FALSE;
}

void CSockHTTPServerTrovanel::DisconnectPrintService(CTrovanelSockZ& client) {
  // The entry's descriptor would keep the connection open past the close.
  m_printServiceEntry.Release();
  client.Close();
}

BOOL CSockHTTPServerTrovanel::SendReply(unsigned status, const CString& contentType, const CString& body) {
  CHTTPResponseHeader header;
  header.Build(static_cast<int>(status), body.GetLength(), m_request.m_keepAlive, GetServerName(), contentType);
  return SendResponse(header.GetText().c_str(), body);
}

void CSockHTTPServerTrovanel::LogQueryParams() const {
  CArray<CHTTPRequestParam> params;
  m_request.GetQueryParams(params);
  for (INT_PTR i = 0; i < params.GetSize(); ++i) {
    // The value is logged as MaskedValue gives it for the parameter's name, never directly, so
    // that secrets in a query stay out of the log.
    MOBILE_LOG(PRIORITY_DEBUG, "[%u]   QueryString param[%u/%u]:[%s]=[%s]", GetConnectionId(),
               static_cast<unsigned>(i + 1), static_cast<unsigned>(params.GetSize()), params[i].m_name.GetString(),
               MaskedValue(params[i].m_name.str(), params[i].m_value).GetString());
  }
}

std::string CSockHTTPServerTrovanel::MaskedBody(const char* body, size_t length) {
  // A null body counts as empty whatever length is given, since a view must not span a null
  // pointer.
  return MaskEntityForDump(std::string_view(body ? body : "", body ? length : 0), "application/json");
}

BOOL CSockHTTPServerTrovanel::SendFile(const CString& path, const CString& contentType, unsigned& bytesSent,
                                       const CString& extraHeader) {
  bytesSent = 0;
  int descriptor = open(path, O_RDONLY | O_CLOEXEC);
  struct stat status {};
  // Opening a directory for reading succeeds, so the type is checked as well; a directory is
  // reported as ERROR_FILE_NOT_FOUND.
  if (descriptor < 0 || fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    DWORD code = descriptor < 0 ? Win32ErrorFromErrno(errno) : ERROR_FILE_NOT_FOUND;
    if (descriptor >= 0) close(descriptor);
    SetLastError(code);
    return FALSE;
  }
  CHTTPResponseHeader header;
  // The closing blank line is held back so that extraHeader can still join the header; it is added
  // by hand below.
  header.SetFinalBlankLine(FALSE);
  header.Build(200, static_cast<int>(status.st_size), m_request.m_keepAlive, GetServerName(), contentType);
  if (!extraHeader.IsEmpty()) header.AddText(extraHeader);
  std::string text = header.GetText() + "\r\n";
  MobileDump(PRIORITY_DEBUG, "ResponseHeader", text.data(), text.size());
  BOOL sent = SendResponse(text.c_str(), nullptr);
  char buffer[65536];
  // Sends the file block by block, so its size does not matter to memory: 150,000 bytes go as
  // 65,536, 65,536 and 18,928. An interrupted read is repeated, and a block sent only in part ends
  // the loop and is not counted in bytesSent.
  while (sent) {
    ssize_t count = read(descriptor, buffer, sizeof(buffer));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    int put = 0;
    sent = Send(buffer, static_cast<int>(count), &put) && put == count;
    if (sent) bytesSent += static_cast<unsigned>(count);
  }
  close(descriptor);
  if (!sent) {
    MOBILE_LOG(PRIORITY_ERROR, "[%u] Unable to transmit file '%s' (%s)", GetConnectionId(), path.GetString(),
               GetErrorText().GetString());
  }
  // TRUE even after a failed transmission: the header may already be out, so the caller must not
  // send another reply. Whether the bytes went out shows in bytesSent.
  return TRUE;
}

// The thread of one HTTP connection: the daemon's server object with the service's upload limit, the
// work folder for uploads and who the peer is by the service's peer policy.
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "commonlibcpp/base/SystemUtils.h"
#include "commonlibcpp/net/SocketWakeList.h"
#include "platform/SystemTime.h"
#include "service/mobile/HTTPSession.h"
#include "service/mobile/LogonThrottle.h"
#include "service/mobile/SockHTTPServerTrovanel.h"
#include "service/program/PeerPolicy.h"
#include "service/program/ServiceConfig.h"
#include "service/program/ServiceWorker.h"
#include "service/program/WinService.h"
#include "service/tunnel/ProxyLine.h"

namespace {

// How long the first bytes of a connection are waited for, to see whether a PROXY line comes.
const DWORD kProxyLineWait = 5000;
// What the request buffers of all connections may hold beyond their first blocks together: 256 MB,
// or four requests at the upload limit when that is more; one source a quarter of it (at least one
// request at the limit).
const ULONGLONG kRequestMemory = 256ull << 20;

CHTTPMemoryBudget& RequestMemory(ULONGLONG requestLimit) {
  static CHTTPMemoryBudget budget(kRequestMemory);
  ULONGLONG total = std::max(kRequestMemory, 4 * requestLimit);
  budget.SetLimits(total, total / 4);
  return budget;
}

// Answers 400 before any request was read; the unread bytes are taken off (briefly) so that the close
// does not reset the connection and lose the answer.
void RefuseConnection(CSockHTTPServerTrovanel& server) {
  const char body[] = "<HTML>Error 400</HTML>";
  CHTTPResponseHeader header;
  header.Build(400, static_cast<int>(sizeof(body) - 1), FALSE, server.GetServerName(), "text/html");
  server.SendResponse(header.GetText().c_str(), body);
  shutdown(server.GetSocket(), SHUT_WR);
  char drained[4096];
  for (int i = 0; i < 16; ++i) {
    pollfd wait{server.GetSocket(), POLLIN, 0};
    if (poll(&wait, 1, 100) <= 0 || recv(server.GetSocket(), drained, sizeof(drained), 0) <= 0) break;
  }
}

// The peer by the policy; through the tunnel, the client its PROXY line names, whose place the
// connection takes then (the tunnel's own place was an administrator's). FALSE when the connection
// starts with a PROXY line that is refused (answered 400 here), or the client has no place.
BOOL IdentifyHTTPPeer(CSockHTTPServerTrovanel& server, ConnectionRecord& record, SessionPeer& peer) {
  peer = record.peer;
  in_addr remote{};
  inet_pton(AF_INET, peer.address, &remote);
  BOOL fromTunnel = CProxyLine::IsTunnelPeer(ntohl(remote.s_addr), peer.accountKnown, peer.uid, geteuid());
  CProxyLine line;
  CString error;
  switch (line.Receive(record.socket, fromTunnel, kProxyLineWait, error)) {
    case CProxyLine::Outcome::Taken:
      peer = record.policy->IdentifyAddress(line.GetSourceAddress(), line.GetSourcePort());
      SVC_LOG(PRIORITY_INFO, "[%u] HTTP client through the tunnel: %s", record.connection, peer.Describe().GetString());
      if (!record.place.MoveTo(peer, record.connection)) return FALSE;
      record.place.AwaitRequest(record.socket, server.GetLastReceive());
      return TRUE;
    case CProxyLine::Outcome::Refused:
      SVC_LOG(PRIORITY_WARN, "[%u] HTTP connection from %s refused: %s", record.connection, peer.Describe().GetString(),
              error.GetString());
      RefuseConnection(server);
      return FALSE;
    default:
      return TRUE;
  }
}

}  // namespace

CString GetHTTPDListenHost(const CServiceConfig& config) { return config.GetHTTPDHost(); }

BOOL IsVouchedHTTPSource(const CString& address) {
  return CLogonThrottle::Instance().HasSignedIn(address, GetTickCount64()) ||
         CHTTPSessions::Instance().IsUsedFrom(address);
}

void HTTPDConnectionThread(ConnectionRecord* owned) {
  std::unique_ptr<ConnectionRecord> record(owned);
  CSocketWakeList::Entry wakeEntry = record->wakeList->Add(record->socket);
  ULONGLONG start = GetTickCount64();
  DWORD limit = record->config->UploadMaxFileSize;
  CSockHTTPServerTrovanel server(record->connection);
  server.Attach(record->socket, FALSE, "");
  // A request of the whole limit (the log-on's uploadMaxFileSize) and the buffer's terminator.
  ULONGLONG bufferSize = static_cast<ULONGLONG>(limit) * 1024000u + 1;
  server.SetUploadLimit(limit);
  server.SetTempFolder(GetEnvVar("TROVANELSVCWORKDIR"));
  server.SetTempPrefix("tvm");
  server.SetWakeList(record->wakeList);
  // A stranger's place may go to a newcomer until its request has come whole; while bytes of it are
  // arriving (the server stamps each receive), only when its address is the busiest of its network, two
  // places more than the newcomer's.
  record->place.AwaitRequest(record->socket, server.GetLastReceive());
  server.SetRequestArrived([&record] { return record->place.RequestReceived(); });
  SessionPeer client;
  BOOL accepted = FirstByteInTime(*record, "HTTP") && IdentifyHTTPPeer(server, *record, client);
  server.SetPeer(client);
  server.GetRequest().AllocateBuffer(bufferSize, &RequestMemory(bufferSize), client.Source());
  CSockAddress localAddress, peerAddress;
  CSockPort localPort, peerPort;
  server.GetSockName(localAddress, localPort);
  server.GetPeerName(peerAddress, peerPort);
  CString local = localAddress.GetText(FALSE, 0, 0), peer = peerAddress.GetText(FALSE, 0, 0);
  SVC_LOG(PRIORITY_INFO, "[%u] starting a new HTTPD thread %s:%u from %s:%u (UploadMaxFileSize:%uMB)",
          record->connection, local.GetString(), localPort.GetPort(), peer.GetString(), peerPort.GetPort(), limit);
  if (accepted && !server.ProcessConnection(record->service->GetStopEvent())) {
    SVC_LOG(PRIORITY_ERROR, "[%u] HTTP server error (%s)", record->connection, server.GetErrorText().GetString());
  }
  if (record->place.Evicted()) {
    SVC_LOG(PRIORITY_INFO, "[%u] HTTP connection from %s closed: its place went to a newer connection before a whole "
            "request came", record->connection, client.Describe().GetString());
  }
  // Given back before the socket closes: while the place awaits a request, the budget may shut it down.
  record->place.Release();
  wakeEntry.Release();
  server.Close();
  SVC_LOG(PRIORITY_INFO, "[%u] Ending HTTPD thread - disconnection: local:%s:%u remote:%s:%u (processed in %u ms)",
          record->connection, local.GetString(), localPort.GetPort(), peer.GetString(), peerPort.GetPort(),
          static_cast<unsigned>(GetTickCount64() - start));
}

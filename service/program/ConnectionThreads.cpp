// The thread of one service-protocol connection: the session, its statistics, and what the peer asked
// for the service when the session ends (exit or restart).
#include <poll.h>

#include <memory>

#include "commonlibcpp/log/LogFactory.h"
#include "commonlibcpp/net/SocketWakeList.h"
#include "platform/SystemTime.h"
#include "productcommon/common/TrovanelCommon.h"
#include "service/program/PeerPolicy.h"
#include "service/program/ServiceConfig.h"
#include "service/program/ServiceRestart.h"
#include "service/program/ServiceWorker.h"
#include "service/program/WinService.h"
#include "service/session/SockZServerSession.h"

namespace {

// Wire bytes as a percentage of the data they carried: 250 bytes for 1,000 of data give 25.0, and
// more than 100 means the transfer grew. A direction without data gives 0.0 instead of a division
// by zero.
double Ratio(DWORD compressed, DWORD inflated) {
  return inflated == 0 ? 0.0 : static_cast<double>(compressed) * 100.0 / static_cast<double>(inflated);
}

// Restart wins when the session asked for both. The two-second wait runs on the connection's own
// thread, so a join of that thread lasts as long.
void ActOnRequests(const CSockZServerSession& session, UINT connection, CWinService* service) {
  BOOL console = service->IsConsoleMode();
  if (session.IsRestartRequested()) {
    SVC_LOG(PRIORITY_INFO, "[%u] Wanting to restart, waiting for %u seconds (ConsoleMode:%u, RestartHidden:%u)...",
            connection, 2u, static_cast<unsigned>(console), static_cast<unsigned>(session.IsRestartHidden()));
    Sleep(2000);
    RequestServiceRestart(service);
  } else if (session.IsExitRequested()) {
    SVC_LOG(PRIORITY_INFO, "[%u] Wanting to exit, waiting for %u seconds (ConsoleMode:%u)...", connection, 2u,
            static_cast<unsigned>(console));
    Sleep(2000);
    SVC_LOG(PRIORITY_INFO, "%s", "Setting server wants to stop event.");
    service->RequestStop();
  }
}

}  // namespace

// Polls without reading, so the first byte is still there for the session. A known peer passes
// without a wait. A hang-up, or a shutdown by the wake list, also ends the poll with TRUE and is
// left for the next read to meet, so a stop need not sit out the time-out.
BOOL FirstByteInTime(const ConnectionRecord& record, LPCTSTR protocol) {
  const SessionPeer& peer = record.peer;
  if (peer.IsKnown()) return TRUE;
  DWORD seconds = record.policy->GetHTTPDFirstByteTimeout();
  pollfd wait{record.socket, POLLIN, 0};
  // The product is taken only below 3600 seconds, so it fits poll's int: 5 seconds give 5000 ms,
  // 3600 or more give one hour. A negative value would make poll wait without end.
  if (poll(&wait, 1, static_cast<int>(seconds < 3600 ? seconds * 1000 : 3600000)) > 0) return TRUE;
  SVC_LOG(PRIORITY_WARN, "[%u] %s connection from %s closed: no request within %u seconds", record.connection, protocol,
          peer.Describe().GetString(), seconds);
  return FALSE;
}

void TrovanelDConnectionThread(ConnectionRecord* owned) {
  std::unique_ptr<ConnectionRecord> record(owned);
  CSocketWakeList::Entry wakeEntry = record->wakeList->Add(record->socket);
  WORD language = record->config->Language;
  CSockZServerSession session(record->socket,
                              FormatString("SockZ %u-%u", static_cast<unsigned>(record->socket), record->connection));
  session.SetConnectionNumber(record->connection);
  session.SetWorkFolder(GetServiceWorkDir(record->service->IsConsoleMode()));
  session.SetPeer(record->peer);
  session.SetIdleTimeout(record->policy->GetReceiveTimeout());
  // A peer of no standing is served for the receive time-out in all: calls now and then keep no place.
  if (!record->peer.IsKnown()) session.SetLifeTime(record->policy->GetReceiveTimeout());
  session.SetWakeList(record->wakeList);
  CSockAddress localAddress, peerAddress;
  CSockPort localPort, peerPort;
  // Both ends are read while the socket is open, because the last log line names them again after
  // CloseSocket.
  session.GetSockName(localAddress, localPort);
  session.GetPeerName(peerAddress, peerPort);
  CString local = localAddress.GetText(FALSE, 0, 0), peer = peerAddress.GetText(FALSE, 0, 0);
  SVC_LOG(PRIORITY_INFO, "%s", CTrovanelCommon::FormatMessageNoLevel(language, 77, record->connection, local.GetString(),
                                                                      localPort.GetPort(), peer.GetString(),
                                                                      peerPort.GetPort()));
  session.ResetStatistics();
  // A stranger that stayed silent skips ServerMode and its error line, but still runs through the
  // closing steps below.
  if (FirstByteInTime(*record, "TrovanelD") && !session.ServerMode(record->pdfQueue, record->service->GetStopEvent())) {
    SVC_LOG(PRIORITY_ERROR, "%s", CTrovanelCommon::FormatMessageNoLevel(language, 79, record->connection,
                                                                         session.GetLastError().GetString()));
  }
  // The wake list holds a duplicate of the socket, and closing one descriptor does not end a
  // connection while another is open. The entry therefore goes first; left to the end of the
  // function, it would outlast the wait in ActOnRequests.
  wakeEntry.Release();
  session.CloseSocket();
  SVC_LOG(PRIORITY_INFO, "%s", CTrovanelCommon::FormatMessageNoLevel(
                                   language, 82, record->connection, session.GetDataBytesSent(), session.GetBytesSent(),
                                   Ratio(session.GetBytesSent(), session.GetDataBytesSent())));
  SVC_LOG(PRIORITY_INFO, "%s", CTrovanelCommon::FormatMessageNoLevel(
                                   language, 83, record->connection, session.GetDataBytesReceived(),
                                   session.GetBytesReceived(), Ratio(session.GetBytesReceived(), session.GetDataBytesReceived())));
  // Comes after the close, so the peer's connection does not last through the two-second wait; the
  // record, and the place in it, do.
  ActOnRequests(session, record->connection, record->service);
  SVC_LOG(PRIORITY_INFO, "%s", CTrovanelCommon::FormatMessageNoLevel(language, 80, record->connection, local.GetString(),
                                                                      localPort.GetPort(), peer.GetString(),
                                                                      peerPort.GetPort()));
}

// The print service's worker: the start-up (environment, folders, logging, event log, settings,
// modules), the listeners, and the main loop that answers discovery and runs the periodic tasks until
// the stop event; then the stop sequence. The TCP listeners' connections are accepted by threads of their
// own (CAcceptThreads), and each is served (ConnectionThreads.cpp) on the thread that accepted it.
//
// Folders, as a service and in the console alike: the settings TrovanelSvcWorkDir and TrovanelSvcLogDir,
// by default $TROVANEL_ROOT/var/lib/trovanel/TrovanelSvcWorkDir and $TROVANEL_ROOT/var/log/trovanel/
// TrovanelSvcLogDir; both are made private to the service's account (0700).
// The main loop waits in poll on the discovery socket, 50 ms at a time, so that the stop event ends it at once;
// the periodic tasks compare their due times at every turn.
#pragma once

#include <utility>
#include <vector>

#include "commonlibcpp/log/Logger.h"
#include "platform/ListenerSockets.h"
#include "platform/SocketUnits.h"
#include "platform/String.h"
#include "platform/Win32Types.h"
#include "platform/WinSock.h"
#include "service/program/AcceptThreads.h"
#include "service/program/ConnectionBudget.h"
#include "service/session/SessionPeer.h"

class CWinService;
class CServiceConfig;
class CPeerPolicy;
class CSock;
class CPDFQueue;
class CSocketWakeList;

DWORD ServiceWorker(CWinService* service);

// The service's logger ("net.brevok.Trovanel.TrovanelSvc"), and a line on it when its level admits it.
CLogger* ServiceLog();
#define SVC_LOG(priority, ...) LOG_IF_ENABLED(ServiceLog(), priority, __VA_ARGS__)

CString GetServiceWorkDir(BOOL consoleMode);
CString GetServiceLogDir(BOOL consoleMode);
UINT NextConnectionNumber();
// TrovanelSvcDumpResourcesUsageInterval in seconds; 0 and 2^31 or more give 2147483647.
DWORD GetDumpResourcesUsageInterval();
// The program of TrovanelSvcPDFReaderCommandLine: the quoted text, or the text before the first blank.
CString GetPDFReaderProgram();

// The listeners: TRUE when the socket listens (TCP) or is bound (UDP): the socket that the service
// manager (or the run before a restart) passed for its address, else one the service binds itself
// (platform/ListenerSockets.h). One that does not open is said in the log and on stderr, with who holds
// its port when the system tells, and counts among the missing listeners until it opens; the service
// serves without it and tries it again.
BOOL CreateListeningSocket(CSock& socket, UINT nameMessage, WORD language, UINT connection, LPCTSTR host,
                           LPCTSTR port);
BOOL CreateDiscoverSocket(LPCTSTR name, CSock& socket, WORD language, UINT connection, LPCTSTR host, LPCTSTR port);
// The address of a listener's setting (host and port) for a socket of the type; FALSE when the host
// resolves to no address.
BOOL ResolveListenerAddress(LPCTSTR host, LPCTSTR port, int type, ListenerAddress& address);
// The same for a socket unit's listener ("host:port").
BOOL ResolveServiceSocket(const ServiceSocket& socket, ListenerAddress& address);
// The missing listeners, "; " between them: "'<socket name>' (<what it serves>) did not open: <host>:<port>
// <reason>"; "" when every listener the run asked for is open.
CString GetMissingListenersText();
// At the end of the run, with its twin on the other family (platform/ListenerSockets.h); when a restart was
// asked for, they stay open for the next run.
void CloseListener(CSock& socket);
// The listener's connections go to the threads, and so do its twin's: served as the listener's, or reset
// (a guard that listens: systemd's); a twin that does not listen is only held.
void AcceptOnListener(CAcceptThreads& threads, CSock& listener, const CAcceptThreads::Serve& serve);
// The listeners the settings ask for, as systemd's socket units hold them (named as the sockets a
// restart passes on: svc, discovery, raw, mobile).
std::vector<ServiceSocket> GetListenerSockets();
// The passed sockets of the listeners of these names that are bound where the settings say go to
// systemd's store, which holds them over a restart (their socket units were rewritten).
void HoldPassedListenersOverRestart(const std::vector<ServiceSocket>& sockets, const std::vector<CString>& names);
// Under systemd: the listeners that opened late go to systemd's store (platform/ListenerSockets.h); TRUE
// when one did, and a restart then has systemd's socket units hold them.
BOOL HoldLateListenersInServiceManager();
// The IPv6 sides that another program held at their listener's start, tried again (each family's
// socket stands alone: the IPv4 side serves meanwhile); TRUE when one opened. servedByNextRun: a TCP
// one listens and the service restarts to serve it; else (a console run) it holds the port without
// listening, so that its clients are refused at once and fall back to IPv4, until the run's next start.
BOOL OpenMissingTwins(BOOL servedByNextRun);
// Whether a TCP twin was bound since the last call: it is served from the service's next run (a
// restart), as the accepting threads of its listener run already.
BOOL TakeLateTwins();
// The open listeners with their names, for a restart to pass on.
std::vector<std::pair<int, CString>> GetOpenListeners();
// Answers one datagram of the discovery socket when the policy lets it.
void ProcessDiscoverRequest(CSock& socket, CPeerPolicy& policy);

// What a connection thread gets; the thread owns and frees it, and with it the connection's place in its
// listener's budget.
struct ConnectionRecord {
  UINT connection = 0;
  SOCKET socket = INVALID_SOCKET;
  // Who the peer is, decided at the accept.
  SessionPeer peer;
  CConnectionBudget::CPlace place;
  const CServiceConfig* config = nullptr;
  CWinService* service = nullptr;
  const CPeerPolicy* policy = nullptr;
  // The service's PDF queue (command 90); none without the print-server modules.
  CPDFQueue* pdfQueue = nullptr;
  // Where the connection's sockets go for the stop to shut them down.
  CSocketWakeList* wakeList = nullptr;
};
void TrovanelDConnectionThread(ConnectionRecord* record);
// A peer that is neither a local account, an administrator nor a print peer sends its first byte within
// TrovanelSvcHTTPDFirstByteTimeout seconds or is dropped (a Warn line naming the protocol), so that
// silent connections from anywhere hold no thread for the whole receive time-out.
BOOL FirstByteInTime(const ConnectionRecord& record, LPCTSTR protocol);
void HTTPDConnectionThread(ConnectionRecord* record);
// A remote peer of no listed host that the HTTP daemon's budget counts as known (beyond the strangers'
// part): a source that signed an account in, or one that a valid session's requests came from.
BOOL IsVouchedHTTPSource(const CString& address);
// The host the HTTP listener binds: the host of TrovanelMobileServerHTTPDListenAddr.
CString GetHTTPDListenHost(const CServiceConfig& config);

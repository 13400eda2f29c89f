// The listeners of the print service and the discovery answer.
#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "commonlibcpp/base/JSon.h"
#include "commonlibcpp/log/LogFactory.h"
#include "commonlibcpp/net/Sock.h"
#include "platform/CodePage.h"
#include "platform/ListenerSockets.h"
#include "platform/SystemTime.h"
#include "productcommon/common/TrovanelCommon.h"
#include "service/program/AcceptThreads.h"
#include "service/program/PeerPolicy.h"
#include "service/program/ServiceRestart.h"
#include "service/program/ServiceWorker.h"

namespace {

// What a listener serves, for the administrator who reads why a start failed.
const char* ListenerPurpose(UINT nameMessage) {
  switch (nameMessage) {
    case 69: return "the service protocol";
    case 70: return "the raw print port";
    case 71: return "the mobile API";
    default: return "discovery, UDP";
  }
}

CString ListenerReason(DWORD error, const CString& address) {
  switch (error) {
    case WSAEADDRINUSE: return address + " is already in use by another program";
    case WSAEACCES: return address + " may not be opened by this account";
    case WSAEADDRNOTAVAIL: return address + " is not an address of this host";
    default: return address + " cannot be opened (" + GetSocketErrorText(static_cast<int>(error)) + ")";
  }
}

// The name the listener's socket is passed on with (the socket unit's FileDescriptorName too).
const char* ListenerShortName(UINT nameMessage) {
  switch (nameMessage) {
    case 69: return "svc";
    case 70: return "raw";
    case 71: return "mobile";
    default: return "discovery";
  }
}

struct MissingTwin {
  ListenerAddress address;
  CString name;
  UINT nameMessage = 0;
};

struct Listeners {
  std::mutex lock;
  // By listener name: "'<name>' (<purpose>) did not open: <host>:<port> <reason>[ (pid N, uid U)]".
  std::map<std::string, CString> missing;
  // The open ones, by descriptor, with their short names: what a restart passes on.
  std::map<SOCKET, CString> open;
  // Those the service bound itself after they had been missing.
  std::map<SOCKET, CString> late;
  // By the descriptor of its listener: the twin on the other family and what is done with it. A deque:
  // the accepting threads keep a pointer to a twin they serve.
  std::deque<CSock> twinSockets;
  std::map<SOCKET, std::pair<CSock*, TwinRole>> twins;
  // The IPv6 sides that another program held when their listener opened, tried again by the main loop.
  std::vector<MissingTwin> missingTwins;
  // A TCP twin bound after its listener started serving: the next run serves it.
  bool lateTwin = false;
};

Listeners& TheListeners() {
  static Listeners listeners;
  return listeners;
}

CString HolderText(const ListenerAddress& address, bool twin = false) {
  long pid = 0;
  unsigned uid = 0;
  if (!FindListenerHolder(address, pid, uid, twin)) return "";
  return pid > 0 ? FormatString(" (pid %ld, uid %u)", pid, uid) : FormatString(" (uid %u)", uid);
}

std::string TwinKey(const CString& name, bool twin) { return std::string(name.GetString()) + (twin ? " IPv6" : ""); }

// The Part's line in the log; the listener, its address, the reason and who holds the port in the log,
// on stderr (a console run shows it, and so does systemd's journal) and among the missing listeners.
// Said again only when it changed: the listener is tried again every few seconds.
// A listener's IPv6 side is missing under a key of its own.
void ReportListenerFailure(const CString& catalogueLine, const CString& name, UINT nameMessage,
                           const CString& address, DWORD error, const CString& holder, bool twin = false) {
  CString text = FormatString("'%s' (%s) did not open: %s%s", name.GetString(), ListenerPurpose(nameMessage),
                              ListenerReason(error, address).GetString(), holder.GetString());
  Listeners& listeners = TheListeners();
  {
    std::lock_guard<std::mutex> guard(listeners.lock);
    CString& known = listeners.missing[TwinKey(name, twin)];
    if (known == text) return;
    known = text;
  }
  SVC_LOG(PRIORITY_ERROR, "%s", catalogueLine.GetString());
  SVC_LOG(PRIORITY_ERROR, "%s; served without it, tried again", text.GetString());
  fprintf(stderr, "%s; served without it, tried again\n", text.GetString());
  fflush(stderr);
}

// The passed sockets of the address, or the service's own: FALSE with the socket error.
BOOL OpenListener(const ListenerAddress& address, ListenerSockets& sockets, DWORD& error) {
  if (OpenListenerSockets(address, sockets)) return TRUE;
  error = static_cast<DWORD>(WSAErrorFromErrno(errno));
  return FALSE;
}

// A socket of a listener, passed on at a restart. Under systemd a datagram socket (it has no socket
// unit: systemd's sockets have SO_REUSEADDR) goes to systemd's store, which holds it over the
// service's restarts; a stream socket that opened late goes there before the restart that has its
// socket unit bind it.
void RegisterOpenSocket(Listeners& listeners, SOCKET fd, UINT nameMessage, int type, BOOL late) {
  listeners.open[fd] = ListenerShortName(nameMessage);
  if (type == SOCK_DGRAM) {
    HoldInServiceManager(static_cast<int>(fd), ListenerShortName(nameMessage));
  } else if (late) {
    listeners.late[fd] = ListenerShortName(nameMessage);
  }
}

// The open ones (the socket and its twin) are passed on at a restart, and go to systemd's store when they
// opened late.
void RegisterListener(Listeners& listeners, const ListenerSockets& sockets, const CString& name, UINT nameMessage,
                      int type) {
  std::vector<SOCKET> descriptors{sockets.socket};
  if (sockets.twin >= 0) {
    CSock& twin = listeners.twinSockets.emplace_back();
    twin.Attach(sockets.twin, type == SOCK_STREAM && sockets.twinRole != TwinRole::Hold, name);
    listeners.twins[sockets.socket] = {&twin, sockets.twinRole};
    descriptors.push_back(sockets.twin);
  }
  BOOL late = listeners.missing.erase(name.GetString()) > 0;
  for (SOCKET fd : descriptors) RegisterOpenSocket(listeners, fd, nameMessage, type, late);
}

// The listener serves on IPv4 without its IPv6 side, which another program holds.
void ReportTwinFailure(const ListenerAddress& address, const CString& name, UINT nameMessage, WORD language,
                       UINT connection, LPCTSTR port, int error) {
  CString twin = GetListenerTwinText(address), host = twin.Left(twin.ReverseFind(':'));
  DWORD socketError = static_cast<DWORD>(WSAErrorFromErrno(error));
  CString reason = GetSocketErrorText(static_cast<int>(socketError));
  CString line = CTrovanelCommon::FormatMessageNoLevel(language, 73, connection, name.GetString(), host.GetString(),
                                                      port, reason.GetString());
  ReportListenerFailure(line, name, nameMessage, twin, socketError,
                        socketError == WSAEADDRINUSE ? HolderText(address, true) : CString(), true);
}

BOOL CreateListener(CSock& socket, const CString& name, UINT nameMessage, int type, WORD language, UINT connection,
                    LPCTSTR host, LPCTSTR port) {
  socket.SetName(name);
  SVC_LOG(PRIORITY_INFO, "%s", CTrovanelCommon::FormatMessageNoLevel(language, 72, connection, name.GetString(), host, port));
  ListenerAddress address;
  DWORD error = WSAEADDRNOTAVAIL;
  ListenerSockets sockets;
  if (!ResolveListenerAddress(host, port, type, address) || !OpenListener(address, sockets, error)) {
    CString reason = GetSocketErrorText(static_cast<int>(error));
    ReportListenerFailure(CTrovanelCommon::FormatMessageNoLevel(language, 73, connection, name.GetString(), host, port,
                                                                reason.GetString()),
                          name, nameMessage, FormatString("%s:%s", host, port), error,
                          error == WSAEADDRINUSE ? HolderText(address) : CString());
    return FALSE;
  }
  socket.Attach(sockets.socket, type == SOCK_STREAM, name);
  Listeners& listeners = TheListeners();
  {
    std::lock_guard<std::mutex> guard(listeners.lock);
    RegisterListener(listeners, sockets, name, nameMessage, type);
    if (sockets.twinError) listeners.missingTwins.push_back({address, name, nameMessage});
  }
  if (sockets.twinError) ReportTwinFailure(address, name, nameMessage, language, connection, port, sockets.twinError);
  SVC_LOG(PRIORITY_INFO, "%s", CTrovanelCommon::FormatMessageNoLevel(language, 74, connection, host, port));
  if (type == SOCK_STREAM) {
    printf("'%s' now listening on tcp:%s:%s.\n", name.GetString(), host, port);
    fflush(stdout);
  }
  return TRUE;
}

}  // namespace

BOOL ResolveListenerAddress(LPCTSTR host, LPCTSTR port, int type, ListenerAddress& address) {
  CSockAddress resolved(host, nullptr);
  if (!resolved.IsValid()) return FALSE;
  address.type = type;
  address.address = resolved.GetHostIPs().GetAddress(0).in4;
  address.address.sin_port = CSockPort(port, type == SOCK_STREAM ? "tcp" : "udp").GetNetPort();
  return TRUE;
}

BOOL ResolveServiceSocket(const ServiceSocket& socket, ListenerAddress& address) {
  int colon = socket.address.ReverseFind(':');
  return colon >= 0 && ResolveListenerAddress(socket.address.Left(colon), socket.address.Mid(colon + 1),
                                              socket.datagram ? SOCK_DGRAM : SOCK_STREAM, address);
}

BOOL CreateListeningSocket(CSock& socket, UINT nameMessage, WORD language, UINT connection, LPCTSTR host,
                           LPCTSTR port) {
  CString name = CTrovanelCommon::FormatMessageNoLevel(language, nameMessage);
  return CreateListener(socket, name, nameMessage, SOCK_STREAM, language, connection, host, port);
}

BOOL CreateDiscoverSocket(LPCTSTR name, CSock& socket, WORD language, UINT connection, LPCTSTR host, LPCTSTR port) {
  return CreateListener(socket, name, 0, SOCK_DGRAM, language, connection, host, port);
}

CString GetMissingListenersText() {
  Listeners& listeners = TheListeners();
  std::lock_guard<std::mutex> guard(listeners.lock);
  CString text;
  for (const auto& [name, line] : listeners.missing) text += (text.IsEmpty() ? "" : "; ") + line;
  return text;
}

void CloseListener(CSock& socket) {
  Listeners& listeners = TheListeners();
  std::lock_guard<std::mutex> guard(listeners.lock);
  auto twin = listeners.twins.find(socket.GetSocket());
  CSock* twinSocket = twin == listeners.twins.end() ? nullptr : twin->second.first;
  if (twinSocket) listeners.twins.erase(twin);
  for (CSock* closing : {&socket, twinSocket}) {
    if (!closing) continue;
    if (IsServiceRestartRequested()) {
      // Open for the next run of the restart, which takes it as a passed socket.
      closing->Detach(nullptr);
      continue;
    }
    listeners.open.erase(closing->GetSocket());
    closing->Close();
  }
}

void AcceptOnListener(CAcceptThreads& threads, CSock& listener, const CAcceptThreads::Serve& serve) {
  threads.AddListener(listener, serve);
  Listeners& listeners = TheListeners();
  std::lock_guard<std::mutex> guard(listeners.lock);
  auto twin = listeners.twins.find(listener.GetSocket());
  if (twin == listeners.twins.end() || twin->second.second == TwinRole::Hold) return;
  if (twin->second.second == TwinRole::Serve) {
    threads.AddListener(*twin->second.first, serve);
    return;
  }
  // A guard that listens (systemd's): its client is reset, as by a port where nothing listens.
  threads.AddListener(*twin->second.first, [](SOCKET accepted) {
    linger reset{1, 0};
    setsockopt(accepted, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
    closesocket(accepted);
  });
}

void HoldPassedListenersOverRestart(const std::vector<ServiceSocket>& sockets, const std::vector<CString>& names) {
  for (const ServiceSocket& socket : sockets) {
    ListenerAddress address;
    // A datagram listener has no socket unit: its passed socket is always the store's to hold.
    bool named = socket.datagram || std::find(names.begin(), names.end(), socket.name) != names.end();
    if (!named || !ResolveServiceSocket(socket, address)) continue;
    for (int fd : ClaimPassedListenerSockets(address)) HoldInServiceManager(fd, socket.name);
  }
}

BOOL OpenMissingTwins(BOOL servedByNextRun) {
  Listeners& listeners = TheListeners();
  std::lock_guard<std::mutex> guard(listeners.lock);
  size_t before = listeners.missingTwins.size();
  std::erase_if(listeners.missingTwins, [&listeners, servedByNextRun](const MissingTwin& missing) {
    ListenerSockets sockets;
    if (!BindListenerTwin(missing.address, servedByNextRun, sockets)) return false;
    listeners.missing.erase(TwinKey(missing.name, true));
    RegisterOpenSocket(listeners, sockets.twin, missing.nameMessage, missing.address.type, TRUE);
    if (missing.address.type == SOCK_STREAM && servedByNextRun) listeners.lateTwin = true;
    return true;
  });
  return listeners.missingTwins.size() != before;
}

BOOL TakeLateTwins() {
  Listeners& listeners = TheListeners();
  std::lock_guard<std::mutex> guard(listeners.lock);
  return std::exchange(listeners.lateTwin, false) ? TRUE : FALSE;
}

BOOL HoldLateListenersInServiceManager() {
  Listeners& listeners = TheListeners();
  std::lock_guard<std::mutex> guard(listeners.lock);
  BOOL held = FALSE;
  for (const auto& [fd, name] : listeners.late) held = HoldInServiceManager(static_cast<int>(fd), name) || held;
  listeners.late.clear();
  return held;
}

std::vector<std::pair<int, CString>> GetOpenListeners() {
  Listeners& listeners = TheListeners();
  std::lock_guard<std::mutex> guard(listeners.lock);
  std::vector<std::pair<int, CString>> open;
  for (const auto& [fd, name] : listeners.open) open.emplace_back(static_cast<int>(fd), name);
  return open;
}

void ProcessDiscoverRequest(CSock& socket, CPeerPolicy& policy) {
  SVC_LOG(PRIORITY_INFO, "%s", "Processing a 'Discover' request...");
  std::vector<char> bytes(65536);
  int count = 0;
  CSockAddress sender;
  CSockPort senderPort;
  if (!socket.RecvFrom(bytes.data(), 65535, &count, sender, senderPort)) {
    SVC_LOG(PRIORITY_ERROR, "Error while reading socket on %s (%s)", socket.GetName().GetString(),
            socket.GetErrorText().GetString());
    return;
  }
  CString address = sender.GetText(FALSE, 0, 0);
  SVC_LOG(PRIORITY_INFO, "%u bytes read from %s:%s", static_cast<unsigned>(count), address.GetString(),
          senderPort.GetText("udp").GetString());
  // An IPv6 sender (the dual-stack socket's) is on none of the host's IPv4 networks.
  DiscoveryVerdict verdict = sender.IsIPv4() ? policy.MayAnswerDiscovery(ntohl(sender.GetIPv4()), GetTickCount64())
                                             : DiscoveryVerdict::Foreign;
  if (verdict == DiscoveryVerdict::Foreign) {
    SVC_LOG(PRIORITY_WARN, "Discovery request from %s not answered: not a local network", address.GetString());
    return;
  }
  // A console repeats its request a few times: the repeats are nothing to warn of.
  if (verdict == DiscoveryVerdict::Repeat) {
    SVC_LOG(PRIORITY_DEBUG, "Discovery request from %s not answered: again within a second", address.GetString());
    return;
  }
  bytes[static_cast<size_t>(count)] = '\0';
  CJSon request(AnsiToText(bytes.data())), reply;
  reply.CreateObject();
  // Only a discovery request is answered: nothing of another datagram goes back to its sender.
  if (!CTrovanelCommon::ProcessDiscoverRequest(ServiceLog(), request, reply)) return;
  std::string text = TextToAnsi(reply.ToText(FALSE).GetString());
  socket.SendTo(text.data(), static_cast<int>(text.size()), nullptr, sender, senderPort);
}

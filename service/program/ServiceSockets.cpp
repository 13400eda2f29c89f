// The listeners of the print service and the discovery answer.
#include <arpa/inet.h>
#include <sys/socket.h>

#include <cstdio>
#include <vector>

#include "commonlibcpp/base/JSon.h"
#include "commonlibcpp/log/LogFactory.h"
#include "commonlibcpp/net/Sock.h"
#include "platform/CodePage.h"
#include "platform/SystemTime.h"
#include "productcommon/common/TrovanelCommon.h"
#include "service/program/PeerPolicy.h"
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

// The Part's line in the log; the listener, its address and the reason in the log, on stderr (a console
// run shows it, and so does systemd's journal) and in the run's failures.
void ReportListenerFailure(const CString& catalogueLine, const CString& name, UINT nameMessage, LPCTSTR host,
                           LPCTSTR port, const CSock& socket) {
  SVC_LOG(PRIORITY_ERROR, "%s", catalogueLine.GetString());
  DWORD error = socket.GetStatus() ? socket.GetStatus() : static_cast<DWORD>(WSAEADDRINUSE);
  CString text = FormatString("'%s' (%s) did not open: %s", name.GetString(), ListenerPurpose(nameMessage),
                              ListenerReason(error, FormatString("%s:%s", host, port)).GetString());
  SVC_LOG(PRIORITY_ERROR, "%s", text.GetString());
  fprintf(stderr, "%s\n", text.GetString());
  fflush(stderr);
  ListenerFailures& failures = GetListenerFailures();
  if (!failures.firstError) failures.firstError = error;
  failures.text += text + "\n";
}

}  // namespace

ListenerFailures& GetListenerFailures() {
  static ListenerFailures failures;
  return failures;
}

BOOL CreateListeningSocket(CSock& socket, UINT nameMessage, WORD language, UINT connection, LPCTSTR host,
                           LPCTSTR port) {
  CString name = CTrovanelCommon::FormatMessageNoLevel(language, nameMessage);
  socket.SetName(name);
  SVC_LOG(PRIORITY_INFO, "%s", CTrovanelCommon::FormatMessageNoLevel(language, 72, connection, name.GetString(), host, port));
  // Reused address: a new run binds at once although connections of the old one linger in TIME_WAIT.
  if (!socket.CreateServerReuseAddr(CSockAddress(host, nullptr), CSockPort(port, "tcp"))) {
    ReportListenerFailure(CTrovanelCommon::FormatMessageNoLevel(language, 73, connection, name.GetString(), host, port,
                                                                socket.GetErrorText().GetString()),
                          name, nameMessage, host, port, socket);
    return FALSE;
  }
  // A backlog of 5 would leave the peers of a burst (a thousand connecting at once) in their SYN
  // retries, seconds each: the service's listeners queue as many as the system allows.
  listen(socket.GetSocket(), SOMAXCONN);
  SVC_LOG(PRIORITY_INFO, "%s", CTrovanelCommon::FormatMessageNoLevel(language, 74, connection, host, port));
  printf("'%s' now listening on tcp:%s:%s.\n", name.GetString(), host, port);
  fflush(stdout);
  return TRUE;
}

BOOL CreateDiscoverSocket(LPCTSTR name, CSock& socket, WORD language, UINT connection, LPCTSTR host, LPCTSTR port) {
  socket.SetName(name);
  SVC_LOG(PRIORITY_INFO, "%s", CTrovanelCommon::FormatMessageNoLevel(language, 72, connection, name, host, port));
  if (!socket.CreateUDP(CSockAddress(host, nullptr), CSockPort(port, "udp"))) {
    ReportListenerFailure(CTrovanelCommon::FormatMessageNoLevel(language, 73, connection, name, host, port,
                                                                socket.GetErrorText().GetString()),
                          name, 0, host, port, socket);
    return FALSE;
  }
  SVC_LOG(PRIORITY_INFO, "%s", CTrovanelCommon::FormatMessageNoLevel(language, 74, connection, host, port));
  return TRUE;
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
  CString address = IPv4ToText(sender.GetIPv4());
  SVC_LOG(PRIORITY_INFO, "%u bytes read from %s:%s", static_cast<unsigned>(count), address.GetString(),
          senderPort.GetText("udp").GetString());
  DiscoveryVerdict verdict = policy.MayAnswerDiscovery(ntohl(sender.GetIPv4()), GetTickCount64());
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

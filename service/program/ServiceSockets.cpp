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

// In the log, and on stderr: a console run shows it, and so does systemd's journal.
void ReportListenerFailure(const CString& text) {
  SVC_LOG(PRIORITY_ERROR, "%s", text.GetString());
  fprintf(stderr, "%s\n", text.GetString());
}

}  // namespace

BOOL CreateListeningSocket(CSock& socket, UINT nameMessage, WORD language, UINT connection, LPCTSTR host,
                           LPCTSTR port) {
  CString name = CTrovanelCommon::FormatMessageNoLevel(language, nameMessage);
  socket.SetName(name);
  SVC_LOG(PRIORITY_INFO, "%s", CTrovanelCommon::FormatMessageNoLevel(language, 72, connection, name.GetString(), host, port));
  // Reused address: a new run binds at once although connections of the old one linger in TIME_WAIT.
  if (!socket.CreateServerReuseAddr(CSockAddress(host, nullptr), CSockPort(port, "tcp"))) {
    ReportListenerFailure(CTrovanelCommon::FormatMessageNoLevel(language, 73, connection, name.GetString(), host, port,
                                                                socket.GetErrorText().GetString()));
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
                                                                socket.GetErrorText().GetString()));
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

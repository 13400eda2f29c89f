#include "service/program/ListenerBridge.h"

#include <sys/socket.h>
#include <unistd.h>

#include "commonlibcpp/net/Sock.h"
#include "platform/ListenerSockets.h"

CListenerBridge::CListenerBridge(const std::vector<ServiceSocket>& sockets) {
  if (!IsSystemdRunning()) return;
  for (const ServiceSocket& socket : sockets) {
    int colon = socket.address.ReverseFind(':');
    if (colon < 0) continue;
    CSockAddress host(socket.address.Left(colon), nullptr);
    if (!host.IsValid()) continue;
    ListenerAddress wanted;
    wanted.type = socket.datagram ? SOCK_DGRAM : SOCK_STREAM;
    wanted.address = host.GetHostIPs().GetAddress(0).in4;
    wanted.address.sin_port = CSockPort(socket.address.Mid(colon + 1), socket.datagram ? "udp" : "tcp").GetNetPort();
    // A port that another account holds (or a service bound without SO_REUSEPORT) is not joined.
    int fd = BindListener(wanted);
    if (fd >= 0) m_held.push_back(fd);
  }
}

CListenerBridge::~CListenerBridge() {
  for (int fd : m_held) close(fd);
}

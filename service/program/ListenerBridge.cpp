#include "service/program/ListenerBridge.h"

#include <sys/socket.h>
#include <unistd.h>

#include "platform/ListenerSockets.h"
#include "service/program/ServiceWorker.h"

CListenerBridge::CListenerBridge(const std::vector<ServiceSocket>& sockets) {
  if (!IsSystemdRunning()) return;
  for (const ServiceSocket& socket : sockets) {
    ListenerAddress wanted;
    if (!ResolveServiceSocket(socket, wanted)) continue;
    // A port that another account holds (or a service bound without SO_REUSEPORT) is not joined.
    ListenerSockets held;
    if (!BindListener(wanted, held)) continue;
    for (int fd : {held.socket, held.twin}) {
      if (fd >= 0) m_held.push_back(fd);
    }
  }
}

CListenerBridge::~CListenerBridge() {
  for (int fd : m_held) close(fd);
}

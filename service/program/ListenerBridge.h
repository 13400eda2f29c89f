// Under systemd, the ports of a service being stopped, held by the process that stops it until systemd's
// socket units hold them: systemd starts a socket unit only while its service is down, so a unit that
// could not bind at the start (another program held the port then) would otherwise leave the port free
// between the service's end and the unit's bind, for any account that loops on bind. Each socket is
// bound with SO_REUSEPORT beside the service's own (same account: the kernel lets no other join), and
// the units bind beside it in turn (ReusePort=yes). A TCP socket of the bridge never listens (it takes no
// connection); a datagram port, which has no socket unit, is held until the service's own socket is up
// (a datagram that reaches the bridge meanwhile is not read). Nothing is held where systemd does not run.
#pragma once

#include <vector>

#include "platform/SocketUnits.h"

class CListenerBridge {
 public:
  explicit CListenerBridge(const std::vector<ServiceSocket>& sockets);
  ~CListenerBridge();
  CListenerBridge(const CListenerBridge&) = delete;
  CListenerBridge& operator=(const CListenerBridge&) = delete;

 private:
  std::vector<int> m_held;
};

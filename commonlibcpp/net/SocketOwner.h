// The account owning a TCP socket of this host, from the kernel's socket diagnostics (NETLINK_SOCK_DIAG):
// asked by the exact 4-tuple (IPv4 or IPv6, as SocketNameEntry gives them; a link-local one on its link),
// and taken only from a connected socket of that very 4-tuple. Nothing is kept: every call asks the kernel.
#pragma once

#include <sys/types.h>

#include "commonlibcpp/net/HostIPs.h"
#include "platform/Win32Types.h"
#include "platform/WinSock.h"

class CSocketOwner {
 public:
  // The uid owning the socket whose local end is local and remote end remote; FALSE unless that socket is
  // connected and still held open by its owner (a closed or time-wait socket names no account).
  static BOOL FindPeer(const SOCKADDR_ENTRY& local, const SOCKADDR_ENTRY& remote, uid_t& uid);
  // The uid of the listener that took our connected socket: the owner of the other end, which the kernel
  // gives the listener's account from the moment it exists, before that listener's accept (waited for up
  // to a second: it exists once the kernel has taken in the handshake's last packet).
  static BOOL FindServer(SOCKET connected, uid_t& uid);
};

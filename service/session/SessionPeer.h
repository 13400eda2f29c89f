// Who is at the other end of one session, as the print service found out when it accepted the
// connection (the session itself asks nothing on the wire): a peer on this host by the account that owns
// its socket, a remote peer by its address only. The two rights are decided by the service's peer policy.
#pragma once

#include <sys/types.h>

#include "platform/String.h"
#include "platform/Win32Types.h"

struct SessionPeer {
  static constexpr const char* kLocalWithoutAccount = "local peer without account";

  CString address;
  USHORT port = 0;
  // On this host: a loopback address or another address of the host.
  BOOL local = FALSE;
  // The account of a local peer's socket; unknown for a remote peer, or when its socket was no longer open.
  BOOL accountKnown = FALSE;
  uid_t uid = 0;
  CString userName;
  // Root, the service's own account or the administration group (local), an administration host (remote).
  BOOL administrator = FALSE;
  // A print-peer host or an administration host.
  BOOL printPeer = FALSE;

  // A local account, an administrator or a print peer: the others get a short wait for their first
  // byte and, on the service protocol, a session of bounded life.
  BOOL IsKnown() const { return (local && accountKnown) || administrator || printPeer; }
  // What the bounds (connection places, log-on failures) count the peer as: "uid <n>" for a local account,
  // kLocalWithoutAccount for every local peer whose account the socket did not name (a peer on this host
  // picks its address anywhere in 127/8), the address of a remote peer.
  CString Source() const;
  // "address:port" with the account when known: "127.0.0.1:40122 (uid 1000 alice)".
  CString Describe() const;
  // The account's SID as the platform writes it (root is S-1-5-18, others S-1-22-1-<uid>).
  CString Sid() const;
};

// Who a peer of the print service is, decided once when its connection is accepted (the framed
// protocol carries no credential, and nothing is added to it):
// - a peer on this host (a loopback address, ::1, or any other address of the host, IPv4 or IPv6) is
//   known by the account that owns its socket, which the kernel's socket diagnostics (NETLINK_SOCK_DIAG)
//   give, taken only while that socket is connected and open (a peer that closed at once, or shut its
//   sending down, names no account and has no rights, and every such peer counts as the one source
//   SessionPeer::kLocalWithoutAccount, never by the address it picked in 127/8); it is an administrator
//   when that account is root, the service's own, or a member of the administration group;
// - a remote peer is known by its address only: an administrator when the address lies in the
//   administration hosts, a print peer when it lies in the print-peer hosts (administration hosts are
//   print peers too); an address of the host itself is never taken for such a host. A remote IPv6 peer
//   (a dual-stack listener's) is a stranger: the hosts settings are IPv4. An IPv4 peer of a dual-stack
//   listener is read as its IPv4 address (SocketNameEntry), as everywhere.
// The machine settings (rows of the settings table, read at start-up): TrovanelSvcAdministrationGroup
// (a group name), TrovanelSvcAdministrationHosts and TrovanelSvcPrintPeerHosts (CIDR items,
// "10.0.0.0/8 192.168.1.7", none by default), TrovanelSvcReceiveTimeout (seconds without a frame before
// a peer is dropped), and the connection budgets (ConnectionBudget.h): TrovanelSvcMaxConnections for the
// service protocol, TrovanelSvcHTTPDMaxConnections for the HTTP daemon, TrovanelSvcMaxConnectionsPerSource
// for each source of either, and TrovanelSvcHTTPDFirstByteTimeout (seconds an HTTP peer that is neither
// a local account nor a listed host has for its first byte).
// Discovery is answered only for a sender on one of the host's own networks (the subnets of its
// interfaces and loopback), at most once a second per sender address.
#pragma once

#include <sys/types.h>

#include <map>
#include <mutex>
#include <vector>

#include "commonlibcpp/net/HostIPs.h"
#include "platform/Accounts.h"
#include "platform/String.h"
#include "platform/Win32Types.h"
#include "platform/WinSock.h"
#include "service/program/AccountLookups.h"
#include "service/session/SessionPeer.h"

// What becomes of a discovery datagram: answered, a repeat within the second (a console sends a few
// rounds), or from outside the host's networks.
enum class DiscoveryVerdict { Answer, Repeat, Foreign };

// An IPv4 network: address and mask in host order.
struct PeerNetwork {
  ULONG address = 0;
  ULONG mask = 0;
  BOOL Contains(ULONG host) const { return (host & mask) == (address & mask); }
};

class CPeerPolicy {
 public:
  void Load();

  // The peer of an accepted socket.
  SessionPeer Identify(SOCKET socket) const;
  // A client known by its address only (the HTTPS tunnel's PROXY line): never local; an administrator
  // or print peer by the hosts settings (IPv4 text; any other, or an address of this host, has no rights).
  SessionPeer IdentifyAddress(const CString& address, USHORT port) const;
  // A discovery datagram from the sender, at the moment now (milliseconds of a monotonic clock).
  DiscoveryVerdict MayAnswerDiscovery(ULONG sender, ULONGLONG now);

  DWORD GetMaxConnections() const { return m_maxConnections; }
  DWORD GetHTTPDMaxConnections() const { return m_httpdMaxConnections; }
  DWORD GetMaxConnectionsPerSource() const { return m_maxConnectionsPerSource; }
  DWORD GetReceiveTimeout() const { return m_receiveTimeout; }
  DWORD GetHTTPDFirstByteTimeout() const { return m_httpdFirstByteTimeout; }

  // "a.b.c.d/n" items separated by blanks, commas or semicolons; a bare address is one host.
  // Items that do not parse are skipped.
  static std::vector<PeerNetwork> ParseNetworks(LPCTSTR text);
  static BOOL IsOnNetworks(ULONG host, const std::vector<PeerNetwork>& networks);
  // A loopback address or an address of one of the host's interfaces, as they are now (host order).
  static BOOL IsHostAddress(ULONG host);
  // The subnets of the host's interfaces (IPv4), loopback included.
  static std::vector<PeerNetwork> LocalNetworks();
  // root, the service's account, or a member of the group.
  static BOOL IsAdministratorAccount(uid_t uid, const CString& group);

  void SetNetworks(const std::vector<PeerNetwork>& administration, const std::vector<PeerNetwork>& printPeers,
                   const std::vector<PeerNetwork>& local) {
    m_administrationHosts = administration;
    m_printPeerHosts = printPeers;
    m_localNetworks = local;
  }

 private:
  CString m_administrationGroup = "trovanel-admin";
  std::vector<PeerNetwork> m_administrationHosts;
  std::vector<PeerNetwork> m_printPeerHosts;
  std::vector<PeerNetwork> m_localNetworks;
  DWORD m_maxConnections = 1000;
  DWORD m_httpdMaxConnections = 1000;
  DWORD m_maxConnectionsPerSource = 64;
  DWORD m_receiveTimeout = 300;
  DWORD m_httpdFirstByteTimeout = 5;
  std::mutex m_lock;
  std::map<ULONG, ULONGLONG> m_lastAnswer;
  mutable CAccountLookups m_accounts{[this](uid_t uid) {
    return PeerAccount{GetPasswdAccountName(uid), IsAdministratorAccount(uid, m_administrationGroup)};
  }};
};

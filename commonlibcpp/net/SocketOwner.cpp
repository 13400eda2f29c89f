#include "commonlibcpp/net/SocketOwner.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {

// How long a lookup of a connection's other end waits for it to appear: up to a second.
constexpr int kServerRounds = 200;
constexpr useconds_t kServerRoundMicroseconds = 5000;

// An address of the kernel's socket record as 16 bytes: an IPv4 one (its first word) as IPv4-mapped, so
// that an IPv6 socket holding a mapped address compares with the IPv4 address asked.
in6_addr DiagAddress(int family, const __be32* words) {
  in6_addr address{};
  if (family == AF_INET6) {
    memcpy(&address, words, sizeof(address));
  } else {
    address.s6_addr32[2] = htonl(0xFFFF);
    address.s6_addr32[3] = words[0];
  }
  return address;
}

// The kernel's exact lookup also answers for a time-wait socket (uid 0, inode 0) and falls back to a
// listener of the port: only a connected socket of the very 4-tuple names its owner, and with heldOpen
// only one its owner still holds (an inode; a listener's connection not accepted yet has none).
BOOL IsSocketOf(const inet_diag_msg& found, const inet_diag_req_v2& asked, BOOL heldOpen) {
  const inet_diag_sockid& id = found.id;
  in6_addr foundSource = DiagAddress(found.idiag_family, id.idiag_src);
  in6_addr foundTarget = DiagAddress(found.idiag_family, id.idiag_dst);
  in6_addr askedSource = DiagAddress(asked.sdiag_family, asked.id.idiag_src);
  in6_addr askedTarget = DiagAddress(asked.sdiag_family, asked.id.idiag_dst);
  return (found.idiag_state == TCP_ESTABLISHED || found.idiag_state == TCP_CLOSE_WAIT) &&
         (!heldOpen || found.idiag_inode != 0) && id.idiag_sport == asked.id.idiag_sport &&
         id.idiag_dport == asked.id.idiag_dport && IN6_ARE_ADDR_EQUAL(&foundSource, &askedSource) &&
         IN6_ARE_ADDR_EQUAL(&foundTarget, &askedTarget);
}

// An entry's address into the kernel's record: IPv4 in the first word, IPv6 in all four.
void SetDiagAddress(const SOCKADDR_ENTRY& entry, __be32* words) {
  if (entry.in4.sin_family == AF_INET) {
    words[0] = entry.in4.sin_addr.s_addr;
  } else {
    memcpy(words, &entry.in6.sin6_addr, sizeof(entry.in6.sin6_addr));
  }
}

BOOL FindOwner(const SOCKADDR_ENTRY& local, const SOCKADDR_ENTRY& remote, BOOL heldOpen, uid_t& uid) {
  int diag = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (diag < 0) return FALSE;
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } message{};
  message.header.nlmsg_len = sizeof(message);
  message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  message.header.nlmsg_flags = NLM_F_REQUEST;
  BOOL ipv4 = local.in4.sin_family == AF_INET;
  message.request.sdiag_family = ipv4 ? AF_INET : AF_INET6;
  message.request.sdiag_protocol = IPPROTO_TCP;
  message.request.idiag_states = (1u << TCP_ESTABLISHED) | (1u << TCP_CLOSE_WAIT);
  message.request.id.idiag_sport = local.in4.sin_port;
  message.request.id.idiag_dport = remote.in4.sin_port;
  // A link-local connection's sockets are bound to its link: the lookup names it.
  if (!ipv4) message.request.id.idiag_if = local.in6.sin6_scope_id;
  SetDiagAddress(local, message.request.id.idiag_src);
  SetDiagAddress(remote, message.request.id.idiag_dst);
  message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  BOOL found = FALSE;
  if (sendto(diag, &message, sizeof(message), 0, reinterpret_cast<sockaddr*>(&kernel), sizeof(kernel)) ==
      static_cast<ssize_t>(sizeof(message))) {
    // One record without extensions (none asked for) and the few attributes the kernel always adds.
    alignas(nlmsghdr) char reply[1024];
    ssize_t length = recv(diag, reply, sizeof(reply), 0);
    auto* header = reinterpret_cast<nlmsghdr*>(reply);
    if (length > 0 && NLMSG_OK(header, static_cast<unsigned>(length)) && header->nlmsg_type == SOCK_DIAG_BY_FAMILY &&
        header->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
      const auto* socketFound = reinterpret_cast<const inet_diag_msg*>(NLMSG_DATA(header));
      found = IsSocketOf(*socketFound, message.request, heldOpen);
      if (found) uid = static_cast<uid_t>(socketFound->idiag_uid);
    }
  }
  close(diag);
  return found;
}

}  // namespace

BOOL CSocketOwner::FindPeer(const SOCKADDR_ENTRY& local, const SOCKADDR_ENTRY& remote, uid_t& uid) {
  return FindOwner(local, remote, TRUE, uid);
}

BOOL CSocketOwner::FindServer(SOCKET connected, uid_t& uid) {
  sockaddr_storage ours{}, theirs{};
  socklen_t ourLength = sizeof(ours), theirLength = sizeof(theirs);
  if (getsockname(connected, reinterpret_cast<sockaddr*>(&ours), &ourLength) != 0 ||
      getpeername(connected, reinterpret_cast<sockaddr*>(&theirs), &theirLength) != 0) {
    return FALSE;
  }
  // The other end's local end is our remote one. Our connect returns once our ACK is sent; the other end
  // exists once the kernel has taken that ACK in, which on a busy host may be a moment later: until then
  // the lookup finds only the listener, whose record names no connection.
  for (int round = 0; round < kServerRounds; ++round) {
    if (FindOwner(SocketNameEntry(theirs), SocketNameEntry(ours), FALSE, uid)) return TRUE;
    usleep(kServerRoundMicroseconds);
  }
  return FALSE;
}

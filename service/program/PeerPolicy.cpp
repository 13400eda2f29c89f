#include "service/program/PeerPolicy.h"

#include <arpa/inet.h>
#include <grp.h>
#include <ifaddrs.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "commonlibcpp/net/SockAddress.h"
#include "platform/SystemTime.h"
#include "productcommon/settings/Settings.h"

namespace {

// The kernel's exact lookup also answers for a time-wait socket (uid 0, inode 0) and falls back to a
// listener of the port: only a live socket of the very 4-tuple, still held open by its owner, names it.
BOOL IsLiveSocketOf(const inet_diag_msg& found, const inet_diag_sockid& asked) {
  const inet_diag_sockid& id = found.id;
  return (found.idiag_state == TCP_ESTABLISHED || found.idiag_state == TCP_CLOSE_WAIT) && found.idiag_inode != 0 &&
         id.idiag_sport == asked.idiag_sport && id.idiag_dport == asked.idiag_dport &&
         id.idiag_src[0] == asked.idiag_src[0] && id.idiag_dst[0] == asked.idiag_dst[0];
}

}  // namespace

void CPeerPolicy::Load() {
  m_administrationGroup = RegGetHKLMTrovanelSvcAdministrationGroup();
  m_administrationHosts = ParseNetworks(RegGetHKLMTrovanelSvcAdministrationHosts());
  m_printPeerHosts = ParseNetworks(RegGetHKLMTrovanelSvcPrintPeerHosts());
  m_maxConnections = RegGetHKLMTrovanelSvcMaxConnections();
  m_httpdMaxConnections = RegGetHKLMTrovanelSvcHTTPDMaxConnections();
  m_maxConnectionsPerSource = RegGetHKLMTrovanelSvcMaxConnectionsPerSource();
  m_receiveTimeout = RegGetHKLMTrovanelSvcReceiveTimeout();
  m_httpdFirstByteTimeout = RegGetHKLMTrovanelSvcHTTPDFirstByteTimeout();
  m_localNetworks = LocalNetworks();
  m_accounts.Clear();  // the administration group may have changed
}

std::vector<PeerNetwork> CPeerPolicy::ParseNetworks(LPCTSTR text) {
  std::vector<PeerNetwork> networks;
  CString all(text ? text : "");
  all.Replace(',', ' ');
  all.Replace(';', ' ');
  int position = 0;
  for (CString item = all.Tokenize(" \t", position); position >= 0; item = all.Tokenize(" \t", position)) {
    int slash = item.Find('/');
    CString address = slash < 0 ? item : item.Left(slash);
    CString prefix = slash < 0 ? CString("32") : item.Mid(slash + 1);
    // A prefix is one or two digits and nothing else: "0x" or "24a" name no network.
    if (prefix.IsEmpty() || prefix.GetLength() > 2 || prefix.SpanIncluding("0123456789") != prefix) continue;
    int bits = atoi(prefix);
    in_addr parsed{};
    if (inet_pton(AF_INET, address, &parsed) != 1 || bits > 32) continue;
    PeerNetwork network;
    network.address = ntohl(parsed.s_addr);
    network.mask = bits == 0 ? 0 : 0xFFFFFFFFu << (32 - bits);
    networks.push_back(network);
  }
  return networks;
}

BOOL CPeerPolicy::IsOnNetworks(ULONG host, const std::vector<PeerNetwork>& networks) {
  for (const PeerNetwork& network : networks) {
    if (network.Contains(host)) return TRUE;
  }
  return FALSE;
}

std::vector<PeerNetwork> CPeerPolicy::LocalNetworks() {
  std::vector<PeerNetwork> networks{{0x7F000000u, 0xFF000000u}};
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return networks;
  for (ifaddrs* item = list; item; item = item->ifa_next) {
    if (!item->ifa_addr || item->ifa_addr->sa_family != AF_INET || !item->ifa_netmask) continue;
    PeerNetwork network;
    network.address = ntohl(reinterpret_cast<sockaddr_in*>(item->ifa_addr)->sin_addr.s_addr);
    network.mask = ntohl(reinterpret_cast<sockaddr_in*>(item->ifa_netmask)->sin_addr.s_addr);
    networks.push_back(network);
  }
  freeifaddrs(list);
  return networks;
}

BOOL CPeerPolicy::IsHostAddress(ULONG host) { return IsOwnIPv4Address(htonl(host)); }

BOOL CPeerPolicy::FindSocketOwner(ULONG local, USHORT localPort, ULONG remote, USHORT remotePort, uid_t& uid) {
  int diag = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (diag < 0) return FALSE;
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } message{};
  message.header.nlmsg_len = sizeof(message);
  message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  message.header.nlmsg_flags = NLM_F_REQUEST;
  message.request.sdiag_family = AF_INET;
  message.request.sdiag_protocol = IPPROTO_TCP;
  message.request.idiag_states = (1u << TCP_ESTABLISHED) | (1u << TCP_CLOSE_WAIT);
  message.request.id.idiag_sport = localPort;
  message.request.id.idiag_dport = remotePort;
  message.request.id.idiag_src[0] = local;
  message.request.id.idiag_dst[0] = remote;
  message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  BOOL found = FALSE;
  if (sendto(diag, &message, sizeof(message), 0, reinterpret_cast<sockaddr*>(&kernel), sizeof(kernel)) ==
      static_cast<ssize_t>(sizeof(message))) {
    alignas(nlmsghdr) char reply[8192];
    ssize_t length = recv(diag, reply, sizeof(reply), 0);
    auto* header = reinterpret_cast<nlmsghdr*>(reply);
    if (length > 0 && NLMSG_OK(header, static_cast<unsigned>(length)) && header->nlmsg_type == SOCK_DIAG_BY_FAMILY &&
        header->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
      const auto* socketFound = reinterpret_cast<const inet_diag_msg*>(NLMSG_DATA(header));
      found = IsLiveSocketOf(*socketFound, message.request.id);
      if (found) uid = static_cast<uid_t>(socketFound->idiag_uid);
    }
  }
  close(diag);
  return found;
}

CString CPeerPolicy::AccountName(uid_t uid) {
  passwd entry{}, *found = nullptr;
  char buffer[4096];
  if (getpwuid_r(uid, &entry, buffer, sizeof(buffer), &found) != 0 || !found) return FormatString("%u", uid);
  return CString(found->pw_name);
}

BOOL CPeerPolicy::IsAdministratorAccount(uid_t uid, const CString& group) {
  if (uid == 0 || uid == geteuid()) return TRUE;
  struct group entry{}, *found = nullptr;
  char buffer[16384];
  if (group.IsEmpty() || getgrnam_r(group, &entry, buffer, sizeof(buffer), &found) != 0 || !found) return FALSE;
  passwd account{}, *user = nullptr;
  char accountBuffer[4096];
  if (getpwuid_r(uid, &account, accountBuffer, sizeof(accountBuffer), &user) != 0 || !user) return FALSE;
  if (user->pw_gid == found->gr_gid) return TRUE;
  int count = 64;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  if (getgrouplist(user->pw_name, user->pw_gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<size_t>(count));
    getgrouplist(user->pw_name, user->pw_gid, groups.data(), &count);
  }
  for (int i = 0; i < count; ++i) {
    if (groups[static_cast<size_t>(i)] == found->gr_gid) return TRUE;
  }
  return FALSE;
}

SessionPeer CPeerPolicy::Identify(SOCKET socket) const {
  SessionPeer peer;
  sockaddr_in remote{}, local{};
  socklen_t remoteLength = sizeof(remote), localLength = sizeof(local);
  if (getpeername(socket, reinterpret_cast<sockaddr*>(&remote), &remoteLength) != 0 ||
      getsockname(socket, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 || remote.sin_family != AF_INET) {
    return peer;
  }
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &remote.sin_addr, text, sizeof(text));
  peer.address = text;
  peer.port = ntohs(remote.sin_port);
  ULONG host = ntohl(remote.sin_addr.s_addr);
  // A peer on this host is known by its account, whatever address of the host it came from.
  peer.local = IsHostAddress(host);
  if (peer.local) {
    // The other end of our socket is the peer's socket: its local end is our remote one.
    uid_t uid = 0;
    if (FindSocketOwner(remote.sin_addr.s_addr, remote.sin_port, local.sin_addr.s_addr, local.sin_port, uid)) {
      peer.accountKnown = TRUE;
      peer.uid = uid;
      PeerAccount account = m_accounts.Find(uid, GetTickCount64());
      peer.userName = account.name;
      peer.administrator = account.administrator;
    }
    return peer;
  }
  peer.administrator = IsOnNetworks(host, m_administrationHosts);
  peer.printPeer = peer.administrator || IsOnNetworks(host, m_printPeerHosts);
  return peer;
}

SessionPeer CPeerPolicy::IdentifyAddress(const CString& address, USHORT port) const {
  SessionPeer peer;
  peer.address = address;
  peer.port = port;
  in_addr parsed{};
  if (inet_pton(AF_INET, address, &parsed) != 1) return peer;
  ULONG host = ntohl(parsed.s_addr);
  // A client on this host whose account the line cannot name: never a host of the settings.
  if (IsHostAddress(host)) return peer;
  peer.administrator = IsOnNetworks(host, m_administrationHosts);
  peer.printPeer = peer.administrator || IsOnNetworks(host, m_printPeerHosts);
  return peer;
}

DiscoveryVerdict CPeerPolicy::MayAnswerDiscovery(ULONG sender, ULONGLONG now) {
  if (!IsOnNetworks(sender, m_localNetworks)) return DiscoveryVerdict::Foreign;
  std::lock_guard<std::mutex> guard(m_lock);
  auto last = m_lastAnswer.find(sender);
  if (last != m_lastAnswer.end() && now - last->second < 1000) return DiscoveryVerdict::Repeat;
  m_lastAnswer[sender] = now;
  // Forget senders quiet for a while, so the table stays small.
  if (m_lastAnswer.size() > 4096) std::erase_if(m_lastAnswer, [now](const auto& item) { return now - item.second >= 1000; });
  return DiscoveryVerdict::Answer;
}

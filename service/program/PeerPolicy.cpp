/*
 * Decides what rights a peer of the service gets and whether a discovery datagram is answered.
 * Load reads the settings and the host's subnets into members; Identify works from an accepted
 * socket and IdentifyAddress from a bare address, and both match remote hosts against the same two
 * network lists. Addresses are compared as numbers in host order, so they are converted where they
 * enter. m_lock covers only the table of last answers: Load writes the other members without it
 * and has to finish before other threads ask.
 */
#include "service/program/PeerPolicy.h"

#include <arpa/inet.h>
#include <grp.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "commonlibcpp/net/SockAddress.h"
#include "commonlibcpp/net/SocketOwner.h"
#include "platform/SystemTime.h"
#include "productcommon/settings/Settings.h"


void CPeerPolicy::Load() {
  m_administrationGroup = RegGetHKLMTrovanelSvcAdministrationGroup();
  m_administrationHosts = ParseNetworks(RegGetHKLMTrovanelSvcAdministrationHosts());
  m_printPeerHosts = ParseNetworks(RegGetHKLMTrovanelSvcPrintPeerHosts());
  m_maxConnections = RegGetHKLMTrovanelSvcMaxConnections();
  m_httpdMaxConnections = RegGetHKLMTrovanelSvcHTTPDMaxConnections();
  m_maxConnectionsPerSource = RegGetHKLMTrovanelSvcMaxConnectionsPerSource();
  m_receiveTimeout = RegGetHKLMTrovanelSvcReceiveTimeout();
  m_httpdFirstByteTimeout = RegGetHKLMTrovanelSvcHTTPDFirstByteTimeout();
  // The subnets are a snapshot: an interface that comes up later counts for discovery only after
  // the next Load.
  m_localNetworks = LocalNetworks();
  m_accounts.Clear();  // the administration group may have changed
}

std::vector<PeerNetwork> CPeerPolicy::ParseNetworks(LPCTSTR text) {
  std::vector<PeerNetwork> networks;
  CString all(text ? text : "");
  all.Replace(',', ' ');
  all.Replace(';', ' ');
  int position = 0;
  // Tokenize sets position to -1 only when no item is left, so testing it after the call still
  // lets the last item through.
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
    // Prefix 0 is set apart because shifting a 32-bit value by 32 is undefined. Prefix 24 shifts
    // by 8 and gives 0xFFFFFF00; a bare address, read as 32, shifts by 0 and matches one host.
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
    // An interface without an address has a null ifa_addr, so that test must come before the
    // family is read.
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

BOOL CPeerPolicy::IsAdministratorAccount(uid_t uid, const CString& group) {
  // These two accounts pass before the group is looked up, so they keep their rights when the
  // group is empty or does not exist.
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
  // With more than 64 groups the call returns -1 and puts the number needed in count: for 100
  // groups, count becomes 100, the vector grows to it and the second call fills it. The loop below
  // reads count entries, not the vector's size.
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
  sockaddr_storage remoteName{}, localName{};
  socklen_t remoteLength = sizeof(remoteName), localLength = sizeof(localName);
  if (getpeername(socket, reinterpret_cast<sockaddr*>(&remoteName), &remoteLength) != 0 ||
      getsockname(socket, reinterpret_cast<sockaddr*>(&localName), &localLength) != 0) {
    return peer;
  }
  // A dual-stack listener's IPv4 peer is read as its IPv4 address.
  SOCKADDR_ENTRY remote = SocketNameEntry(remoteName), local = SocketNameEntry(localName);
  CSockAddress address;
  address.SetEntry(remote);
  peer.address = address.GetText(FALSE, 0, 0);
  if (peer.address.IsEmpty()) return peer;
  peer.port = ntohs(remote.in4.sin_port);
  BOOL ipv4 = address.IsIPv4();
  ULONG host = ntohl(address.GetIPv4());
  // A peer on this host is known by its account, whatever address of the host it came from.
  peer.local = ipv4 ? IsHostAddress(host) : IsOwnAddress(peer.address);
  if (peer.local) {
    // The other end of our socket is the peer's socket: its local end is our remote one.
    uid_t uid = 0;
    if (CSocketOwner::FindPeer(remote, local, uid)) {
      peer.accountKnown = TRUE;
      peer.uid = uid;
      PeerAccount account = m_accounts.Find(uid, GetTickCount64());
      peer.userName = account.name;
      peer.administrator = account.administrator;
    }
    // Leaving here keeps a local peer away from the hosts settings, even when its address lies in
    // one of their networks.
    return peer;
  }
  // A remote IPv6 peer is a stranger: the hosts settings name IPv4 networks.
  if (!ipv4) return peer;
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
  // Tested before the table is touched, so foreign senders never take an entry in it.
  if (!IsOnNetworks(sender, m_localNetworks)) return DiscoveryVerdict::Foreign;
  std::lock_guard<std::mutex> guard(m_lock);
  auto last = m_lastAnswer.find(sender);
  // A repeat leaves the stored time alone, so steady senders are still answered: after an answer
  // at 5000, a datagram at 5400 is a repeat and one at 6000 is answered.
  if (last != m_lastAnswer.end() && now - last->second < 1000) return DiscoveryVerdict::Repeat;
  m_lastAnswer[sender] = now;
  // Forget senders quiet for a while, so the table stays small.
  if (m_lastAnswer.size() > 4096) std::erase_if(m_lastAnswer, [now](const auto& item) { return now - item.second >= 1000; });
  return DiscoveryVerdict::Answer;
}

#include "platform/ListenerSockets.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

namespace {

std::mutex g_lock;
// The passed sockets not handed out yet, with their names.
std::vector<std::pair<int, std::string>> g_passed;
// The name prefix of a socket the service handed to systemd's store: passed back beside the socket
// unit's own socket of the same address once that unit holds the port.
const char kHeld[] = "held-";

bool IsHeld(const std::string& name) { return name.compare(0, sizeof(kHeld) - 1, kHeld) == 0; }

// One socket of a listener: its type and the address it is bound to.
union SocketName {
  sockaddr any;
  sockaddr_in in4;
  sockaddr_in6 in6;
};

struct WantedSocket {
  int type = SOCK_STREAM;
  SocketName name{};
  bool dualStack = false;  // [::] taking IPv4 too (IPV6_V6ONLY off)
  bool listens = true;     // TCP: a guard never listens
};

// The socket bound to the listener's address: its IPv4 side.
WantedSocket MainSocket(const ListenerAddress& wanted) {
  WantedSocket want;
  want.type = wanted.type;
  want.name.in4 = wanted.address;
  want.name.in4.sin_family = AF_INET;
  return want;
}

WantedSocket IPv6Socket(const ListenerAddress& wanted, const in6_addr& address, bool dualStack, bool listens) {
  WantedSocket want;
  want.type = wanted.type;
  want.name.in6.sin6_family = AF_INET6;
  want.name.in6.sin6_addr = address;
  want.name.in6.sin6_port = wanted.address.sin_port;
  want.dualStack = dualStack;
  want.listens = listens;
  return want;
}

// The dual-stack [::] socket that an earlier build passed for the wildcard, taken in its place.
WantedSocket DualStackSocket(const ListenerAddress& wanted) { return IPv6Socket(wanted, in6addr_any, true, true); }

// The twin beside the listener's socket (none beside the dual-stack one) and what the service does with it.
bool TwinSocket(const ListenerAddress& wanted, const WantedSocket& main, WantedSocket& twin, TwinRole& role) {
  role = wanted.type == SOCK_STREAM ? TwinRole::Serve : TwinRole::Hold;
  switch (GetListenerShape(wanted.address.sin_addr.s_addr)) {
    case ListenerShape::Wildcard:
      if (main.dualStack) return false;
      twin = IPv6Socket(wanted, in6addr_any, false, true);
      return true;
    case ListenerShape::Loopback:
      twin = IPv6Socket(wanted, in6addr_loopback, false, true);
      return true;
    case ListenerShape::Narrowed:
      twin = IPv6Socket(wanted, in6addr_any, false, false);
      role = TwinRole::Hold;
      return true;
  }
  return false;
}

bool SameAddress(const SocketName& bound, const SocketName& wanted) {
  if (bound.any.sa_family != wanted.any.sa_family) return false;
  if (bound.any.sa_family == AF_INET) {
    return bound.in4.sin_port == wanted.in4.sin_port && bound.in4.sin_addr.s_addr == wanted.in4.sin_addr.s_addr;
  }
  return bound.any.sa_family == AF_INET6 && bound.in6.sin6_port == wanted.in6.sin6_port &&
         IN6_ARE_ADDR_EQUAL(&bound.in6.sin6_addr, &wanted.in6.sin6_addr);
}

int GetOption(int fd, int level, int option) {
  int value = 0;
  socklen_t length = sizeof(value);
  return getsockopt(fd, level, option, &value, &length) == 0 ? value : -1;
}

bool BoundTo(int fd, const WantedSocket& wanted) {
  if (GetOption(fd, SOL_SOCKET, SO_TYPE) != wanted.type) return false;
  SocketName bound{};
  socklen_t length = sizeof(bound);
  if (getsockname(fd, &bound.any, &length) != 0 || !SameAddress(bound, wanted.name)) return false;
  // [::] alone and the dual-stack [::] are two listeners.
  return bound.any.sa_family != AF_INET6 || !IN6_IS_ADDR_UNSPECIFIED(&bound.in6.sin6_addr) ||
         GetOption(fd, IPPROTO_IPV6, IPV6_V6ONLY) == (wanted.dualStack ? 0 : 1);
}

void SetOption(int fd, int level, int option, int value) { setsockopt(fd, level, option, &value, sizeof(value)); }

int BindSocket(const WantedSocket& want) {
  int fd = socket(want.name.any.sa_family, want.type | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  SetOption(fd, SOL_SOCKET, SO_REUSEPORT, 1);
  // A new run binds at once although connections of the old one linger in TIME_WAIT; never on a guard.
  if (want.type == SOCK_STREAM && want.listens) SetOption(fd, SOL_SOCKET, SO_REUSEADDR, 1);
  if (want.name.any.sa_family == AF_INET6) {
    SetOption(fd, IPPROTO_IPV6, IPV6_V6ONLY, want.dualStack ? 0 : 1);
    // ::1 is held where IPv6 is disabled too (the address is then missing), as the socket unit's FreeBind=yes.
    if (IN6_IS_ADDR_LOOPBACK(&want.name.in6.sin6_addr)) SetOption(fd, IPPROTO_IPV6, IPV6_FREEBIND, 1);
  }
  socklen_t length = want.name.any.sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
  // A backlog of 5 would leave the peers of a burst (a thousand connecting at once) in their SYN retries.
  if (bind(fd, &want.name.any, length) != 0 ||
      (want.type == SOCK_STREAM && want.listens && listen(fd, SOMAXCONN) != 0)) {
    int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// The index of the passed socket of that kind and address, -1 for none; a socket unit's own first: the one of the
// store is the service's, held over its restart.
int FindPassed(const WantedSocket& want) {
  int found = -1;
  for (size_t i = 0; i < g_passed.size(); ++i) {
    if (!BoundTo(g_passed[i].first, want)) continue;
    if (!IsHeld(g_passed[i].second)) return static_cast<int>(i);
    if (found < 0) found = static_cast<int>(i);
  }
  return found;
}

// The passed socket bound as wanted taken (the caller holds g_lock), or else one bound; -1 with errno.
int TakeOrBind(const WantedSocket& want, bool claim) {
  int index = claim ? FindPassed(want) : -1;
  if (index < 0) return BindSocket(want);
  int fd = g_passed[static_cast<size_t>(index)].first;
  // The service manager sets it on every socket; on UDP it would let any account share the port.
  if (want.type == SOCK_DGRAM) SetOption(fd, SOL_SOCKET, SO_REUSEADDR, 0);
  g_passed.erase(g_passed.begin() + index);
  return fd;
}

// The twin of the listener (-1 with errno when it did not open) and what the service does with it.
int OpenTwin(const ListenerAddress& wanted, const WantedSocket& main, bool claim, TwinRole& role) {
  WantedSocket twin;
  if (!TwinSocket(wanted, main, twin, role)) {
    errno = 0;
    return -1;
  }
  twin.listens = twin.listens && main.listens;
  int fd = TakeOrBind(twin, claim);
  // A guard of systemd's listens: what it accepts is reset.
  if (fd >= 0 && role == TwinRole::Hold && wanted.type == SOCK_STREAM &&
      GetOption(fd, SOL_SOCKET, SO_ACCEPTCONN) == 1) {
    role = TwinRole::Refuse;
  }
  return fd;
}

// The listener's sockets, the passed ones taken when claim is set (the caller holds g_lock then), else
// bound and never listening. Each family's socket stands alone: a twin that did not open leaves the
// listener's own serving, its errno in twinError (none where the system has no IPv6).
BOOL OpenSockets(const ListenerAddress& wanted, bool claim, ListenerSockets& sockets) {
  WantedSocket main = MainSocket(wanted);
  main.listens = claim;
  // An earlier build passed one dual-stack socket for the wildcard: it serves both families.
  if (claim && wanted.address.sin_addr.s_addr == INADDR_ANY && FindPassed(main) < 0 &&
      FindPassed(DualStackSocket(wanted)) >= 0) {
    main = DualStackSocket(wanted);
  }
  int mainFd = TakeOrBind(main, claim);
  if (mainFd < 0) return FALSE;
  sockets = {mainFd, -1, TwinRole::Hold, 0};
  sockets.twin = OpenTwin(wanted, main, claim, sockets.twinRole);
  if (sockets.twin < 0 && errno != EAFNOSUPPORT) sockets.twinError = errno;
  return TRUE;
}

// The IPv6 address of a /proc/net/tcp6 line's text (four words as the kernel holds them, in hex).
bool ParseIPv6(const char* text, in6_addr& address) {
  unsigned words[4];
  if (strlen(text) != 32 || sscanf(text, "%8x%8x%8x%8x", &words[0], &words[1], &words[2], &words[3]) != 4) return false;
  for (int i = 0; i < 4; ++i) address.s6_addr32[i] = words[i];
  return true;
}

// Whether a socket bound to the address of a /proc table line is in the way of the listener's sockets
// (twin: of its IPv6 side alone, which IPv4-mapped addresses are not).
bool InTheWay(const ListenerAddress& wanted, bool ipv6, bool twin, const char* text) {
  in_addr_t asked = wanted.address.sin_addr.s_addr;
  unsigned long ipv4 = 0;
  in6_addr address{};
  if (ipv6) {
    if (!ParseIPv6(text, address)) return false;
    if (!IN6_IS_ADDR_V4MAPPED(&address)) {
      // The IPv4 side meets only [::], which may be dual-stack.
      if (!twin) return IN6_IS_ADDR_UNSPECIFIED(&address);
      // The loopback twin is ::1; the wildcard's and the guard's are [::], which every IPv6 address meets.
      return GetListenerShape(asked) != ListenerShape::Loopback || IN6_IS_ADDR_LOOPBACK(&address) ||
             IN6_IS_ADDR_UNSPECIFIED(&address);
    }
    if (twin) return false;
    ipv4 = address.s6_addr32[3];
  } else if (sscanf(text, "%lx", &ipv4) != 1) {
    return false;
  }
  return ipv4 == asked || ipv4 == INADDR_ANY || asked == INADDR_ANY;
}

// The inode of a socket of /proc/net/<table> in the listener's way: listening for TCP, any for UDP;
// another account's before one of the service's own.
std::string FindSocketInode(const ListenerAddress& wanted, bool twin, unsigned& uid) {
  std::string found;
  for (const char* suffix : {"", "6"}) {
    if (twin && *suffix == '\0') continue;
    std::ifstream table(std::string(wanted.type == SOCK_STREAM ? "/proc/net/tcp" : "/proc/net/udp") + suffix);
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
      char local[64] = "", state[8] = "";
      unsigned owner = 0;
      unsigned long inode = 0;
      if (sscanf(line.c_str(), " %*s %63s %*s %7s %*s %*s %*s %u %*s %lu", local, state, &owner, &inode) != 4) continue;
      char* colon = strchr(local, ':');
      if (!colon || strtoul(colon + 1, nullptr, 16) != ntohs(wanted.address.sin_port)) continue;
      *colon = '\0';
      if (wanted.type == SOCK_STREAM && strcmp(state, "0A") != 0) continue;
      if (!InTheWay(wanted, *suffix != '\0', twin, local)) continue;
      if (!found.empty() && owner == geteuid()) continue;
      uid = owner;
      found = "socket:[" + std::to_string(inode) + "]";
      if (owner != geteuid()) return found;
    }
  }
  return found;
}

long FindDescriptorHolder(const std::string& target) {
  DIR* processes = opendir("/proc");
  if (!processes) return 0;
  long found = 0;
  while (dirent* process = readdir(processes)) {
    if (found || strspn(process->d_name, "0123456789") != strlen(process->d_name)) continue;
    std::string folder = std::string("/proc/") + process->d_name + "/fd";
    DIR* descriptors = opendir(folder.c_str());
    if (!descriptors) continue;
    while (dirent* descriptor = readdir(descriptors)) {
      char link[64] = "";
      std::string path = folder + "/" + descriptor->d_name;
      ssize_t length = readlink(path.c_str(), link, sizeof(link) - 1);
      if (length > 0 && target == std::string(link, static_cast<size_t>(length))) {
        found = strtol(process->d_name, nullptr, 10);
        break;
      }
    }
    closedir(descriptors);
  }
  closedir(processes);
  return found;
}

}  // namespace

void TakePassedListeners() {
  std::lock_guard<std::mutex> guard(g_lock);
  char** names = nullptr;
  int count = sd_listen_fds_with_names(1, &names);
  for (int i = 0; i < count; ++i) {
    g_passed.emplace_back(SD_LISTEN_FDS_START + i, names && names[i] ? names[i] : "");
    if (names) free(names[i]);
  }
  free(names);
}

ListenerShape GetListenerShape(in_addr_t address) {
  if (address == INADDR_ANY) return ListenerShape::Wildcard;
  return (ntohl(address) >> 24) == 127 ? ListenerShape::Loopback : ListenerShape::Narrowed;
}

BOOL OpenListenerSockets(const ListenerAddress& wanted, ListenerSockets& sockets) {
  std::lock_guard<std::mutex> guard(g_lock);
  return OpenSockets(wanted, true, sockets);
}

std::vector<int> ClaimPassedListenerSockets(const ListenerAddress& wanted) {
  std::lock_guard<std::mutex> guard(g_lock);
  WantedSocket main = MainSocket(wanted), twin;
  TwinRole role = TwinRole::Hold;
  std::vector<WantedSocket> wants{main};
  // A unit of an earlier shape passes one dual-stack socket for the wildcard.
  if (wanted.address.sin_addr.s_addr == INADDR_ANY) wants.push_back(DualStackSocket(wanted));
  for (size_t i = 0, count = wants.size(); i < count; ++i) {
    if (TwinSocket(wanted, wants[i], twin, role)) wants.push_back(twin);
  }
  std::vector<int> claimed;
  for (const WantedSocket& want : wants) {
    if (FindPassed(want) >= 0) claimed.push_back(TakeOrBind(want, true));
  }
  return claimed;
}

void ReleaseUnclaimedListeners() {
  std::lock_guard<std::mutex> guard(g_lock);
  for (const auto& [fd, name] : g_passed) {
    // Left in the store, it would take its share of the port's connections with no one to accept them.
    if (IsHeld(name)) sd_notifyf(0, "FDSTOREREMOVE=1\nFDNAME=%s", name.c_str());
    close(fd);
  }
  g_passed.clear();
}

BOOL HoldInServiceManager(int fd, const CString& name) {
  if (!getenv("NOTIFY_SOCKET")) return FALSE;
  std::string state = std::string("FDSTORE=1\nFDNAME=") + kHeld + name.GetString();
  return sd_pid_notify_with_fds(0, 0, state.c_str(), &fd, 1) > 0 ? TRUE : FALSE;
}

BOOL BindListener(const ListenerAddress& wanted, ListenerSockets& sockets) {
  return OpenSockets(wanted, false, sockets);
}

BOOL BindListenerTwin(const ListenerAddress& wanted, bool listens, ListenerSockets& sockets) {
  WantedSocket main = MainSocket(wanted);
  main.listens = listens;
  sockets.twin = OpenTwin(wanted, main, false, sockets.twinRole);
  sockets.twinError = sockets.twin < 0 ? errno : 0;
  return sockets.twin >= 0 ? TRUE : FALSE;
}

CString GetListenerTwinText(const ListenerAddress& wanted) {
  bool loopback = GetListenerShape(wanted.address.sin_addr.s_addr) == ListenerShape::Loopback;
  return FormatString(loopback ? "[::1]:%u" : "[::]:%u", ntohs(wanted.address.sin_port));
}

BOOL FindListenerHolder(const ListenerAddress& wanted, long& pid, unsigned& uid, bool twin) {
  std::string inode = FindSocketInode(wanted, twin, uid);
  if (inode.empty()) return FALSE;
  pid = FindDescriptorHolder(inode);
  return TRUE;
}

void PassListenersOn(const std::vector<std::pair<int, CString>>& sockets) {
  // Above the numbers they go to first, so that none is closed by the move of another.
  int first = SD_LISTEN_FDS_START, above = first + static_cast<int>(sockets.size());
  std::vector<int> moved;
  CString names;
  for (const auto& [fd, name] : sockets) {
    int copy = fcntl(fd, F_DUPFD_CLOEXEC, above);
    if (copy < 0) continue;
    moved.push_back(copy);
    if (!names.IsEmpty()) names += ":";
    names += name;
  }
  for (size_t i = 0; i < moved.size(); ++i) {
    dup2(moved[i], first + static_cast<int>(i));  // without FD_CLOEXEC: the next run has it
    close(moved[i]);
  }
  setenv("LISTEN_PID", std::to_string(getpid()).c_str(), 1);
  setenv("LISTEN_FDS", std::to_string(moved.size()).c_str(), 1);
  setenv("LISTEN_FDNAMES", names.GetString(), 1);
}

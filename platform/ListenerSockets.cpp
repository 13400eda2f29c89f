#include "platform/ListenerSockets.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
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

bool BoundTo(int fd, const ListenerAddress& wanted) {
  int type = 0;
  socklen_t length = sizeof(type);
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != wanted.type) return false;
  sockaddr_in bound{};
  length = sizeof(bound);
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0 || bound.sin_family != AF_INET) return false;
  return bound.sin_port == wanted.address.sin_port && bound.sin_addr.s_addr == wanted.address.sin_addr.s_addr;
}

void SetOption(int fd, int option, int value) { setsockopt(fd, SOL_SOCKET, option, &value, sizeof(value)); }

// The inode of a socket of /proc/net/<table> bound to the address: listening for TCP, any for UDP.
std::string FindSocketInode(const ListenerAddress& wanted, unsigned& uid) {
  std::ifstream table(wanted.type == SOCK_STREAM ? "/proc/net/tcp" : "/proc/net/udp");
  std::string line;
  std::getline(table, line);
  while (std::getline(table, line)) {
    char local[64] = "", state[8] = "";
    unsigned owner = 0;
    unsigned long inode = 0;
    if (sscanf(line.c_str(), " %*s %63s %*s %7s %*s %*s %*s %u %*s %lu", local, state, &owner, &inode) != 4) continue;
    unsigned long address = 0, port = 0;
    if (sscanf(local, "%lx:%lx", &address, &port) != 2 || port != ntohs(wanted.address.sin_port)) continue;
    if (wanted.type == SOCK_STREAM && strcmp(state, "0A") != 0) continue;
    in_addr_t asked = wanted.address.sin_addr.s_addr;
    if (address != asked && address != INADDR_ANY && asked != INADDR_ANY) continue;
    uid = owner;
    return "socket:[" + std::to_string(inode) + "]";
  }
  return "";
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

int ClaimPassedListener(const ListenerAddress& wanted) {
  std::lock_guard<std::mutex> guard(g_lock);
  // A socket unit's own socket first: the one of the store is the service's, held over its restart.
  auto it = std::find_if(g_passed.begin(), g_passed.end(),
                         [&](const auto& passed) { return !IsHeld(passed.second) && BoundTo(passed.first, wanted); });
  if (it == g_passed.end()) {
    it = std::find_if(g_passed.begin(), g_passed.end(), [&](const auto& passed) { return BoundTo(passed.first, wanted); });
  }
  if (it != g_passed.end()) {
    int fd = it->first;
    g_passed.erase(it);
    // The service manager sets it on every socket; on UDP it would let any account share the port.
    if (wanted.type == SOCK_DGRAM) SetOption(fd, SO_REUSEADDR, 0);
    return fd;
  }
  return -1;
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

int BindListener(const ListenerAddress& wanted) {
  int fd = socket(AF_INET, wanted.type | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  SetOption(fd, SO_REUSEPORT, 1);
  // A new run binds at once although connections of the old one linger in TIME_WAIT.
  if (wanted.type == SOCK_STREAM) SetOption(fd, SO_REUSEADDR, 1);
  // A backlog of 5 would leave the peers of a burst (a thousand connecting at once) in their SYN retries.
  if (bind(fd, reinterpret_cast<const sockaddr*>(&wanted.address), sizeof(wanted.address)) != 0 ||
      (wanted.type == SOCK_STREAM && listen(fd, SOMAXCONN) != 0)) {
    int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

BOOL FindListenerHolder(const ListenerAddress& wanted, long& pid, unsigned& uid) {
  std::string inode = FindSocketInode(wanted, uid);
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

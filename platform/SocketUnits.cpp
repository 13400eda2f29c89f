#include "platform/SocketUnits.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>

#include "platform/ListenerSockets.h"
#include "platform/Systemctl.h"
#include "platform/WinError.h"

namespace {

CString SocketUnitName(const CString& service, const CString& listener) { return service + "-" + listener + ".socket"; }

CString UnitPath(const CString& unit) { return SystemdUnitFolder() + "/" + unit; }

// systemd skips an IPv6 line where the system has none, and a unit with no line left fails to load.
bool HasIPv6() {
  int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return errno != EAFNOSUPPORT;
  close(fd);
  return true;
}

// The listen lines of a listener's units, IPv4 and IPv6 apart, so that one family's failure to bind
// (another program holds that side) leaves the other serving; held as the service holds them
// (platform/ListenerSockets.h). FreeBind lets ::1 bind where IPv6 is disabled. A name that is no IPv4
// address has one line, as it is.
std::vector<std::string> ListenLines(const ServiceSocket& socket) {
  std::string listen = "ListenStream=";
  int colon = socket.address.ReverseFind(':');
  std::string host = socket.address.Left(colon).GetString(), port = socket.address.Mid(colon + 1).GetString();
  std::vector<std::string> lines{listen + socket.address.GetString() + "\n"};
  in_addr address{};
  if (colon < 0 || inet_pton(AF_INET, host.c_str(), &address) != 1 || !HasIPv6()) return lines;
  if (GetListenerShape(address.s_addr) == ListenerShape::Loopback) {
    lines.push_back(listen + "[::1]:" + port + "\nFreeBind=yes\n");
  } else {
    // The wildcard's IPv6 side, or the guard of a narrowed one: the service resets what it accepts there.
    lines.push_back(listen + "[::]:" + port + "\nBindIPv6Only=ipv6-only\n");
  }
  return lines;
}

CString UnitText(LPCTSTR serviceName, const ServiceSocket& socket, const std::string& lines, bool ipv6) {
  std::ostringstream text;
  text << "[Unit]\nDescription=" << serviceName << " listener " << socket.name.GetString() << (ipv6 ? " on IPv6" : "")
       << "\n\n[Socket]\n" << lines
       // The service's own sockets of the port join it: none of another account can.
       << "ReusePort=yes\nFileDescriptorName=" << socket.name.GetString() << "\nService=" << serviceName
       << ".service\n\n[Install]\nWantedBy=sockets.target\n";
  return CString(text.str().c_str());
}

// The service's unit as the control manager writes it, wanting the socket units.
CString ServiceUnitText(SC_HANDLE service, const std::vector<CString>& units) {
  DWORD size = 0;
  QueryServiceConfig(service, nullptr, 0, &size);
  std::vector<char> buffer(size);
  auto* config = reinterpret_cast<LPQUERY_SERVICE_CONFIG>(buffer.data());
  if (size == 0 || !QueryServiceConfig(service, config, size, &size)) return "";
  return BuildServiceUnitText(config->lpDisplayName, config->lpBinaryPathName, units);
}

// The units of the listeners as they should be, and what differs on disk: changed (written, their text
// new or another) and gone (on disk, of no listener; a datagram listener's of an earlier build among
// them, in kept while the service does not hold its socket).
struct UnitPlan {
  std::vector<CString> wanted, gone, kept;
  std::vector<SocketUnit> changed, added;
  std::vector<CString> changedListeners;
};

UnitPlan PlanUnits(const CString& service, const std::vector<ServiceSocket>& sockets, bool own) {
  UnitPlan plan;
  std::vector<CString> datagram;
  for (const ServiceSocket& socket : sockets) {
    if (socket.datagram) datagram.push_back(SocketUnitName(service, socket.name));
    bool changed = false;
    for (const SocketUnit& unit : BuildSocketUnits(service, socket)) {
      plan.wanted.push_back(unit.name);
      CString on = ReadTextFile(UnitPath(unit.name));
      if (on == unit.text) continue;
      plan.changed.push_back(unit);
      if (on.IsEmpty()) plan.added.push_back(unit);
      changed = true;
    }
    if (changed) plan.changedListeners.push_back(socket.name);
  }
  for (const CString& unit : SocketUnitsOnDisk(service)) {
    if (std::find(plan.wanted.begin(), plan.wanted.end(), unit) != plan.wanted.end()) continue;
    bool held = !own && std::find(datagram.begin(), datagram.end(), unit) != datagram.end();
    (held ? plan.kept : plan.gone).push_back(unit);
  }
  return plan;
}

std::vector<CString> Names(const std::vector<SocketUnit>& units) {
  std::vector<CString> names;
  for (const SocketUnit& unit : units) names.push_back(unit.name);
  return names;
}

std::vector<CString> Command(std::vector<CString> command, const std::vector<CString>& units) {
  command.insert(command.end(), units.begin(), units.end());
  return command;
}

}  // namespace

std::vector<SocketUnit> BuildSocketUnits(LPCTSTR serviceName, const ServiceSocket& socket) {
  std::vector<SocketUnit> units;
  // systemd sets SO_REUSEADDR on every socket it binds: two UDP sockets with it share a port whatever
  // their accounts. The service binds a datagram listener itself and keeps it in systemd's store.
  if (socket.datagram) return units;
  std::vector<std::string> lines = ListenLines(socket);
  for (size_t i = 0; i < lines.size(); ++i) {
    CString unit = SocketUnitName(serviceName, i ? socket.name + "-ipv6" : socket.name);
    units.push_back({unit, UnitText(serviceName, socket, lines[i], i > 0)});
  }
  return units;
}

BOOL WriteServiceSockets(SC_HANDLE handle, const std::vector<ServiceSocket>& sockets, SocketUnitsCaller caller,
                         std::vector<CString>* rewritten) {
  CString name = QueryServiceName(handle);
  if (name.IsEmpty()) return FALSE;
  if (!IsSystemdRunning()) return TRUE;
  SERVICE_STATUS state;
  QueryServiceStatus(handle, &state);
  bool stopped = state.dwCurrentState == SERVICE_STOPPED, own = caller == SocketUnitsCaller::ServiceStart;
  // A running service's sockets are its own to change: it holds their ports meanwhile. An added
  // listener's port it does not hold: its unit may start beside it.
  if (!stopped && caller == SocketUnitsCaller::Setup) return TRUE;
  UnitPlan plan = PlanUnits(name, sockets, own);
  if (caller == SocketUnitsCaller::SettingsChange) {
    // Only the added ones: the service's next start changes the others, its ports held meanwhile.
    if (plan.added.empty()) return TRUE;
    plan.changed = plan.added;
    plan.wanted = SocketUnitsOnDisk(name);
    for (const CString& unit : Names(plan.added)) plan.wanted.push_back(unit);
    plan.gone.clear();
    plan.kept.clear();
  }
  if (rewritten) *rewritten = plan.changedListeners;
  for (const SocketUnit& unit : plan.changed) {
    // Down before systemd reads their new text: a unit reloaded while it runs with another address loses
    // its sockets at once. The ports are held meanwhile: by the service's own descriptors at its start,
    // else by the caller that starts or stops the service.
    if (std::find(plan.added.begin(), plan.added.end(), unit) == plan.added.end()) Systemctl({"stop", unit.name});
    if (!WriteTextFile(UnitPath(unit.name), unit.text)) return FALSE;
  }
  for (const CString& unit : plan.gone) RemoveSocketUnit(unit);
  std::vector<CString> units = plan.wanted;
  units.insert(units.end(), plan.kept.begin(), plan.kept.end());
  CString unitText = ServiceUnitText(handle, units), unitPath = UnitPath(name + ".service");
  if (unitText.IsEmpty()) return FALSE;
  if (!plan.changed.empty() || !plan.gone.empty() || ReadTextFile(unitPath) != unitText) {
    if (!WriteTextFile(unitPath, unitText)) return FALSE;
    Systemctl({"daemon-reload"});
  }
  ResetFailedUnits(plan.gone);
  if (plan.wanted.empty()) return TRUE;
  Systemctl(Command({"enable", "--quiet"}, plan.wanted));
  // systemd starts a socket unit only while its service is down: for a running service the next start (a
  // restart too) starts a changed one, before the service. An added one starts now: by a restart of a
  // running service (its other ports held by their units and systemd's store meanwhile).
  if (caller == SocketUnitsCaller::SettingsChange && !stopped) {
    Systemctl({"try-restart", name + ".service"});
    return TRUE;
  }
  std::vector<CString> start = stopped && caller == SocketUnitsCaller::Setup ? plan.wanted : Names(plan.added);
  if (!own && !start.empty()) {
    // One that cannot bind (another program holds its port) is said by the service, which binds it later.
    // Waited for: whoever holds the ports meanwhile lets them go once the units hold them.
    Systemctl(Command({"start", "--quiet"}, start));
  }
  return TRUE;
}

BOOL WriteAddedServiceSocket(LPCTSTR serviceName, const ServiceSocket& socket) {
  if (!IsSystemdRunning()) return TRUE;
  SC_HANDLE manager = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  SC_HANDLE service = manager ? OpenService(manager, serviceName, SERVICE_ALL_ACCESS) : nullptr;
  BOOL written = !service || WriteServiceSockets(service, {socket}, SocketUnitsCaller::SettingsChange);
  if (service) CloseServiceHandle(service);
  if (manager) CloseServiceHandle(manager);
  return written;
}

std::vector<CString> SocketUnitsOnDisk(const CString& service) {
  std::vector<CString> units;
  std::string prefix = std::string(service.GetString()) + "-", suffix = ".socket";
  DIR* folder = opendir(SystemdUnitFolder());
  if (!folder) return units;
  while (dirent* entry = readdir(folder)) {
    std::string name = entry->d_name;
    if (name.size() > prefix.size() + suffix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
      units.emplace_back(name.c_str());
    }
  }
  closedir(folder);
  std::sort(units.begin(), units.end(), [](const CString& a, const CString& b) { return strcmp(a, b) < 0; });
  return units;
}

void RemoveSocketUnit(const CString& unit) {
  Systemctl({"disable", "--now", unit});
  RemoveTextFile(UnitPath(unit));
}

std::vector<CString> GetListeningSocketUnits(LPCTSTR serviceName) {
  std::vector<CString> units;
  if (!IsSystemdRunning()) return units;
  // Only this root's: a service of the same name in another root has units of its own.
  std::vector<CString> own = SocketUnitsOnDisk(serviceName);
  if (own.empty()) return units;
  std::vector<CString> list{"list-units", "--type=socket", "--state=active", "--plain", "--no-legend", "--full"};
  list.insert(list.end(), own.begin(), own.end());
  std::istringstream lines(SystemctlOutput(list).GetString());
  for (std::string line, unit; std::getline(lines, line);) {
    if (std::istringstream(line) >> unit) units.emplace_back(unit.c_str());
  }
  return units;
}

BOOL IsSocketUnitListening(LPCTSTR serviceName, const ServiceSocket& socket) {
  std::vector<SocketUnit> units = BuildSocketUnits(serviceName, socket);
  if (units.empty() || ReadTextFile(UnitPath(units[0].name)) != units[0].text) return FALSE;
  std::vector<CString> listening = GetListeningSocketUnits(serviceName);
  return std::find(listening.begin(), listening.end(), units[0].name) != listening.end() ? TRUE : FALSE;
}

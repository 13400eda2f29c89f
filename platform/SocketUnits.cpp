#include "platform/SocketUnits.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>

#include "platform/ListenerSockets.h"
#include "platform/Systemctl.h"
#include "platform/WinError.h"

namespace {

CString SocketUnitName(const CString& service, const CString& listener) { return service + "-" + listener + ".socket"; }

CString UnitPath(const CString& unit) { return SystemdUnitFolder() + "/" + unit; }

// The listen lines of a socket unit: the port held on both families, as the service holds it
// (platform/ListenerSockets.h). systemd takes a bare port for [::] with IPv4 too, or 0.0.0.0 where the
// system has no IPv6, and skips an IPv6 line there; FreeBind lets ::1 bind where IPv6 is disabled.
std::string ListenLines(const ServiceSocket& socket) {
  std::string listen = socket.datagram ? "ListenDatagram=" : "ListenStream=";
  int colon = socket.address.ReverseFind(':');
  std::string host = socket.address.Left(colon).GetString(), port = socket.address.Mid(colon + 1).GetString();
  in_addr address{};
  if (colon < 0 || inet_pton(AF_INET, host.c_str(), &address) != 1) return listen + socket.address.GetString() + "\n";
  switch (GetListenerShape(address.s_addr)) {
    case ListenerShape::Wildcard:
      return listen + port + "\nBindIPv6Only=both\n";
    case ListenerShape::Loopback:
      return listen + socket.address.GetString() + "\n" + listen + "[::1]:" + port + "\nFreeBind=yes\n";
    case ListenerShape::Narrowed:
      break;
  }
  // The guard: the service resets what it accepts there.
  return listen + socket.address.GetString() + "\n" + listen + "[::]:" + port + "\nBindIPv6Only=ipv6-only\n";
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

}  // namespace

CString BuildSocketUnitText(LPCTSTR serviceName, const ServiceSocket& socket) {
  std::ostringstream text;
  text << "[Unit]\nDescription=" << serviceName << " listener " << socket.name.GetString() << "\n\n[Socket]\n"
       << ListenLines(socket)
       // The service's own sockets of the port join it: none of another account can.
       << "ReusePort=yes\nFileDescriptorName=" << socket.name.GetString() << "\nService=" << serviceName
       << ".service\n\n[Install]\nWantedBy=sockets.target\n";
  return CString(text.str().c_str());
}

BOOL WriteServiceSockets(SC_HANDLE handle, const std::vector<ServiceSocket>& sockets, std::vector<CString>* rewritten) {
  CString name = QueryServiceName(handle);
  if (name.IsEmpty()) return FALSE;
  if (!IsSystemdRunning()) return TRUE;
  SERVICE_STATUS state;
  QueryServiceStatus(handle, &state);
  bool stopped = state.dwCurrentState == SERVICE_STOPPED;
  // A running service's sockets are its own to change: it holds their ports meanwhile.
  if (!stopped && !rewritten) return TRUE;
  std::vector<CString> wanted, changed;
  for (const ServiceSocket& socket : sockets) {
    CString unit = SocketUnitName(name, socket.name), path = UnitPath(unit);
    CString text = BuildSocketUnitText(name, socket);
    wanted.push_back(unit);
    if (ReadTextFile(path) == text) continue;
    if (!WriteTextFile(path, text)) return FALSE;
    changed.push_back(unit);
    if (rewritten) rewritten->push_back(socket.name);
  }
  bool removed = false;
  for (const CString& unit : SocketUnitsOnDisk(name)) {
    if (std::find(wanted.begin(), wanted.end(), unit) != wanted.end()) continue;
    // A listener removed: its socket unit goes.
    RemoveSocketUnit(unit);
    removed = true;
  }
  CString unitText = ServiceUnitText(handle, wanted), unitPath = UnitPath(name + ".service");
  if (unitText.IsEmpty()) return FALSE;
  if (!changed.empty() || removed || ReadTextFile(unitPath) != unitText) {
    WriteTextFile(unitPath, unitText);
    Systemctl({"daemon-reload"});
  }
  if (wanted.empty()) return TRUE;
  std::vector<CString> enable{"enable", "--quiet"};
  enable.insert(enable.end(), wanted.begin(), wanted.end());
  Systemctl(enable);
  // A changed one goes down with its former address (the service's own descriptor of its socket stays
  // open). systemd starts a socket unit only while its service is down: for a running service the next
  // start (a restart too) starts it, before the service.
  for (const CString& unit : changed) Systemctl({"stop", unit});
  if (!stopped) return TRUE;
  // One that cannot bind (another program holds its port) is said by the service, which binds it later.
  // Waited for: whoever holds the ports meanwhile lets them go once the units hold them.
  std::vector<CString> start{"start", "--quiet"};
  start.insert(start.end(), wanted.begin(), wanted.end());
  Systemctl(start);
  return TRUE;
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
  unlink(UnitPath(unit));
}

// Dynamic host lists and shared ports: read-change-write of the ports' registry keys, each under one
// lock of the process, so that two announcements or two leases never overlap.
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <vector>

#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/base/Registry.h"
#include "commonlibcpp/log/LogFactory.h"
#include "platform/WinError.h"
#include "productcommon/common/PortConfig.h"

namespace {

CLogger* Log() {
  static CLogger* s_log = CLogFactory::Instance().GetLogger("net.brevok.Trovanel.PortConfig");
  return s_log;
}

// The five entry points below each hold this lock for their whole read-change-write of a key. It
// has to be recursive: LeaseSharedPort calls ReleaseSharedPort after a failed write while it still
// holds the lock, and a plain mutex must not be locked twice by one thread.
std::recursive_mutex& PortsLock() {
  static std::recursive_mutex lock;
  return lock;
}

// A null text counts as an empty one, so callers may leave out any text argument.
CString Text(LPCTSTR text) { return CString(text ? text : ""); }

// Every entry between the separators, the empty ones too.
std::vector<CString> Split(const CString& text) {
  std::vector<CString> items;
  // An empty text gives no entries, not one empty entry, so a port without hosts leaves the loops
  // of the callers nothing to do.
  if (text.IsEmpty()) return items;
  int start = 0;
  // "a,,b" gives "a", "" and "b". The empty entries have to stay, because host i and time stamp i
  // are matched by index; dropping one here would shift the later stamps onto the wrong hosts.
  for (int comma; (comma = text.Find(',', start)) >= 0; start = comma + 1) items.push_back(text.Mid(start, comma - start));
  items.push_back(text.Mid(start));
  return items;
}

// The stamp list may be shorter than the host list; a host without a stamp then gets an empty text
// instead of a read past the end.
CString At(const std::vector<CString>& items, size_t index) { return index < items.size() ? items[index] : CString(); }

// Seconds since 1970 as the local clock counts them.
ULONGLONG LocalNow() {
  time_t now = time(nullptr);
  tm parts{};
  localtime_r(&now, &parts);
  // With a clock two hours ahead of UTC, tm_gmtoff is 7200 and 1000000 becomes 1007200. The stamps
  // are stored in this form, so the "now" passed to ReleaseIdleDynamicHosts must come from the
  // same local count, or hosts would expire early or late by the offset.
  return static_cast<ULONGLONG>(now + parts.tm_gmtoff);
}

// The flag alone is not enough: the port must also be of type 4, the one AddTrovanelDPort creates,
// or of type 5.
bool DynamicPort(const TPort& port) { return port.DynamicHosting && (port.PortType == 4 || port.PortType == 5); }

// A registry key name cannot contain a backslash, so the port name is converted before it becomes
// part of the path.
CString PortKeyPath(const CString& portName) {
  return CPortConfig::PortRegistryPath(TROVANEL_MONITOR_NAME, CPortConfig::PortNameToRegistryKey(portName, FALSE));
}

}  // namespace

// Puts the host at the front of the list of every dynamic port with this identifier, so the list
// runs from the newest announcement to the oldest. A failure at one port ends the loop; ports
// handled before it keep the new host and are already named in portNames.
BOOL CPortConfig::AddDynamicHost(LPCTSTR identifier, LPCTSTR host, CString& portNames, CString& error) {
  LOG_IF_ENABLED(Log(), PRIORITY_INFO, "Adding dynamic host '%s' to port identifier '%s'...", Text(host).GetString(),
                 Text(identifier).GetString());
  std::lock_guard<std::recursive_mutex> guard(PortsLock());
  portNames.Empty();
  CPortArray ports;
  GetMonitorPorts(ports, TROVANEL_MONITOR_NAME);
  for (const TPort& port : ports) {
    if (!DynamicPort(port) || port.DynamicIdentifier.CompareNoCase(Text(identifier)) != 0) continue;
    CString path = PortKeyPath(port.PortName);
    LOG_IF_ENABLED(Log(), PRIORITY_INFO, "Port '%s' attached to port identifier '%s'", port.PortName.GetString(),
                   Text(identifier).GetString());
    LOG_IF_ENABLED(Log(), PRIORITY_DEBUG, "  Port key: '%s'", path.GetString());
    CRegistry key(HKEY_LOCAL_MACHINE, path, nullptr, KEY_ALL_ACCESS);
    if (!key.Open(TRUE)) {
      error = FormatString("Unable to open registry key '%s' (%s)", path.GetString(), key.GetLastErrorText().GetString());
      LOG_IF_ENABLED(Log(), PRIORITY_ERROR, "%s", error.GetString());
      return FALSE;
    }
    CString listText, timesText;
    key.QueryValue("DynamicHostsList", listText);
    key.QueryValue("DynamicHostsTimestamps", timesText);
    std::vector<CString> hosts = Split(listText), times = Split(timesText);
    // Both lists are rebuilt together from the new entry on. With hosts "A,B,C", stamps "10,20,30"
    // and B announced again at 99, the result is "B,A,C" and "99,10,30".
    CString list = Text(host), stamps = FormatString("%llu", static_cast<unsigned long long>(LocalNow()));
    bool removed = false;
    for (size_t i = 0; i < hosts.size(); ++i) {
      // An empty entry is dropped, and its stamp with it, which keeps the two lists aligned.
      if (hosts[i].IsEmpty()) continue;
      if (!removed && hosts[i].CompareNoCase(Text(host)) == 0) {
        LOG_IF_ENABLED(Log(), PRIORITY_DEBUG, "Removing dynamic host '%s' from list.", hosts[i].GetString());
        removed = true;
        continue;
      }
      list += "," + hosts[i];
      stamps += "," + At(times, i);
    }
    LOG_IF_ENABLED(Log(), PRIORITY_INFO, "Adding dynamic host '%s' to port '%s'...", Text(host).GetString(),
                   port.PortName.GetString());
    LOG_IF_ENABLED(Log(), PRIORITY_DEBUG, "Saving dynamic hosts list '%s' for port '%s'...", list.GetString(),
                   port.PortName.GetString());
    if (!key.SetValue("DynamicHostsList", list) || !key.SetValue("DynamicHostsTimestamps", stamps)) {
      error = FormatString("Unable to write registry key '%s' (%s)", path.GetString(), key.GetLastErrorText().GetString());
      LOG_IF_ENABLED(Log(), PRIORITY_ERROR, "%s", error.GetString());
      return FALSE;
    }
    if (!portNames.IsEmpty()) portNames += ",";
    portNames += port.PortName;
  }
  // Several ports may share one identifier; one updated port is enough for success.
  if (!portNames.IsEmpty()) return TRUE;
  error = FormatString("Unable to find a port attached to identifier '%s'", Text(identifier).GetString());
  LOG_IF_ENABLED(Log(), PRIORITY_WARN, "%s", error.GetString());
  return FALSE;
}

// Drops each host whose last announcement is at least idle seconds old. A port whose key cannot be
// opened is logged and skipped, so the other ports are still cleaned up.
void CPortConfig::ReleaseIdleDynamicHosts(ULONGLONG now, ULONGLONG idle) {
  LOG_IF_ENABLED(Log(), PRIORITY_DEBUG, "Removing dynamic hosts for all ports (idle >= %llu sec)...",
                 static_cast<unsigned long long>(idle));
  std::lock_guard<std::recursive_mutex> guard(PortsLock());
  CPortArray ports;
  GetMonitorPorts(ports, TROVANEL_MONITOR_NAME);
  for (const TPort& port : ports) {
    if (!DynamicPort(port)) continue;
    CString path = PortKeyPath(port.PortName);
    CRegistry key(HKEY_LOCAL_MACHINE, path, nullptr, KEY_ALL_ACCESS);
    if (!key.Open(TRUE)) {
      LOG_IF_ENABLED(Log(), PRIORITY_ERROR, "Unable to open registry key '%s' (%s)", path.GetString(),
                     key.GetLastErrorText().GetString());
      continue;
    }
    CString listText, timesText;
    key.QueryValue("DynamicHostsList", listText);
    if (listText.IsEmpty()) continue;
    LOG_IF_ENABLED(Log(), PRIORITY_DEBUG, "Checking timestamps for port '%s'...", port.PortName.GetString());
    key.QueryValue("DynamicHostsTimestamps", timesText);
    std::vector<CString> hosts = Split(listText), times = Split(timesText);
    // Kept entries, oldest announcement last as in the list; empty entries go with their time stamps.
    CString list, stamps;
    bool changed = false;
    for (size_t i = 0; i < hosts.size(); ++i) {
      if (hosts[i].IsEmpty()) {
        // Counts as a change, so the list is written back without the empty entry even when no
        // host has expired.
        changed = true;
        continue;
      }
      // A missing or unreadable stamp parses as 0, which makes the host look as old as possible
      // and normally releases it on this pass.
      ULONGLONG time = std::strtoull(At(times, i), nullptr, 10);
      LOG_IF_ENABLED(Log(), PRIORITY_DEBUG, " '%s' : comparing %llu to %llu...", hosts[i].GetString(),
                     static_cast<unsigned long long>(time + idle), static_cast<unsigned long long>(now));
      // The limit itself counts as idle: with a stamp of 1000 and idle 300, the host stays at 1299
      // and goes at 1300.
      if (now >= time + idle) {
        LOG_IF_ENABLED(Log(), PRIORITY_INFO, "Removing dynamic host '%s' from port '%s'...", hosts[i].GetString(),
                       port.PortName.GetString());
        changed = true;
        continue;
      }
      // The host list decides the separator for both lists. A kept host is never empty, whereas
      // its stamp may be, so testing stamps instead could lose a comma and break the alignment.
      if (!list.IsEmpty()) {
        list += ",";
        stamps += ",";
      }
      list += hosts[i];
      stamps += At(times, i);
    }
    // Nothing is written to the registry when no entry was dropped.
    if (!changed) continue;
    LOG_IF_ENABLED(Log(), PRIORITY_DEBUG, "Saving dynamic hosts list: '%s'", list.GetString());
    key.SetValue("DynamicHostsList", list);
    LOG_IF_ENABLED(Log(), PRIORITY_DEBUG, "Saving dynamic timestamps list: '%s'", stamps.GetString());
    key.SetValue("DynamicHostsTimestamps", stamps);
  }
}

BOOL CPortConfig::RemoveDynamicHosts(LPCTSTR portName) {
  LOG_IF_ENABLED(Log(), PRIORITY_INFO, "Removing dynamic hosts for port '%s'...", Text(portName).GetString());
  std::lock_guard<std::recursive_mutex> guard(PortsLock());
  CRegistry key(HKEY_LOCAL_MACHINE, PortKeyPath(Text(portName)), nullptr, KEY_ALL_ACCESS);
  if (!key.Open(TRUE)) {
    LOG_IF_ENABLED(Log(), PRIORITY_ERROR, "Unable to open registry key (%s)", key.GetLastErrorText().GetString());
    return FALSE;
  }
  // Clearing the host list is enough. Stamps are only read by the index of a host, and the next
  // AddDynamicHost writes both values anew.
  return key.SetValue("DynamicHostsList", CString());
}

// Takes the first free port of a fixed pool, TrovanelPortShare001 to TrovanelPortShare100. It
// creates no ports: a number whose key does not open is passed over. The name is returned in
// portName, which stays unchanged on failure.
BOOL CPortConfig::LeaseSharedPort(CString& portName, int portType, LPCTSTR description, BOOL noCompression,
                                  LPCTSTR remoteHost, LPCTSTR remotePrinter) {
  std::lock_guard<std::recursive_mutex> guard(PortsLock());
  for (unsigned n = 1; n <= 100; ++n) {
    CString name = FormatString("%s%03u", "TrovanelPortShare", n);
    CRegistry key(HKEY_LOCAL_MACHINE, PortRegistryPath(TROVANEL_MONITOR_NAME, name), nullptr, KEY_ALL_ACCESS);
    if (!key.Open(FALSE)) continue;
    DWORD leased = 0;
    key.QueryValue("Leased", leased);
    if (leased != 0) continue;
    // The chain stops at the first value that cannot be written, so a failure can leave the port
    // marked as leased with only some of the caller's values.
    BOOL ok = key.SetValue("PortType", static_cast<DWORD>(portType)) && key.SetValue("Leased", static_cast<DWORD>(1)) &&
              key.SetValue("Description", Text(description)) &&
              key.SetValue("NoCompression", static_cast<DWORD>(noCompression)) &&
              key.SetValue("RemoteHost", Text(remoteHost)) && key.SetValue("RemotePrinter", Text(remotePrinter));
    if (!ok) {
      // Read before the release, because ReleaseSharedPort sets the last error itself, to
      // ERROR_SUCCESS when it works; the caller should see why the lease failed.
      LONG error = key.GetLastError();
      LOG_IF_ENABLED(Log(), PRIORITY_ERROR, "Unable to lease port '%s' (%s)", name.GetString(),
                     key.GetLastErrorText().GetString());
      ReleaseSharedPort(name);  // a port half written for this caller is nobody's
      SetLastError(static_cast<DWORD>(error));
      return FALSE;
    }
    LOG_IF_ENABLED(Log(), PRIORITY_INFO, "Port '%s' has been leased", name.GetString());
    portName = name;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  }
  LOG_IF_ENABLED(Log(), PRIORITY_ERROR, "Unable to get lease for a port (%s)", GetErrorText(ERROR_NO_MORE_ITEMS));
  SetLastError(ERROR_NO_MORE_ITEMS);
  return FALSE;
}

BOOL CPortConfig::ReleaseSharedPort(LPCTSTR portName) {
  std::lock_guard<std::recursive_mutex> guard(PortsLock());
  CRegistry key(HKEY_LOCAL_MACHINE, PortRegistryPath(TROVANEL_MONITOR_NAME, Text(portName)), nullptr, KEY_ALL_ACCESS);
  if (!key.Open(FALSE)) return FALSE;
  // Leased is cleared first, so the port is free again even if one of the texts then fails.
  // PortType and NoCompression keep their old values, as the next lease overwrites both.
  BOOL ok = key.SetValue("Leased", static_cast<DWORD>(0)) && key.SetValue("Description", CString("Shared Port Available")) &&
            key.SetValue("RemoteHost", CString("[None]")) && key.SetValue("RemotePrinter", CString("[None]"));
  if (!ok) {
    DWORD error = static_cast<DWORD>(key.GetLastError());
    LOG_IF_ENABLED(Log(), PRIORITY_ERROR, "Unable to release '%s' (%s)", Text(portName).GetString(), GetErrorText(error));
    SetLastError(error);
    return FALSE;
  }
  LOG_IF_ENABLED(Log(), PRIORITY_INFO, "Port '%s' has been released", Text(portName).GetString());
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

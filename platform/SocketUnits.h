// The socket units of a service under systemd: systemd holds a listener's port while the service is down
// and passes its socket at every start (platform/ListenerSockets.h takes it). Their files lie in the unit
// folder beside the service's unit (platform/Systemctl.h), one per listener, written from the settings.
#pragma once

#include <vector>

#include "platform/ServiceControl.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

// A listener of the service, by its short name (svc, discovery, raw, mobile).
struct ServiceSocket {
  CString name;
  BOOL datagram = FALSE;
  CString address;  // host:port
};

// A socket unit's file name and text.
struct SocketUnit {
  CString name;
  CString text;
  bool operator==(const SocketUnit& other) const { return name == other.name && text == other.text; }
};
// The units of a stream listener: "<service>-<name>.socket" for its address (ListenStream=, IPv4) and
// "<service>-<name>-ipv6.socket" for its IPv6 side (ListenStream=[::1]:<port> with FreeBind=yes for a
// loopback address, [::]:<port> with BindIPv6Only=ipv6-only for the others), apart, so that one side
// that cannot bind leaves the other serving; none for IPv6 where the system has none. Each has
// ReusePort=yes, FileDescriptorName=<name>, Service=<service>.service, WantedBy=sockets.target. A
// datagram listener has none: systemd sets SO_REUSEADDR on every socket it binds, and two UDP sockets
// with it share a port whatever their accounts; the service binds it itself and keeps it in systemd's
// store (FDSTORE=1) over its restarts.
std::vector<SocketUnit> BuildSocketUnits(LPCTSTR serviceName, const ServiceSocket& socket);

// Who writes the units, which decides what changes while the service runs.
enum class SocketUnitsCaller {
  // The setup's start and stop: nothing while the service runs.
  Setup,
  // The service at its start: it holds the passed sockets of every unit meanwhile.
  ServiceStart,
  // Whoever changed the settings: an added listener's units are written, enabled and started at once
  // (systemd starts a socket unit only while its service is down: a running service is restarted, its
  // other ports held by their units and systemd's store meanwhile); the others are left to the
  // service's next start.
  SettingsChange,
};
// Under systemd (nothing elsewhere): the service's socket units become those of these listeners,
// written and enabled; those of listeners no longer asked for are stopped, removed and reset (none
// stays listed as failed); the service's unit then wants them and starts after them. systemd starts a
// socket unit only while its service is down: for a stopped service every one is started (a changed one
// restarted). A changed unit is stopped before systemd reloads it (a socket unit reloaded while it
// listens with another address loses its sockets at once): the caller holds its ports meanwhile (the
// service's own descriptors, or those of whoever stops or starts it). At the service's own start a
// changed unit starts at its next start, and rewritten gets the names of those listeners, whose ports
// the service holds until then; a datagram listener's unit of an earlier build goes then too (the
// service holds its passed socket), and is left to that moment by the other callers. DeleteService stops
// and removes them.
BOOL WriteServiceSockets(SC_HANDLE service, const std::vector<ServiceSocket>& sockets,
                         SocketUnitsCaller caller = SocketUnitsCaller::Setup,
                         std::vector<CString>* rewritten = nullptr);
// For whoever changed the settings, under systemd: the units of a listener the settings added, written,
// enabled and started for the registered service of that name (nothing where it is not registered).
BOOL WriteAddedServiceSocket(LPCTSTR serviceName, const ServiceSocket& socket);
// The socket units of the service that lie in the unit folder, by name, sorted.
std::vector<CString> SocketUnitsOnDisk(const CString& service);
// A socket unit stopped, disabled and its file removed (systemd's reload is the caller's).
void RemoveSocketUnit(const CString& unit);
// Under systemd, the service's socket units of this root's unit folder that are active (they hold its
// ports, and a connection to one starts the service); none elsewhere.
std::vector<CString> GetListeningSocketUnits(LPCTSTR serviceName);
// Under systemd, whether the listener's unit of its address listens there: its file says that address
// and systemd has it active; FALSE elsewhere.
BOOL IsSocketUnitListening(LPCTSTR serviceName, const ServiceSocket& socket);

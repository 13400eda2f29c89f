// The socket units of a service under systemd: systemd holds a listener's port while the service is down
// and passes its socket at every start (platform/ListenerSockets.h takes it). Their files lie in the unit
// folder beside the service's unit (platform/Systemctl.h), one per listener, written from the settings.
#pragma once

#include <vector>

#include "platform/ServiceControl.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

// A listener of the service held by systemd: the socket unit "<service>-<name>.socket" (ListenStream= or
// ListenDatagram= the address, ReusePort=yes, FileDescriptorName=<name>, Service=<service>.service,
// WantedBy=sockets.target).
struct ServiceSocket {
  CString name;
  BOOL datagram = FALSE;
  CString address;  // host:port
};
CString BuildSocketUnitText(LPCTSTR serviceName, const ServiceSocket& socket);
// Under systemd (nothing elsewhere): the service's socket units become these, written and enabled;
// those of listeners no longer asked for are stopped and removed, and the service's unit then wants them
// and starts after them. systemd starts a socket unit only while its service is down: for a stopped
// service every one is started (a changed one restarted). A running service's units are left as they
// are unless the service itself asks at its start (rewritten given): a changed unit is then stopped (its
// former address refuses; the service keeps its own descriptor of the socket) and starts at the
// service's next start, and rewritten gets the names of those listeners, whose ports the service holds
// until then. DeleteService stops and removes them.
BOOL WriteServiceSockets(SC_HANDLE service, const std::vector<ServiceSocket>& sockets,
                         std::vector<CString>* rewritten = nullptr);
// The socket units of the service that lie in the unit folder, by name, sorted.
std::vector<CString> SocketUnitsOnDisk(const CString& service);
// A socket unit stopped, disabled and its file removed (systemd's reload is the caller's).
void RemoveSocketUnit(const CString& unit);

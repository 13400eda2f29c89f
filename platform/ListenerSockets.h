// The service's listening sockets. Under systemd the service manager holds them (socket units) and
// passes them at every start (LISTEN_PID, LISTEN_FDS, LISTEN_FDNAMES); a service that re-executes
// itself passes its own the same way, so that the next run takes them with the same code. A listener is
// the passed socket of its type bound to its address, or else one the service binds itself.
//
// Every socket the service binds itself has SO_REUSEPORT: the kernel lets only sockets of the same
// account join a port's reuseport group, so the service and the service manager (both root) can hold a
// port together while no other account can bind it. A UDP socket never has SO_REUSEADDR (two UDP
// sockets with it share a port whatever their accounts), and a passed one has it cleared.
//
// A listener that opened late under systemd (its socket unit could not bind: another program held the
// port) is bound by the service itself; systemd starts a socket unit only while its service is down, so
// the service hands that socket to systemd's store and restarts: the store holds the port while the
// socket unit binds it beside it (same account, reuseport), and the next run takes the socket unit's.
//
// Every port is held on both families, so that no other account takes it on the family the setting does
// not name (a client of "localhost" tries ::1 first). Each family's socket stands alone: one that
// another program holds on IPv6 leaves the IPv4 side serving, and the IPv6 side is bound once it is
// free. The setting names an IPv4 address:
// - the wildcard is 0.0.0.0 with [::] (IPv6 only) beside it, which serves too; a dual-stack [::] socket
//   passed by an earlier build is taken in their place (its IPv4 peers are IPv4-mapped addresses, which
//   the net library reads as their IPv4 ones);
// - a loopback address has ::1 beside it (bound even where IPv6 is disabled), which serves too: the
//   same meaning, the host's own clients;
// - another address has a guard on [::] (IPv6 only) beside it that never listens: an IPv6 client is
//   refused at once (and falls back to IPv4), and no other account binds the port on IPv6. Under
//   systemd the socket unit's guard listens (a unit's sockets always do): the service resets what it
//   accepts there.
// A guard never has SO_REUSEADDR (the kernel lets a SO_REUSEADDR socket bind beside one that does not
// listen); every socket has SO_REUSEPORT. Where socket() gives EAFNOSUPPORT (no IPv6) there is no twin.
#pragma once

#include <netinet/in.h>

#include <utility>
#include <vector>

#include "platform/String.h"
#include "platform/Win32Types.h"

struct ListenerAddress {
  int type = SOCK_STREAM;  // SOCK_STREAM (listening) or SOCK_DGRAM
  sockaddr_in address{};   // the setting's IPv4 address, network order
};

// What holds a listener's port on IPv6 (above), by its IPv4 address (network order).
enum class ListenerShape { Wildcard, Loopback, Narrowed };
ListenerShape GetListenerShape(in_addr_t address);

// What the service does with a listener's twin: serves it as the listener, resets what it accepts (a
// guard that listens), or only holds it (a guard that does not, and every UDP twin: never read).
enum class TwinRole { Hold, Serve, Refuse };

// A listener's sockets: the one bound to its address (IPv4) and its twin on IPv6, -1 for none;
// twinError the errno of a twin that did not open (0 for none, and where the system has no IPv6).
struct ListenerSockets {
  int socket = -1;
  int twin = -1;
  TwinRole twinRole = TwinRole::Hold;
  int twinError = 0;
};

// Takes the sockets passed to this process, once; the variables are removed from the environment.
void TakePassedListeners();
// The listener's sockets: each one passed for it taken (handed out once, matched by type, family and
// address), the others bound by the service. FALSE with errno when the listener's own could not be
// opened: then none is kept, and the passed ones stay for a later claim; a twin that could not is
// twinError.
BOOL OpenListenerSockets(const ListenerAddress& wanted, ListenerSockets& sockets);
// The passed sockets bound where the listener's would be (its own and its twin), taken; none is bound.
std::vector<int> ClaimPassedListenerSockets(const ListenerAddress& wanted);
// After the listeners were opened: the passed sockets that none took are closed (and taken out of the
// service manager's store).
void ReleaseUnclaimedListeners();
// Under systemd: a socket the service bound itself goes to the service manager's store (FDSTORE=1), which
// holds it over the service's restart and passes it back; FALSE when there is no service manager.
BOOL HoldInServiceManager(int fd, const CString& name);
// The listener's sockets bound by the service, none listening: they hold the port (the service's own
// sockets and systemd's join it) and take no connection; FALSE with errno.
BOOL BindListener(const ListenerAddress& wanted, ListenerSockets& sockets);
// The twin alone, bound by the service (listening as the listener's would, or holding the port only),
// into sockets (twin, twinRole, twinError); FALSE with errno.
BOOL BindListenerTwin(const ListenerAddress& wanted, bool listens, ListenerSockets& sockets);
// The twin's address as a text: "[::1]:<port>" or "[::]:<port>".
CString GetListenerTwinText(const ListenerAddress& wanted);
// The process and account that hold a socket in the way of the listener's sockets (a wildcard address
// counts, and IPv6 sockets; twin: of its IPv6 side only), as /proc tells, another account's first;
// FALSE when none is found.
BOOL FindListenerHolder(const ListenerAddress& wanted, long& pid, unsigned& uid, bool twin = false);
// Just before an execv of this process: the sockets, each with its name, placed at descriptors 3.. and
// described in the environment as the service manager would, for the next run.
void PassListenersOn(const std::vector<std::pair<int, CString>>& sockets);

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
#pragma once

#include <netinet/in.h>

#include <utility>
#include <vector>

#include "platform/String.h"
#include "platform/Win32Types.h"

struct ListenerAddress {
  int type = SOCK_STREAM;  // SOCK_STREAM (listening) or SOCK_DGRAM
  sockaddr_in address{};   // network order
};

// Takes the sockets passed to this process, once; the variables are removed from the environment.
void TakePassedListeners();
// The passed socket of the address's type bound to it (handed out once), or -1.
int ClaimPassedListener(const ListenerAddress& wanted);
// After the listeners were opened: the passed sockets that none took are closed (and taken out of the
// service manager's store).
void ReleaseUnclaimedListeners();
// Under systemd: a socket the service bound itself goes to the service manager's store (FDSTORE=1), which
// holds it over the service's restart and passes it back; FALSE when there is no service manager.
BOOL HoldInServiceManager(int fd, const CString& name);
// A socket of the service's own, bound (and listening for TCP); -1 with errno.
int BindListener(const ListenerAddress& wanted);
// The process and account that hold a socket bound to the address (a wildcard address counts), as
// /proc tells; FALSE when none is found.
BOOL FindListenerHolder(const ListenerAddress& wanted, long& pid, unsigned& uid);
// Just before an execv of this process: the sockets, each with its name, placed at descriptors 3.. and
// described in the environment as the service manager would, for the next run.
void PassListenersOn(const std::vector<std::pair<int, CString>>& sockets);

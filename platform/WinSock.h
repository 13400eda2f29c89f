// Winsock over BSD sockets: the handle type, the WSA status numbers of the thread's last socket
// error, and errno / getaddrinfo codes mapped onto them.
#pragma once

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/types.h>

#include "platform/Win32Types.h"

typedef int SOCKET;
#define INVALID_SOCKET (-1)
#define SOCKET_ERROR (-1)

#define WSAEINTR 10004
#define WSAEBADF 10009
#define WSAEACCES 10013
#define WSAEFAULT 10014
#define WSAEINVAL 10022
#define WSAEMFILE 10024
#define WSAEWOULDBLOCK 10035
#define WSAEINPROGRESS 10036
#define WSAENOTSOCK 10038
#define WSAEDESTADDRREQ 10039
#define WSAEMSGSIZE 10040
#define WSAEPROTOTYPE 10041
#define WSAENOPROTOOPT 10042
#define WSAEPROTONOSUPPORT 10043
#define WSAESOCKTNOSUPPORT 10044
#define WSAEOPNOTSUPP 10045
#define WSAEAFNOSUPPORT 10047
#define WSAEADDRINUSE 10048
#define WSAEADDRNOTAVAIL 10049
#define WSAENETDOWN 10050
#define WSAENETUNREACH 10051
#define WSAENETRESET 10052
#define WSAECONNABORTED 10053
#define WSAECONNRESET 10054
#define WSAENOBUFS 10055
#define WSAEISCONN 10056
#define WSAENOTCONN 10057
#define WSAESHUTDOWN 10058
#define WSAETIMEDOUT 10060
#define WSAECONNREFUSED 10061
#define WSAEHOSTUNREACH 10065
#define WSASYSNOTREADY 10091
#define WSAVERNOTSUPPORTED 10092
#define WSANOTINITIALISED 10093
#define WSATYPE_NOT_FOUND 10109
#define WSAHOST_NOT_FOUND 11001
#define WSATRY_AGAIN 11002
#define WSANO_RECOVERY 11003
#define WSANO_DATA 11004

typedef struct WSAData {
  WORD wVersion;
  WORD wHighVersion;
  char szDescription[257];
  char szSystemStatus[129];
  unsigned short iMaxSockets;
  unsigned short iMaxUdpDg;
} WSADATA;

// Network events of WSAEventSelect.
#define FD_READ 0x01
#define FD_WRITE 0x02
#define FD_OOB 0x04
#define FD_ACCEPT 0x08
#define FD_CONNECT 0x10
#define FD_CLOSE 0x20

typedef HANDLE WSAEVENT;
typedef struct _WSANETWORKEVENTS {
  long lNetworkEvents;
  int iErrorCode[10];
} WSANETWORKEVENTS;

// The thread's last socket error (the same slot as GetLastError, as on Windows).
int WSAGetLastError();
void WSASetLastError(int code);

// The WSA number of an errno value, and of a getaddrinfo/getnameinfo result (EAI_*).
int WSAErrorFromErrno(int err);
int WSAErrorFromAddrInfo(int eaiCode);

// Sets the last socket error from errno (or to 0 when result is not SOCKET_ERROR); returns result.
int WSASetLastErrorFrom(int result);

// BSD sockets need no start-up: these accept every version up to 2.2 and fill the record.
int WSAStartup(WORD versionRequested, WSADATA* data);
int WSACleanup();

int closesocket(SOCKET socket);
int ioctlsocket(SOCKET socket, long command, u_long* argument);

// A socket event: bound to a socket by WSAEventSelect, it is signalled while one of the selected
// events is pending on the socket (level-triggered: poll(2) on the socket). Closed with WSACloseEvent
// or CloseHandle.
WSAEVENT WSACreateEvent();
BOOL WSACloseEvent(WSAEVENT event);
int WSAEventSelect(SOCKET socket, WSAEVENT event, long networkEvents);
// The selected events pending on the socket now; the event's binding gives the selection.
int WSAEnumNetworkEvents(SOCKET socket, WSAEVENT event, WSANETWORKEVENTS* events);

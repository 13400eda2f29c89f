/*
 * Carries Winsock calls out on BSD sockets and reports their failures as Winsock codes in the
 * thread's last error. An event is only a note of one socket and the events wanted on it:
 * selecting fills the note in, and each wait or enumeration then polls the socket afresh. Nothing
 * is remembered between polls, so an event stays pending until the program reads the data, accepts
 * the connection or closes.
 */
#include "platform/WinSock.h"

#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Deadline.h"
#include "platform/Handle.h"
#include "platform/WinError.h"

int WSAGetLastError() { return static_cast<int>(GetLastError()); }

void WSASetLastError(int code) { SetLastError(static_cast<DWORD>(code)); }

int WSAErrorFromErrno(int err) {
  switch (err) {
    case 0: return 0;
    case EINTR: return WSAEINTR;
    // A closed descriptor number counts as "not a socket", the same answer as for a descriptor of
    // another kind.
    case EBADF: return WSAENOTSOCK;
    case EACCES: case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE: case ENFILE: return WSAEMFILE;
    // EAGAIN has the same value on Linux, so "no data yet" on a non-blocking socket arrives here
    // too.
    case EWOULDBLOCK: return WSAEWOULDBLOCK;
    case EINPROGRESS: case EALREADY: return WSAEINPROGRESS;
    case ENOTSOCK: return WSAENOTSOCK;
    case EDESTADDRREQ: return WSAEDESTADDRREQ;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EPROTOTYPE: return WSAEPROTOTYPE;
    case ENOPROTOOPT: return WSAENOPROTOOPT;
    case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
    case ESOCKTNOSUPPORT: return WSAESOCKTNOSUPPORT;
    case EOPNOTSUPP: return WSAEOPNOTSUPP;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ENETRESET: return WSAENETRESET;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET: case EPIPE: return WSAECONNRESET;
    case ENOBUFS: case ENOMEM: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ESHUTDOWN: return WSAESHUTDOWN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case EHOSTUNREACH: case EHOSTDOWN: return WSAEHOSTUNREACH;
    // Gives a plain Win32 code below the Winsock range: ENOENT, for instance, becomes
    // ERROR_FILE_NOT_FOUND.
    default: return static_cast<int>(Win32ErrorFromErrno(err));
  }
}

int WSAErrorFromAddrInfo(int eaiCode) {
  switch (eaiCode) {
    case 0: return 0;
    case EAI_NONAME: return WSAHOST_NOT_FOUND;
    case EAI_AGAIN: return WSATRY_AGAIN;
    case EAI_FAIL: return WSANO_RECOVERY;
#ifdef EAI_NODATA
    case EAI_NODATA: return WSANO_DATA;
#endif
    case EAI_FAMILY: return WSAEAFNOSUPPORT;
    case EAI_SOCKTYPE: return WSAESOCKTNOSUPPORT;
    case EAI_SERVICE: return WSATYPE_NOT_FOUND;
    case EAI_MEMORY: return WSAENOBUFS;
    // The resolver leaves the real reason in errno here, so translate before another call changes
    // it.
    case EAI_SYSTEM: return WSAErrorFromErrno(errno);
    default: return WSANO_RECOVERY;
  }
}

// Returns the result unchanged, so a call can be wrapped in a return statement. Any result but
// SOCKET_ERROR clears the last error.
int WSASetLastErrorFrom(int result) {
  WSASetLastError(result == SOCKET_ERROR ? WSAErrorFromErrno(errno) : 0);
  return result;
}

int WSAStartup(WORD versionRequested, WSADATA* data) {
  if (!data) return WSAEFAULT;
  BYTE major = LOBYTE(versionRequested), minor = HIBYTE(versionRequested);
  if (major == 0) return WSAVERNOTSUPPORTED;
  std::memset(data, 0, sizeof(*data));
  // The major number is in the low byte. Requests above 2.2 get 2.2 and lower ones are kept: 3.0
  // gives 2.2, 1.1 stays 1.1.
  data->wVersion = major > 2 || (major == 2 && minor > 2) ? MAKEWORD(2, 2) : versionRequested;
  data->wHighVersion = MAKEWORD(2, 2);
  std::strcpy(data->szDescription, "BSD sockets");
  std::strcpy(data->szSystemStatus, "Running");
  data->iMaxSockets = 0;
  data->iMaxUdpDg = 0;
  return 0;
}

int WSACleanup() { return 0; }

// The system may reuse the number at once, so an event still selecting it would then watch
// whatever was opened next.
int closesocket(SOCKET socket) { return WSASetLastErrorFrom(close(socket)); }

int ioctlsocket(SOCKET socket, long command, u_long* argument) {
  // The Linux ioctl works on an int, so the value is narrowed first; a null argument passes 0.
  int value = argument ? static_cast<int>(*argument) : 0;
  return WSASetLastErrorFrom(ioctl(socket, static_cast<unsigned long>(command), &value));
}

namespace {

class SocketEventObject : public HandleObject {
 public:
  bool Wait(DWORD milliseconds) override { return Pending(milliseconds) != 0; }
  // The selected events pending on the socket, waiting up to the time for one.
  long Pending(DWORD milliseconds) const {
    if (m_socket == INVALID_SOCKET || m_mask == 0) return 0;
    pollfd watched{m_socket, 0, 0};
    // poll shows a connection, data and a close all as readable; Readable tells them apart.
    if (m_mask & (FD_READ | FD_ACCEPT | FD_CLOSE)) watched.events |= POLLIN;
    if (m_mask & FD_WRITE) watched.events |= POLLOUT;
    if (Poll(watched, milliseconds) <= 0) return 0;
    long events = 0;
    // poll reports POLLHUP and POLLERR even when they were not asked for.
    if (watched.revents & (POLLIN | POLLHUP | POLLERR)) events |= Readable();
    if (watched.revents & POLLOUT) events |= FD_WRITE;
    // Drops what was not selected: data waiting while only FD_CLOSE is wanted gives 0, possibly
    // before the time is up.
    return events & m_mask;
  }
  SOCKET m_socket = INVALID_SOCKET;
  long m_mask = 0;

 private:
  // poll(2) that waits the whole time: a signal's interruption waits again for what is left.
  static int Poll(pollfd& watched, DWORD milliseconds) {
    CDeadline deadline(milliseconds);
    for (;;) {
      // A negative timeout makes poll wait without end.
      int timeout = milliseconds == INFINITE ? -1 : static_cast<int>(deadline.RemainingMilliseconds());
      int ready = poll(&watched, 1, timeout);
      if (ready > 0 || (ready < 0 && errno != EINTR) || (ready == 0 && deadline.HasPassed())) return ready;
    }
  }

  // A readable socket is an incoming connection, data, or the peer's close.
  long Readable() const {
    int listening = 0;
    socklen_t length = sizeof(listening);
    // Asked first because recv fails on a listening socket, which would look like a close.
    if (getsockopt(m_socket, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) == 0 && listening) return FD_ACCEPT;
    char byte;
    // Peeking leaves the byte for the program's own read. Unread data hides a close until it is
    // consumed; an error counts as a close.
    return recv(m_socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0 ? FD_READ : FD_CLOSE;
  }
};

SocketEventObject* AsSocketEvent(WSAEVENT event) {
  // The cast yields null for a handle of another kind, but the object must still exist.
  return event && event != INVALID_HANDLE_VALUE ? dynamic_cast<SocketEventObject*>(static_cast<HandleObject*>(event))
                                                : nullptr;
}

}  // namespace

WSAEVENT WSACreateEvent() { return new SocketEventObject(); }

BOOL WSACloseEvent(WSAEVENT event) { return CloseHandle(event); }

// A second call replaces the event's earlier socket and mask.
int WSAEventSelect(SOCKET socket, WSAEVENT event, long networkEvents) {
  SocketEventObject* object = AsSocketEvent(event);
  if (!object) {
    WSASetLastError(WSAEINVAL);
    return SOCKET_ERROR;
  }
  object->m_socket = socket;
  object->m_mask = networkEvents;
  WSASetLastError(0);
  return 0;
}

int WSAEnumNetworkEvents(SOCKET socket, WSAEVENT event, WSANETWORKEVENTS* events) {
  SocketEventObject* object = AsSocketEvent(event);
  if (!object || object->m_socket != socket || !events) {
    WSASetLastError(object ? WSAEFAULT : WSAEINVAL);
    return SOCKET_ERROR;
  }
  std::memset(events, 0, sizeof(*events));
  // A zero wait makes this a snapshot that never blocks.
  events->lNetworkEvents = object->Pending(0);
  WSASetLastError(0);
  return 0;
}

/*
 * Carries TCP and UDP traffic over one socket descriptor behind a Winsock-like interface. System
 * calls go to the POSIX functions, their results pass through WSASetLastErrorFrom, and TakeStatus
 * then brings the outcome into m_status, from which the error texts are made. A client runs
 * through Create, Connect, an optional proxy negotiation and an optional TLS start, in that order,
 * while a server runs through Create, Bind and Listen before it can Accept. Send and Recv switch
 * to the TLS routines as soon as m_tlsConnection is set. The timed reads and the line reader are
 * loops around WaitReadable and Recv.
 */
#include "commonlibcpp/net/Sock.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdarg>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/log/LogFactory.h"
#include "platform/Deadline.h"
#include "platform/Handle.h"

namespace {

// Shared by all CSock objects and null until the first one is constructed. The static functions,
// such as WSAStartup, can run before that, so the helpers and macros below test the pointer before
// they use it.
CLogger* s_log = nullptr;

// Longest socket name that SetName keeps; a name of 200 characters is cut to its first 149.
const int kMaxName = 149;

bool Tracing() { return s_log && s_log->GetLevel() >= PRIORITY_TRACE; }
bool Erroring() { return s_log && s_log->GetLevel() >= PRIORITY_ERROR; }

// The level is tested before the arguments are evaluated, so a silent log costs no formatting. An
// argument must therefore have no side effect that the program needs. The do-while wrapper makes
// the macro one statement, which keeps an if/else without braces intact.
#define SOCK_TRACE(...) \
  do {                  \
    if (Tracing()) s_log->Trace(__VA_ARGS__); \
  } while (0)
#define SOCK_INFO(...) \
  do {                 \
    if (s_log && s_log->GetLevel() >= PRIORITY_INFO) s_log->Info(__VA_ARGS__); \
  } while (0)
#define SOCK_ERROR(...) \
  do {                  \
    if (Erroring()) s_log->Error(__VA_ARGS__); \
  } while (0)

const std::map<int, const char*>& StatusTexts() {
  // Built on the first call and constant afterwards. As a local static it does not depend on the
  // order in which globals are constructed, and C++ guarantees that concurrent first calls build
  // it once.
  static const std::map<int, const char*> texts = {
      {0, "Successful request."},
      {SOCK_ERROR_SSL, "Unable to establish SSL connection."},
      {SOCK_ERROR_PROXY_REPLY, "Unable to read proxy connection reply."},
      {SOCK_ERROR_PROXY_REQUEST, "Unable to send proxy connection request."},
      {SOCK_ERROR_IN_USE, "Socket already in use"},
      {SOCK_ERROR_PEER_CLOSED, "Connection closed by remote host."},
      {SOCK_ERROR_RECV_TIMEOUT, "Wait for reading datas timed out."},
      {SOCK_ERROR_ASYNC_LOCK, "Asynchrone thread: Unable to lock read buffer."},
      {SOCK_ERROR_ASYNC_READ, "Asynchrone thread: too many read errors."},
      {SOCK_ERROR_ASYNC_CREATE, "Asynchrone thread: Unable to create."},
      {SOCK_ERROR_ASYNC_STARTED, "Asynchrone thread: already started."},
      {10004, "The (blocking) call was canceled."},
      {10009, "WSAEBADF ???"},
      {10013, "The requested address is a broadcast address, but the appropriate flag was not set."},
      {10014, "The namelen argument is too small (less than the size of a struct sockaddr)."},
      {10022, "The Windows Sockets version specified by the application is not supported by this DLL."},
      {10024, "No more file descriptors are available."},
      {10035, "The socket is marked as nonblocking and SO_LINGER is set to a nonzero timeout value."},
      {10036, "A blocking Windows Sockets operation is in progress."},
      {10038, "The descriptor is not a socket."},
      {10039, "A destination address is required."},
      {10040, "The datagram was too large to fit into the specified buffer and was truncated."},
      {10041, "The specified protocol is the wrong type for this socket."},
      {10042, "The option is unknown or unsupported. In particular, SO_BROADCAST is not supported on sockets of type "
              "SOCK_STREAM, while SO_DONTLINGER, SO_KEEPALIVE, SO_LINGER and SO_OOBINLINE are not supported on sockets "
              "of type SOCK_DGRAM."},
      {10043, "The specified protocol is not supported."},
      {10044, "The specified socket type is not supported in this address family."},
      {10045, "The referenced socket is not of a type that supports the listen operation."},
      {10047, "The specified address family is not supported by this protocol."},
      {10048, "The specified address is already in use. (See the SO_REUSEADDR socket option under setsockopt.)"},
      {10049, "The specified address is not available from the local computer."},
      {10050, "The Windows Sockets implementation has detected that the network subsystem has failed."},
      {10051, "The network can't be reached from this host at this time."},
      {10052, "Connection has timed out when SO_KEEPALIVE is set."},
      {10053, "The virtual circuit was aborted due to timeout or other failure."},
      {10054, "The virtual circuit was reset by the remote side."},
      {10055, "No buffer space is available. The socket cannot be created."},
      {10056, "The socket is already connected."},
      {10057, "The socket is not connected."},
      {10058, "The socket has been shut down; it is not possible to recv on a socket after shutdown has been invoked "
              "with how set to 0 or 2."},
      {10060, "Attempt to connect timed out without establishing a connection."},
      {10061, "The attempt to connect was forcefully rejected."},
      {10065, "Host unreachable"},
      {10091, "Indicates that the underlying network subsystem is not ready for network communication."},
      {10092, "The version of Windows Sockets support requested is not provided by this particular Windows Sockets "
              "implementation."},
      {10093, "A successful WSAStartup must occur before using this function."},
      {11001, "Authoritative Answer Host not found."},
      {11002, "Non-Authoritative Host not found, or SERVERFAIL."},
      {11003, "Nonrecoverable errors: FORMERR, REFUSED, NOTIMP."},
      {11004, "Valid name, no data record of requested type."},
  };
  return texts;
}

// An entry that is not IPv4 goes to the system as no address.
const sockaddr* EntryAddress(const SOCKADDR_ENTRY& entry, socklen_t& length) {
  // Both branches set length, so callers may pass it in uninitialised.
  if (entry.in4.sin_family != AF_INET) {
    length = 0;
    return nullptr;
  }
  // The result points into the caller's entry, which must stay alive until the system call has
  // used it.
  length = sizeof(sockaddr_in);
  return reinterpret_cast<const sockaddr*>(&entry.in4);
}

// Works on a copy, so the address list that the entry came from keeps its own port. Only an IPv4
// entry takes the new port, in network byte order: port 80 is stored as the bytes 0 and 80. Any
// other entry comes back unchanged.
SOCKADDR_ENTRY WithPort(const SOCKADDR_ENTRY& entry, const CSockPort& port) {
  SOCKADDR_ENTRY copy = entry;
  if (copy.in4.sin_family == AF_INET) copy.in4.sin_port = port.GetNetPort();
  return copy;
}

CString EntryText(const SOCKADDR_ENTRY& entry) { return IPv4ToText(entry.in4.sin_addr.s_addr); }

int EntryPort(const SOCKADDR_ENTRY& entry) { return ntohs(entry.in4.sin_port); }

// The one place a peer's address is read: IPv4-mapped addresses become IPv4 (SocketNameEntry).
void SetNameEntry(const SOCKADDR_ENTRY& entry, CSockAddress& address, CSockPort& port) {
  address.SetEntry(entry);
  // The entry holds the port in network order, and CSockPort is built here from the host-order
  // number; without ntohs, port 80 would read as 20480 on a little-endian machine.
  port = CSockPort(ntohs(entry.in4.sin_port));
}

void SetNameEntry(const sockaddr_storage& name, CSockAddress& address, CSockPort& port) {
  SetNameEntry(SocketNameEntry(name), address, port);
}

// The kernel adds IPv4 packet information to IPv4 datagrams only, also on an IPv6 socket.
BOOL CameOverIPv4(msghdr& message) {
  // Depends on RecvFrom having asked for IP_PKTINFO before the read. When the kernel attached
  // nothing, CMSG_FIRSTHDR gives null, the loop does not run and the answer is FALSE.
  for (cmsghdr* item = CMSG_FIRSTHDR(&message); item; item = CMSG_NXTHDR(&message, item)) {
    if (item->cmsg_level == IPPROTO_IP && item->cmsg_type == IP_PKTINFO) return TRUE;
  }
  return FALSE;
}

}  // namespace

// A code from the table gets its number appended, so 10061 gives "The attempt to connect was
// forcefully rejected. (10061)". A code that is not in the table is handed to the general
// GetErrorText, and no number is added here.
CString GetSocketErrorText(int code) {
  auto it = StatusTexts().find(code);
  if (it == StatusTexts().end()) return GetErrorText(static_cast<DWORD>(code));
  return FormatString("%s (%d)", it->second, code);
}

BOOL IsIPAddressText(LPCTSTR text) {
  for (LPCTSTR p = text; p && *p; ++p) {
    char c = *p;
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != '.' && c != ':') return FALSE;
  }
  return TRUE;
}

CSock::CSock(LPCTSTR name) : CSock(INVALID_SOCKET, name) {}

CSock::CSock(SOCKET socket, LPCTSTR name) : m_socket(socket) {
  // Must come before the trace line below, which would otherwise find no logger for the first
  // socket of the process.
  if (!s_log) s_log = CLogFactory::Instance().GetLogger("net.brevok.common.socket.Sock");
  SetName(name);
  SOCK_TRACE("Creating new CSock '%s'", m_name.GetString());
}

// Close returns early when no socket is open and then does not reach its own FreeTLS. The second
// call here covers that case, for example after Detach, which gives the descriptor away but leaves
// the TLS state.
CSock::~CSock() {
  SOCK_TRACE("Destroying socket '%s'", m_name.GetString());
  Close();
  FreeTLS();
}

// The descriptor changes owner: the source is left with INVALID_SOCKET and cleared flags, so its
// destructor does not close the socket that this object now holds.
CSock::CSock(CSock&& other) noexcept
    : m_status(other.m_status),
      m_name(std::move(other.m_name)),
      m_socket(std::exchange(other.m_socket, INVALID_SOCKET)),
      m_listening(std::exchange(other.m_listening, FALSE)),
      m_connected(std::exchange(other.m_connected, FALSE)) {
  MoveTLSFrom(other);
}

CSock& CSock::operator=(CSock&& other) noexcept {
  SOCK_TRACE("CSock::operator=");
  // Without this test, assigning an object to itself would close its own socket.
  if (this != &other) {
    // The socket held so far is closed first, or its descriptor would be lost. Close also writes
    // m_status, so the status of the other object can only be copied afterwards.
    Close();
    m_status = other.m_status;
    m_name = std::move(other.m_name);
    m_socket = std::exchange(other.m_socket, INVALID_SOCKET);
    m_listening = std::exchange(other.m_listening, FALSE);
    m_connected = std::exchange(other.m_connected, FALSE);
    MoveTLSFrom(other);
  }
  return *this;
}

void CSock::SetName(LPCTSTR name) { m_name = CString(name).Left(kMaxName); }

// Must directly follow the system call it judges, since any call in between could replace the last
// error. The text in what only names the failed step in the log line.
BOOL CSock::TakeStatusChecked(const char* what) {
  TakeStatus();
  if (m_status == 0) return TRUE;
  SOCK_ERROR("%s %s error %s", m_name.GetString(), what, GetErrorText().GetString());
  return FALSE;
}

CString CSock::GetErrorText() const { return GetSocketErrorText(static_cast<int>(m_status)); }

// Reads the last error rather than m_status, so static functions, which have no object, can use
// it.
CString CSock::GetLastSocketErrorText() { return GetSocketErrorText(WSAGetLastError()); }

BOOL CSock::WSAStartup(WSADATA* out, BYTE high, BYTE low, CString* error) {
  WSADATA data;
  // The requested version is packed into one word: 2 and 1 give 2 * 256 + 1 = 513, or 0x0201.
  // Winsock keeps the major version in the low byte, which is why the trace below prints LOBYTE
  // first.
  int result = ::WSAStartup(static_cast<WORD>(high * 256 + low), &data);
  if (result != 0) {
    // WSAStartup returns its error code directly, so the text is made from result and not from the
    // last error.
    CString text = GetSocketErrorText(result);
    SOCK_ERROR("WSAStartup error %s", text.GetString());
    // The inner text is cut to 200 - 41 = 159 characters, which bounds the whole message however
    // long the error text is.
    if (error) error->Format("WSAStartup unable to iniitialize Winsock (%s)", text.Left(200 - 41).GetString());
    return FALSE;
  }
  SOCK_TRACE("WSAData.wHighVersion=%d.%d", LOBYTE(data.wHighVersion), HIBYTE(data.wHighVersion));
  SOCK_TRACE("WSAData.szDescription  = %s", data.szDescription);
  SOCK_TRACE("WSAData.szSystemStatus = %s", data.szSystemStatus);
  SOCK_TRACE("WSAData.iMaxSockets    = %d", data.iMaxSockets);
  SOCK_TRACE("WSAData.iMaxUdpDg      = %d", data.iMaxUdpDg);
  // Filled on success only; after a failure the caller's record is as it was.
  if (out) *out = data;
  return TRUE;
}

BOOL CSock::WSACleanup(CString* error) {
  // Unlike WSAStartup, a failed WSACleanup leaves its code in the last error, so it is fetched
  // from there.
  if (::WSACleanup() == 0) return TRUE;
  CString text = GetLastSocketErrorText();
  SOCK_ERROR("WSACleanup error %s", text.GetString());
  if (error) error->Format("WSACleanup unable to close Winsock (%s)", text.Left(200 - 38).GetString());
  return FALSE;
}

BOOL CSock::Create(int type, int family) {
  SOCK_TRACE("%s Create type:%s", m_name.GetString(), type == SOCK_STREAM ? "SOCK_STREAM" : "SOCK_DGRAM");
  // m_socket is overwritten without a close, so the object must not hold an open socket here.
  // SOCK_CLOEXEC keeps the descriptor from being passed on to programs that this process executes.
  m_socket = WSASetLastErrorFrom(socket(family, type | SOCK_CLOEXEC, 0));
  TakeStatus();
  if (m_socket == INVALID_SOCKET) {
    SOCK_ERROR("%s Create socket error %s", m_name.GetString(), GetErrorText().GetString());
    return FALSE;
  }
  SOCK_TRACE("%s Create ok (SocketID:%d)!!!", m_name.GetString(), m_socket);
  return TRUE;
}

BOOL CSock::Bind(const SOCKADDR_ENTRY& entry) {
  SOCK_TRACE("%s Bind Port:%s.%d", m_name.GetString(), EntryText(entry).GetString(), EntryPort(entry));
  socklen_t length;
  const sockaddr* address = EntryAddress(entry, length);
  WSASetLastErrorFrom(bind(m_socket, address, length));
  if (!TakeStatusChecked("Bind bind")) return FALSE;
  SOCK_TRACE("%s Bind ok!!", m_name.GetString());
  return TRUE;
}

// The given port replaces the one stored in the entry.
BOOL CSock::Bind(const SOCKADDR_ENTRY& entry, const CSockPort& port) { return Bind(WithPort(entry, port)); }

BOOL CSock::Listen() {
  SOCK_TRACE("%s Listen", m_name.GetString());
  // 5 is the backlog, the number of connections the kernel is asked to queue until Accept takes
  // them.
  WSASetLastErrorFrom(listen(m_socket, 5));
  if (!TakeStatusChecked("Listen listen")) return FALSE;
  // From here on Connect refuses this object without asking the kernel, until Close or Detach
  // clears the flag.
  m_listening = TRUE;
  m_connected = FALSE;
  SOCK_TRACE("%s Listen ok !!!!", m_name.GetString());
  return TRUE;
}

BOOL CSock::Connect(const SOCKADDR_ENTRY& entry) {
  CString text = EntryText(entry);
  int port = EntryPort(entry);
  SOCK_TRACE("%s Connect Port:%s-%d", m_name.GetString(), text.GetString(), port);
  if (entry.in4.sin_addr.s_addr == INADDR_NONE) {
    SOCK_ERROR("%s Unable to connect. Bad address %s (SocketID:%d)", m_name.GetString(), text.GetString(), m_socket);
    return FALSE;
  }
  if (m_listening) {
    SOCK_ERROR("%s Connect to %s:%u (SocketID:%d) error socket is listening", m_name.GetString(), text.GetString(),
               port, m_socket);
    return FALSE;
  }
  socklen_t length;
  const sockaddr* address = EntryAddress(entry, length);
  WSASetLastErrorFrom(connect(m_socket, address, length));
  TakeStatus();
  // On a non-blocking socket a connection still in progress also counts as a failure here: the
  // call returns FALSE and m_connected stays unset.
  if (m_status != 0) {
    SOCK_ERROR("%s Connect to %s:%u (SocketID:%d) error '%s'", m_name.GetString(), text.GetString(), port, m_socket,
               GetErrorText().GetString());
    return FALSE;
  }
  m_connected = TRUE;
  SOCK_TRACE("%s Connect ok!!", m_name.GetString());
  return TRUE;
}

BOOL CSock::Connect(const SOCKADDR_ENTRY& entry, const CSockPort& port) { return Connect(WithPort(entry, port)); }

BOOL CSock::Accept(SOCKET* out) {
  SOCK_TRACE("%s Accept(CSock ** ppSockAccept)", m_name.GetString());
  // Linux does not hand the close-on-exec flag from the listening socket to the accepted one, so
  // it is requested again. The peer's address is not taken here; GetPeerName can ask for it later.
  SOCKET accepted = WSASetLastErrorFrom(accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC));
  TakeStatus();
  // Written on failure too, with INVALID_SOCKET, so the overloads below can pass the value on
  // without a test.
  if (out) *out = accepted;
  if (accepted == INVALID_SOCKET) {
    SOCK_ERROR("%s Accept error %s", m_name.GetString(), GetErrorText().GetString());
    return FALSE;
  }
  SOCK_TRACE("%s Accept ok !!!", m_name.GetString());
  return TRUE;
}

BOOL CSock::Accept(CSock& target, LPCTSTR name) {
  SOCK_TRACE("%s Accept (CSock& SockAccept)", m_name.GetString());
  SOCKET accepted = INVALID_SOCKET;
  BOOL ok = Accept(&accepted);
  // The target gives up its old socket whether or not the accept succeeded; after a failure it
  // holds no socket but has the new name. The reason for the failure is in the status of the
  // listening object, not in that of the target.
  target.Close();
  target.m_socket = accepted;
  target.SetName(name);
  return ok;
}

// An object is created even when the accept fails, and it then holds no socket. The caller owns it
// and must delete it in both cases.
BOOL CSock::Accept(CSock** out, LPCTSTR name) {
  SOCKET accepted = INVALID_SOCKET;
  BOOL ok = Accept(&accepted);
  *out = new CSock(accepted, name);
  return ok;
}

// Close ends with its own TakeStatus, which would replace the reason for the failure by the result
// of closing. The status is saved around it, so after a refused connection the caller still reads
// that error. The result is FALSE so that callers can return it directly.
BOOL CSock::CloseAfterFailure() {
  DWORD status = m_status;
  Close();
  m_status = status;
  return FALSE;
}

BOOL CSock::CreateClient(const CSockAddress& address, const CSockPort& port, const CProxyParameters* proxy) {
  // Only the first address of the host is used; the others are not tried when it fails.
  SOCKADDR_ENTRY target = WithPort(address.GetHostIPs().GetAddress(0), port);
  SOCKADDR_ENTRY entry = target;
  BOOL proxied = proxy && proxy->IsEnabled();
  if (proxied) {
    CSockAddress proxyAddress(proxy->GetHost(), proxy->GetPort());
    // With a proxy the TCP connection goes to the proxy's address, in the family its parameters
    // name, while target keeps the real destination for the connect request.
    entry = proxyAddress.GetHostIPs().GetAddress(proxy->GetFamily(), 0);
    SOCK_INFO("Proxy parameters: %s", proxy->Describe().GetString());
  }
  if (!Create(SOCK_STREAM, entry.in4.sin_family) || !Connect(entry)) return CloseAfterFailure();
  // The proxy must have opened the way to the target before TLS starts, because the TLS handshake
  // is held with the target through that connection.
  if (proxied && !NegotiateProxy(target, *proxy, entry)) return CloseAfterFailure();
  // TLS is given the host text of the target, even when entry is the address of the proxy.
  if (m_tlsMode && !StartTLS(address.GetHostOrAddressText(), entry)) return CloseAfterFailure();
  return TRUE;
}

BOOL CSock::NegotiateProxy(const SOCKADDR_ENTRY& target, const CProxyParameters& proxy,
                           const SOCKADDR_ENTRY& proxyEntry) {
  SOCK_INFO("Connected to proxy '%s:%u' (%s)", EntryText(proxyEntry).GetString(), EntryPort(proxyEntry),
            proxy.GetTypeText().GetString());
  CString port = FormatString("%u", EntryPort(target));
  if (!m_proxy.SendConnectRequest(m_socket, EntryText(target), port, proxy)) {
    m_status = SOCK_ERROR_PROXY_REQUEST;
    SOCK_ERROR("Unable to negociate with proxy");
    return FALSE;
  }
  SOCK_INFO("Proxy connect request sent.");
  // A negotiation can take several replies. Each ReadReply works on the state held in m_proxy, and
  // the loop ends when that state is connected or a reply fails.
  while (m_proxy.GetState() != PROXY_STATE_CONNECTED) {
    CString error;
    if (!m_proxy.ReadReply(m_socket, error)) {
      // Set before the log line, because GetErrorText builds its text from m_status.
      m_status = SOCK_ERROR_PROXY_REPLY;
      SOCK_ERROR("Proxy error: %s - %s", GetErrorText().GetString(), error.GetString());
      SOCK_ERROR("Unable to negociate with proxy");
      return FALSE;
    }
  }
  SOCK_INFO("Proxy negociation successful.");
  return TRUE;
}

BOOL CSock::CreateServer(const CSockAddress& address, const CSockPort& port, BOOL reuseAddress) {
  const SOCKADDR_ENTRY& entry = address.GetHostIPs().GetAddress(0);
  int on = 1;
  // The option counts only when it is set before the bind.
  if (!Create(SOCK_STREAM, entry.in4.sin_family) ||
      (reuseAddress && !SetSockOpt(SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof(on))) ||
      !Bind(entry, port) || !Listen()) {
    // The chain above stops at the first step that fails. The socket may already be open by then,
    // so it is closed here, and the status of the failed step is kept.
    return CloseAfterFailure();
  }
  return TRUE;
}

BOOL CSock::CreateServer(const CSockAddress& address, const CSockPort& port) {
  return CreateServer(address, port, FALSE);
}

BOOL CSock::CreateServerReuseAddr(const CSockAddress& address, const CSockPort& port) {
  return CreateServer(address, port, TRUE);
}

BOOL CSock::CreateUDP(const CSockAddress& address, const CSockPort& port) {
  const SOCKADDR_ENTRY& entry = address.GetHostIPs().GetAddress(0);
  if (!Create(SOCK_DGRAM, entry.in4.sin_family)) return FALSE;
  // With no particular address or port there is nothing to bind; the kernel chooses a port at the
  // first send. Any address with port 5353 is still bound, since datagrams are expected on that
  // port.
  if (address.GetIPv4() == INADDR_ANY && port.GetPort() == 0) return TRUE;
  return Bind(entry, port);
}

BOOL CSock::Attach(SOCKET socket, BOOL listening, LPCTSTR name) {
  // An open socket is not replaced, as its descriptor would be lost; the caller has to Close or
  // Detach first.
  if (IsOpen()) {
    m_status = SOCK_ERROR_IN_USE;
    return FALSE;
  }
  m_socket = socket;
  m_listening = listening;
  // The flags follow the caller's word and the kernel is not asked: a socket that does not listen
  // is taken as connected. From here on this object owns the descriptor and will close it.
  m_connected = !listening;
  if (name && *name) SetName(name);
  return TRUE;
}

BOOL CSock::Detach(SOCKET* out) {
  if (!IsOpen()) {
    m_status = WSAENOTSOCK;
    return FALSE;
  }
  // The socket stays open and now belongs to the caller, who must close it; the destructor of this
  // object no longer touches it.
  if (out) *out = m_socket;
  m_socket = INVALID_SOCKET;
  m_name.Empty();
  m_listening = m_connected = FALSE;
  return TRUE;
}

BOOL CSock::Close() {
  SOCK_TRACE("%s Close", m_name.GetString());
  // Closing twice is harmless: the second call returns TRUE and leaves m_status as it was.
  if (!IsOpen()) return TRUE;
  // The TLS state is released while its descriptor is still open.
  FreeTLS();
  // The member is cleared before the close, so the object counts as closed even if closesocket
  // fails. A later Close then cannot hit a descriptor number that the kernel has meanwhile given
  // to another file.
  SOCKET socket = std::exchange(m_socket, INVALID_SOCKET);
  m_listening = m_connected = FALSE;
  closesocket(socket);
  TakeStatus();
  if (m_status != 0) {
    SOCK_ERROR("%s Close closesocket (Id:%d) error %s", m_name.GetString(), socket, GetErrorText().GetString());
    return FALSE;
  }
  SOCK_TRACE("%s Close ok (Id:%d)!!!", m_name.GetString(), socket);
  return TRUE;
}

BOOL CSock::Shutdown(int how) {
  SOCK_TRACE("%s Shutdown How:%d", m_name.GetString(), how);
  // In how, 0 ends receiving, 1 ends sending and 2 ends both. The descriptor stays open, so Close
  // is still needed.
  WSASetLastErrorFrom(shutdown(m_socket, how));
  if (!TakeStatusChecked("Shutdown shutdown")) return FALSE;
  SOCK_TRACE("%s Shutdown ok!!", m_name.GetString());
  return TRUE;
}

BOOL CSock::Send(const void* data, int length, int* sent) {
  SOCK_TRACE("%s Send", m_name.GetString());
  // MSG_NOSIGNAL: a peer that has gone is an error of this call, not a signal to the process.
  int result = m_tlsConnection ? SendTLS(data, length)
                               : static_cast<int>(WSASetLastErrorFrom(static_cast<int>(
                                     send(m_socket, data, static_cast<size_t>(length > 0 ? length : 0), MSG_NOSIGNAL))));
  TakeStatus();
  if (result == SOCKET_ERROR) {
    SOCK_ERROR("%s Send send (SocketID:%d) error %s", m_name.GetString(), m_socket, GetErrorText().GetString());
    return FALSE;
  }
  // A send may take fewer bytes than offered: with 1000 offered and 600 taken, the call returns
  // TRUE and sent is 600. A caller that needs all of them sent must compare and send the rest.
  if (sent) *sent = result;
  SOCK_TRACE("%s Send sends %d byte(s)", m_name.GetString(), result);
  return TRUE;
}

BOOL CSock::Send(const void* first, int firstLength, const void* second, int secondLength, int* sent) {
  // The pieces are joined so that TLS gets them in one write instead of two. The plain path below
  // needs no copy, as sendmsg collects both pieces in a single system call.
  if (m_tlsConnection) {
    std::string joined(static_cast<const char*>(first), static_cast<size_t>(firstLength > 0 ? firstLength : 0));
    joined.append(static_cast<const char*>(second), static_cast<size_t>(secondLength > 0 ? secondLength : 0));
    return Send(joined.data(), static_cast<int>(joined.size()), sent);
  }
  SOCK_TRACE("%s Send", m_name.GetString());
  iovec pieces[2] = {{const_cast<void*>(first), static_cast<size_t>(firstLength > 0 ? firstLength : 0)},
                     {const_cast<void*>(second), static_cast<size_t>(secondLength > 0 ? secondLength : 0)}};
  msghdr message{};
  message.msg_iov = pieces;
  message.msg_iovlen = 2;
  int result = WSASetLastErrorFrom(static_cast<int>(sendmsg(m_socket, &message, MSG_NOSIGNAL)));
  TakeStatus();
  if (result == SOCKET_ERROR) {
    SOCK_ERROR("%s Send send (SocketID:%d) error %s", m_name.GetString(), m_socket, GetErrorText().GetString());
    return FALSE;
  }
  // Counts over both pieces together: with lengths 10 and 20, a value of 15 means the whole first
  // piece and 5 bytes of the second.
  if (sent) *sent = result;
  SOCK_TRACE("%s Send sends %d byte(s)", m_name.GetString(), result);
  return TRUE;
}

BOOL CSock::Recv(void* buffer, int size, int* received) {
  SOCK_TRACE("%s Recv (LenBuffer:%d)", m_name.GetString(), size);
  if (m_tlsConnection) return RecvTLS(buffer, size, received);
  int result = WSASetLastErrorFrom(static_cast<int>(recv(m_socket, buffer, static_cast<size_t>(size > 0 ? size : 0), 0)));
  TakeStatus();
  if (result == SOCKET_ERROR) {
    SOCK_ERROR("%s Recv recv (SocketID:%d) error %s", m_name.GetString(), m_socket, GetErrorText().GetString());
    return FALSE;
  }
  // Zero bytes is a success at this level and, for a buffer that is not empty, means that the peer
  // has ended its stream. RecvTimeout and RecvAllTimeout turn it into SOCK_ERROR_PEER_CLOSED.
  if (received) *received = result;
  SOCK_TRACE("%s Recv (SocketID:%d) receives %d byte(s)", m_name.GetString(), m_socket, result);
  return TRUE;
}

BOOL CSock::SendTo(const void* data, int length, int* sent, const CSockAddress& address, const CSockPort& port) {
  SOCK_TRACE("%s SendTo", m_name.GetString());
  // Kept in a local variable because target points into it until sendto has returned.
  SOCKADDR_ENTRY entry = WithPort(address.GetHostIPs().GetAddress(0), port);
  socklen_t addressLength;
  const sockaddr* target = EntryAddress(entry, addressLength);
  int result = WSASetLastErrorFrom(static_cast<int>(
      sendto(m_socket, data, static_cast<size_t>(length > 0 ? length : 0), MSG_NOSIGNAL, target, addressLength)));
  TakeStatus();
  if (result == SOCKET_ERROR) {
    SOCK_ERROR("%s Sendto sendto error %s", m_name.GetString(), GetErrorText().GetString());
    return FALSE;
  }
  if (sent) *sent = result;
  SOCK_TRACE("%s SendTo sends %d byte(s) (%s:%u)", m_name.GetString(), result, EntryText(entry).GetString(),
             port.GetPort());
  return TRUE;
}

BOOL CSock::RecvFrom(void* buffer, int size, int* received, CSockAddress& address, CSockPort& port) {
  SOCK_TRACE("%s RecvFrom", m_name.GetString());
  // Asked at each read, as the socket may come from elsewhere (systemd's): an IPv6 socket's IPv4 datagrams
  // are then told from IPv6 ones that carry an IPv4-mapped source.
  int on = 1;
  // The result is not tested: without the option no packet information arrives, and CameOverIPv4
  // then answers FALSE.
  setsockopt(m_socket, IPPROTO_IP, IP_PKTINFO, &on, sizeof(on));
  // Large enough for an IPv4 or an IPv6 sender, since the family is not known before the read.
  sockaddr_storage sender{};
  iovec piece{buffer, static_cast<size_t>(size > 0 ? size : 0)};
  // Room for exactly one packet information record, aligned as the CMSG macros need it.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
  msghdr message{};
  message.msg_name = &sender;
  message.msg_namelen = sizeof(sender);
  message.msg_iov = &piece;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof(control);
  int result = WSASetLastErrorFrom(static_cast<int>(recvmsg(m_socket, &message, 0)));
  TakeStatus();
  if (result == SOCKET_ERROR) {
    SOCK_ERROR("%s RecvFrom recvfrom error %s", m_name.GetString(), GetErrorText().GetString());
    return FALSE;
  }
  // A datagram longer than the buffer is cut, and the count covers only the bytes that were
  // stored.
  if (received) *received = result;
  SetNameEntry(DatagramSourceEntry(sender, CameOverIPv4(message)), address, port);
  SOCK_TRACE("%s RecvFrom receives %d byte(s) (%s:%u)", m_name.GetString(), result,
             address.GetText(FALSE, 0, 0).GetString(), port.GetPort());
  return TRUE;
}

BOOL CSock::WaitReadable(int seconds, int microseconds) {
  if (!IsOpen()) return FALSE;
  // A TLS receive waits for its whole buffer by itself.
  if (m_tlsMode) return TRUE;
  // poll, not select: select() cannot watch a descriptor at or above FD_SETSIZE, and a service holding
  // a thousand connections has such descriptors.
  pollfd watched{m_socket, POLLIN, 0};
  // Microseconds are rounded up to whole milliseconds: 10 gives (10 + 999) / 1000 = 1, while 0
  // stays 0 and makes poll return at once. Rounding down would turn the 10 microsecond waits of
  // the read loops into a busy loop.
  int milliseconds = seconds * 1000 + (microseconds + 999) / 1000;
  // A hang-up or an error also counts as readable, so that the Recv that follows reports it
  // instead of the caller waiting on.
  return poll(&watched, 1, milliseconds) > 0 && (watched.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

BOOL CSock::IsPeerClosed() {
  // When nothing is waiting there is no sign of an end either, so the peer counts as still there.
  if (!WaitReadable(0, 0)) return FALSE;
  char byte;
  // MSG_PEEK leaves the byte in the queue, so the next Recv still gets it. A result of 0 is an
  // orderly end and -1 an error; both count as closed.
  return recv(m_socket, &byte, 1, MSG_PEEK) <= 0;
}

BOOL CSock::RecvTimeout(void* buffer, int size, int* received, DWORD milliseconds) {
  CDeadline deadline(milliseconds);
  while (!deadline.HasPassed()) {
    // Waits about a millisecond at a time, so the deadline is looked at between the waits.
    if (!WaitReadable(0, 10)) continue;
    int count = 0;
    if (!Recv(buffer, size, &count)) return FALSE;
    // One successful read is enough, so the count may be below size. When the peer has closed, the
    // caller gets 0 here and FALSE below.
    if (received) *received = count;
    if (count > 0) return TRUE;
    m_status = SOCK_ERROR_PEER_CLOSED;
    return FALSE;
  }
  m_status = SOCK_ERROR_RECV_TIMEOUT;
  return FALSE;
}

BOOL CSock::RecvAllTimeout(void* buffer, int size, int* received, DWORD milliseconds) {
  CDeadline deadline(milliseconds);
  int total = 0;
  // A size of 0 skips the loop and succeeds without touching the socket.
  while (total < size) {
    if (deadline.HasPassed()) {
      m_status = SOCK_ERROR_RECV_TIMEOUT;
      return FALSE;
    }
    if (!WaitReadable(0, 10)) continue;
    int count = 0;
    // Each read goes behind the bytes already stored: with size 10 and 4 bytes read, the next call
    // asks for 6 at offset 4. It cannot run past the buffer or take bytes of the next message.
    if (!Recv(static_cast<char*>(buffer) + total, size - total, &count)) return FALSE;
    if (count == 0) {
      m_status = SOCK_ERROR_PEER_CLOSED;
      return FALSE;
    }
    total += count;
  }
  // Written only when the buffer is full. After a timeout or a close, the buffer may hold some
  // bytes, but their number is not reported.
  if (received) *received = size;
  return TRUE;
}

// Returns 0 for a timeout, 1 for data, 2 for a close, 3 for a connection to accept, 4 for room to
// write, and -1 for a failed wait or another event.
int CSock::WaitNetworkEvent(HANDLE event, DWORD milliseconds) {
  DWORD result = WaitForSingleObject(event, milliseconds);
  if (result == WAIT_TIMEOUT) return 0;
  WSANETWORKEVENTS events;
  if (result != WAIT_OBJECT_0 || WSAEnumNetworkEvents(m_socket, event, &events) == SOCKET_ERROR) return -1;
  // Several events can be set at once but only one is returned, so the order of these tests is
  // their priority. A close wins over data, so a caller that gets 2 may still have bytes to read.
  if (events.lNetworkEvents & FD_CLOSE) return 2;
  if (events.lNetworkEvents & FD_READ) return 1;
  if (events.lNetworkEvents & FD_ACCEPT) return 3;
  if (events.lNetworkEvents & FD_WRITE) return 4;
  return -1;
}

// Collects a line typed at a remote terminal and echoes each accepted character. The bytes a, b,
// 8, c, 13 give "ac": the 8 removes the b and the 13 ends the line. There is no time limit; the
// loop runs until the line ends, the peer closes or a read fails.
BOOL CSock::ReadLineUntil(CString& line, BOOL masked, BOOL lineFeedEnds) {
  CString stored;
  char buffer[1024];
  for (;;) {
    if (!WaitReadable(0, 10)) continue;
    int count = 0;
    if (!Recv(buffer, sizeof(buffer), &count) || count == 0) return FALSE;
    for (int i = 0; i < count; ++i) {
      // Taken as unsigned so that the range tests below see 0 to 255; a byte such as 200 lies
      // above 127 and is ignored.
      unsigned char byte = static_cast<unsigned char>(buffer[i]);
      if (byte == 8) {
        if (!stored.IsEmpty()) {
          // An empty line skips this, so a backspace cannot erase the prompt in front of it. The
          // echo steps back, overwrites the character with a blank and steps back again.
          stored.Truncate(stored.GetLength() - 1);
          Send("\b \b", 3);
        }
      } else if (byte == 13 || (byte == 10 && lineFeedEnds)) {
        // The caller's text is set only here; after a FALSE it is unchanged.
        line = stored;
        return TRUE;
      } else if (byte >= 32 && byte <= 127 && stored.GetLength() < 1023) {
        // A line holds at most 1023 characters; further ones are dropped without echo.
        stored += static_cast<char>(byte);
        // A masked character still echoes one star, so the display keeps one column per character
        // and the backspace echo above stays right.
        char echo = masked ? '*' : static_cast<char>(byte);
        Send(&echo, 1);
      }
    }
  }
}

BOOL CSock::ReadLine(CString& line, BOOL masked) { return ReadLineUntil(line, masked, TRUE); }

// A line feed does not end this line and, being below 32, is not stored either.
BOOL CSock::ReadLineCR(CString& line, BOOL masked) { return ReadLineUntil(line, masked, FALSE); }

BOOL CSock::GetSockOpt(int option, char* value, int* length, int level) {
  SOCK_TRACE("%s GetSockOpt", m_name.GetString());
  // length works both ways: it brings in the capacity of value and, on success only, takes back
  // the size that the system wrote.
  socklen_t size = static_cast<socklen_t>(*length);
  WSASetLastErrorFrom(getsockopt(m_socket, level, option, value, &size));
  if (!TakeStatusChecked("GetSockOpt")) return FALSE;
  *length = static_cast<int>(size);
  return TRUE;
}

BOOL CSock::SetSockOpt(int option, const char* value, int length, int level) {
  SOCK_TRACE("%s SetSockOpt", m_name.GetString());
  WSASetLastErrorFrom(setsockopt(m_socket, level, option, value, static_cast<socklen_t>(length)));
  return TakeStatusChecked("SetSockOpt");
}

BOOL CSock::SetBroadcast(BOOL on) {
  int value = on ? 1 : 0;
  return SetSockOpt(SO_BROADCAST, reinterpret_cast<const char*>(&value), sizeof(value));
}

BOOL CSock::GetLinger(LINGER& record) {
  // The system's linger structure has int fields while LINGER holds 16-bit ones, so the values are
  // converted field by field here and in SetLinger. The caller's record is filled only on success.
  linger value{};
  int length = sizeof(value);
  if (!GetSockOpt(SO_LINGER, reinterpret_cast<char*>(&value), &length)) return FALSE;
  record.l_onoff = static_cast<u_short>(value.l_onoff);
  record.l_linger = static_cast<u_short>(value.l_linger);
  return TRUE;
}

BOOL CSock::SetLinger(const LINGER& record) {
  linger value{record.l_onoff, record.l_linger};
  return SetSockOpt(SO_LINGER, reinterpret_cast<const char*>(&value), sizeof(value));
}

BOOL CSock::SetLinger(u_short on, u_short seconds) { return SetLinger(LINGER{on, seconds}); }

BOOL CSock::IOCtlSocket(long command, u_long* argument) {
  // Unlike the POSIX calls above, this result does not go through WSASetLastErrorFrom; the status
  // is read straight from the last error that ioctlsocket leaves.
  ioctlsocket(m_socket, command, argument);
  return TakeStatusChecked("IOCtlSocket");
}

// Once this is on, a Recv, Send or Connect that would have to wait returns FALSE at once, so
// callers must tell that status from a real failure.
BOOL CSock::SetNonBlocking(BOOL on) {
  u_long value = on ? 1 : 0;
  return IOCtlSocket(FIONBIO, &value);
}

namespace {

using NameQuery = int (*)(int, sockaddr*, socklen_t*);

// Status code of a peer or local name query, 0 on success.
int QueryName(NameQuery query, SOCKET socket, CSockAddress& address, CSockPort& port) {
  // sockaddr_storage holds a name of any family, so the same query serves IPv4 and IPv6 sockets.
  sockaddr_storage name{};
  socklen_t length = sizeof(name);
  WSASetLastErrorFrom(query(socket, reinterpret_cast<sockaddr*>(&name), &length));
  int status = WSAGetLastError();
  // On failure the caller's address and port keep their former values.
  if (status == 0) SetNameEntry(name, address, port);
  return status;
}

// The call's name for log lines: the peer or the local name.
const char* NameCall(BOOL peer) { return peer ? "GetPeerName" : "GetSockName"; }

}  // namespace

BOOL CSock::QueryOwnName(BOOL peer, CSockAddress& address, CSockPort& port) {
  SOCK_TRACE("%s %s(SocketID:%d)", m_name.GetString(), NameCall(peer), m_socket);
  // The outcome is kept in m_status, so GetErrorText works afterwards. QuerySocketName has no
  // object to store it in and reports its reason only in the log and the last error.
  m_status = static_cast<DWORD>(QueryName(peer ? getpeername : getsockname, m_socket, address, port));
  if (m_status != 0) {
    SOCK_ERROR("%s %s error %s", m_name.GetString(), NameCall(peer), GetErrorText().GetString());
    return FALSE;
  }
  SOCK_TRACE("%s %s : %s:%u", m_name.GetString(), NameCall(peer), address.GetText(FALSE, 0, 0).GetString(),
             port.GetPort());
  return TRUE;
}

BOOL CSock::QuerySocketName(BOOL peer, SOCKET socket, CSockAddress& address, CSockPort& port) {
  SOCK_TRACE("CSock::%s(SocketID:%d)", NameCall(peer), socket);
  int status = QueryName(peer ? getpeername : getsockname, socket, address, port);
  if (status != 0) {
    SOCK_ERROR("CSock::%s(SocketID:%d) error %s", NameCall(peer), socket, GetSocketErrorText(status).GetString());
    return FALSE;
  }
  // The two calls space this line differently; both texts are kept as they were.
  SOCK_TRACE(peer ? "CSock::GetPeerName (SocketID:%d)(%s:%u)" : "CSock::GetSockName(SocketID:%d) (%s:%u)", socket,
             address.GetText(FALSE, 0, 0).GetString(), port.GetPort());
  return TRUE;
}

BOOL CSock::GetPeerName(CSockAddress& address, CSockPort& port) { return QueryOwnName(TRUE, address, port); }

BOOL CSock::GetSockName(CSockAddress& address, CSockPort& port) { return QueryOwnName(FALSE, address, port); }

BOOL CSock::GetPeerName(SOCKET socket, CSockAddress& address, CSockPort& port) {
  return QuerySocketName(TRUE, socket, address, port);
}

BOOL CSock::GetSockName(SOCKET socket, CSockAddress& address, CSockPort& port) {
  return QuerySocketName(FALSE, socket, address, port);
}

CString CSock::GetLocalHostAddress(int index) {
  // Resolves the name of this computer without a port and takes the IPv4 address at position
  // index, counted from 0. The index must not be negative, because the cast to size_t would turn
  // -1 into a huge position.
  return CSockAddress(GetLocalHostName(), nullptr).GetText(FALSE, AF_INET, static_cast<size_t>(index));
}

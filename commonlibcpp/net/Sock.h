// The one socket class: a thin, logged, blocking wrapper over IPv4 TCP and UDP sockets, with an
// optional outgoing proxy (ProxyConnection) and an optional TLS client mode (SockTls.cpp).
// Move-only: one object owns one descriptor, and its TLS objects move with it, so two objects never
// close the same one.
#pragma once

#include "commonlibcpp/net/HostIPs.h"
#include "commonlibcpp/net/ProxyConnection.h"
#include "commonlibcpp/net/ProxyParameters.h"
#include "commonlibcpp/net/SockAddress.h"
#include "commonlibcpp/net/SockPort.h"
#include "platform/String.h"
#include "platform/WinSock.h"

// The socket layer's own status codes.
#define SOCK_ERROR_SSL 9889
#define SOCK_ERROR_PROXY_REPLY 9898
#define SOCK_ERROR_PROXY_REQUEST 9899
#define SOCK_ERROR_IN_USE 9947
#define SOCK_ERROR_PEER_CLOSED 9948
#define SOCK_ERROR_RECV_TIMEOUT 9949
#define SOCK_ERROR_ASYNC_LOCK 9996
#define SOCK_ERROR_ASYNC_READ 9997
#define SOCK_ERROR_ASYNC_CREATE 9998
#define SOCK_ERROR_ASYNC_STARTED 9999

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

// The linger record: on/off and seconds, 16 bits each.
struct LINGER {
  u_short l_onoff;
  u_short l_linger;
};

class CSock {
 public:
  explicit CSock(LPCTSTR name = "");
  CSock(SOCKET socket, LPCTSTR name);
  ~CSock();
  CSock(const CSock&) = delete;
  CSock& operator=(const CSock&) = delete;
  // The moved-from object holds no socket afterwards.
  CSock(CSock&& other) noexcept;
  CSock& operator=(CSock&& other) noexcept;

  static BOOL WSAStartup(WSADATA* out, BYTE high, BYTE low, CString* error);
  static BOOL WSACleanup(CString* error);

  BOOL Create(int type, int family);
  BOOL Bind(const SOCKADDR_ENTRY& entry);
  BOOL Bind(const SOCKADDR_ENTRY& entry, const CSockPort& port);
  BOOL Listen();
  BOOL Connect(const SOCKADDR_ENTRY& entry);
  BOOL Connect(const SOCKADDR_ENTRY& entry, const CSockPort& port);
  BOOL Accept(CSock& target, LPCTSTR name);
  BOOL Accept(SOCKET* out);
  // The caller owns and deletes the new object.
  BOOL Accept(CSock** out, LPCTSTR name);
  // Through the proxy when one is given and enabled, then the TLS handshake in TLS mode.
  BOOL CreateClient(const CSockAddress& address, const CSockPort& port, const CProxyParameters* proxy = nullptr);
  BOOL CreateServer(const CSockAddress& address, const CSockPort& port);
  BOOL CreateServerReuseAddr(const CSockAddress& address, const CSockPort& port);
  BOOL CreateUDP(const CSockAddress& address, const CSockPort& port);
  BOOL Attach(SOCKET socket, BOOL listening, LPCTSTR name);
  BOOL Detach(SOCKET* out);
  BOOL Close();
  BOOL Shutdown(int how);

  BOOL Send(const void* data, int length, int* sent);
  BOOL Send(const void* data, int length) { return Send(data, length, nullptr); }
  // One send of two pieces, the second behind the first (a header and its data without a copy).
  BOOL Send(const void* first, int firstLength, const void* second, int secondLength, int* sent);
  // 0 bytes received means the peer closed in order, and is a success.
  BOOL Recv(void* buffer, int size, int* received);
  BOOL SendTo(const void* data, int length, int* sent, const CSockAddress& address, const CSockPort& port);
  BOOL RecvFrom(void* buffer, int size, int* received, CSockAddress& address, CSockPort& port);
  BOOL WaitReadable(int seconds, int microseconds);
  BOOL IsPeerClosed();
  BOOL RecvTimeout(void* buffer, int size, int* received, DWORD milliseconds);
  BOOL RecvAllTimeout(void* buffer, int size, int* received, DWORD milliseconds);
  // For an event bound to the socket by WSAEventSelect: 0 time-out, 2 close, 1 read, 3 accept,
  // 4 write, -1 failure or none of them.
  int WaitNetworkEvent(HANDLE event, DWORD milliseconds);
  // Echoing line readers for terminal-style peers.
  BOOL ReadLine(CString& line, BOOL masked);
  BOOL ReadLineCR(CString& line, BOOL masked);

  BOOL GetSockOpt(int option, char* value, int* length, int level = SOL_SOCKET);
  BOOL SetSockOpt(int option, const char* value, int length, int level = SOL_SOCKET);
  BOOL SetBroadcast(BOOL on);
  BOOL GetLinger(LINGER& linger);
  BOOL SetLinger(const LINGER& linger);
  BOOL SetLinger(u_short on, u_short seconds);
  BOOL IOCtlSocket(long command, u_long* argument);
  BOOL SetNonBlocking(BOOL on);
  BOOL GetPeerName(CSockAddress& address, CSockPort& port);
  BOOL GetSockName(CSockAddress& address, CSockPort& port);
  static BOOL GetPeerName(SOCKET socket, CSockAddress& address, CSockPort& port);
  static BOOL GetSockName(SOCKET socket, CSockAddress& address, CSockPort& port);
  static CString GetLocalHostAddress(int index);

  CString GetName() const { return m_name; }
  void SetName(LPCTSTR name);
  BOOL IsConnected() const { return m_connected; }
  BOOL IsListening() const { return m_listening; }
  BOOL IsOpen() const { return m_socket != INVALID_SOCKET; }
  SOCKET GetSocket() const { return m_socket; }
  DWORD GetStatus() const { return m_status; }
  CString GetErrorText() const;
  static CString GetLastSocketErrorText();

  // TLS client mode: the context for the next CreateClient. Empty file names load nothing; the
  // certificate file holds the client certificate chain and its private key.
  BOOL InitSSLContext(const CString& caFile, const CString& certificateFile, const CString& passPhrase,
                      CString& errorText, BOOL noVerify);
  void FreeTLS();
  BOOL IsTLSMode() const { return m_tlsMode; }
  BOOL GetClientCertificateText(CString& text);
  BOOL GetServerCertificateText(CString& text);
  // The error-stack text of a failed OpenSSL call; empties OpenSSL's error queue.
  static void GetSSLErrorStack(CString& text, LPCTSTR function, LPCTSTR detail);
  ProxyConnection& GetProxyConnection() { return m_proxy; }

 protected:
  void SetStatus(DWORD status) { m_status = status; }

 private:
  BOOL CreateServer(const CSockAddress& address, const CSockPort& port, BOOL reuseAddress);
  BOOL ReadLineUntil(CString& line, BOOL masked, BOOL lineFeedEnds);
  // GetPeerName (peer TRUE) or GetSockName, with their log lines.
  BOOL QueryOwnName(BOOL peer, CSockAddress& address, CSockPort& port);
  static BOOL QuerySocketName(BOOL peer, SOCKET socket, CSockAddress& address, CSockPort& port);
  void TakeStatus() { m_status = static_cast<DWORD>(WSAGetLastError()); }
  // TakeStatus, with the error line "<name> <what> error <text>" on a failure.
  BOOL TakeStatusChecked(const char* what);
  // Closes, but keeps the status of the step that failed before.
  BOOL CloseAfterFailure();
  BOOL NegotiateProxy(const SOCKADDR_ENTRY& target, const CProxyParameters& proxy, const SOCKADDR_ENTRY& proxyEntry);
  // The handshake on the connected socket; the name is the one the caller asked for.
  BOOL StartTLS(const CString& host, const SOCKADDR_ENTRY& peer);
  void MoveTLSFrom(CSock& other);
  int SendTLS(const void* data, int length);
  BOOL RecvTLS(void* buffer, int size, int* received);

  DWORD m_status = 0;
  CString m_name;
  SOCKET m_socket = INVALID_SOCKET;
  BOOL m_listening = FALSE;
  BOOL m_connected = FALSE;
  ProxyConnection m_proxy;
  BOOL m_tlsMode = FALSE;
  SSL_CTX* m_tlsContext = nullptr;
  SSL* m_tlsConnection = nullptr;
};

// "<text> (<code>)" for a socket status code.
CString GetSocketErrorText(int code);
// TRUE when every character is a hexadecimal digit, '.' or ':' (an empty text too).
BOOL IsIPAddressText(LPCTSTR text);

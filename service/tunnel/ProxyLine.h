// The PROXY protocol version 1 line that the HTTPS tunnel ("protocol = proxy") sends at the start of
// each connection it forwards to the HTTP daemon: "PROXY TCP4 <client> <server> <client port> <server
// port>" CR LF (TCP6 likewise, or "PROXY UNKNOWN" and anything up to CR LF), at most 107 bytes.
//
// The line says who the client is, so it is believed only from the tunnel: a loopback connection whose
// socket belongs to the tunnel's process account (`IsTunnelPeer`). From anyone else a PROXY line is a
// bad request, never a client address. A connection taken through the tunnel is a remote peer known by
// the line's source address only, whatever that address is (a loopback source names no local account);
// after "PROXY UNKNOWN" the client is unknown and has no rights of an address. An IPv4-mapped source or
// destination of a TCP6 line ("::ffff:192.0.2.7") is read as its IPv4 address.
//
// No state beyond the fields of the last line read; one object per connection.
#pragma once

#include <sys/types.h>

#include <cstddef>

#include "platform/String.h"
#include "platform/Win32Types.h"
#include "platform/WinSock.h"

class CProxyLine {
 public:
  // The longest line, its CR LF included.
  static constexpr size_t MaxLength = 107;

  enum class Outcome {
    None,     // the connection does not start with a PROXY line; nothing was read
    Taken,    // a line from the tunnel, read off the connection; the fields hold it
    Refused,  // a PROXY line from another peer, a malformed or unfinished one: a bad request
  };

  // Reads one complete line at the start of data (used: its length with CR LF). FALSE with the reason
  // when the bytes are not one well-formed line.
  BOOL Parse(const char* data, size_t length, size_t& used, CString& error);

  // The length of the line with its CR LF when data holds a CR LF within MaxLength bytes, else 0.
  static size_t FindLineEnd(const char* data, size_t length);
  // TRUE when data starts with "PROXY " or is the beginning of it: a line may follow.
  static BOOL MayStartLine(const char* data, size_t length);
  // A line is taken only from a loopback peer (remote: IPv4, host order) whose socket's account is known
  // and is the tunnel's.
  static BOOL IsTunnelPeer(ULONG remote, BOOL accountKnown, uid_t account, uid_t tunnelAccount);

  // Looks at the first bytes of an accepted connection, waiting at most timeout milliseconds for the
  // line to end. A line is read off the connection only when it is taken; on None and Refused the
  // bytes stay unread.
  Outcome Receive(SOCKET socket, BOOL fromTunnel, DWORD timeout, CString& error);

  // AF_INET, AF_INET6, or AF_UNSPEC after "PROXY UNKNOWN".
  int GetFamily() const { return m_family; }
  BOOL IsUnknown() const { return m_family == AF_UNSPEC; }
  const CString& GetSourceAddress() const { return m_source; }
  USHORT GetSourcePort() const { return m_sourcePort; }
  const CString& GetDestinationAddress() const { return m_destination; }
  USHORT GetDestinationPort() const { return m_destinationPort; }

 private:
  static BOOL ParseAddress(const CString& text, int family, CString& address);
  static BOOL ParsePort(const CString& text, USHORT& port);
  void Clear();

  int m_family = AF_UNSPEC;
  CString m_source;
  USHORT m_sourcePort = 0;
  CString m_destination;
  USHORT m_destinationPort = 0;
};

/*
 * Reads the PROXY line that may stand at the head of an accepted connection and keeps the
 * addresses and ports it names. Receive only peeks until a whole line is there, gives it to Parse,
 * and takes exactly that line's bytes off the socket once Parse agrees, so the request behind it
 * stays for the next reader. Parse empties the fields first and sets the family last, so a refused
 * line leaves no address behind.
 */
#include "service/tunnel/ProxyLine.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstring>
#include <string_view>
#include <vector>

#include "platform/Deadline.h"

namespace {

constexpr std::string_view kPrefix = "PROXY ";

// The line without its CR LF split at single blanks; an empty item (two blanks, a blank at an end) stays.
std::vector<std::string_view> SplitAtBlanks(std::string_view line) {
  std::vector<std::string_view> items;
  size_t start = 0;
  for (;;) {
    size_t blank = line.find(' ', start);
    items.push_back(line.substr(start, blank == std::string_view::npos ? std::string_view::npos : blank - start));
    if (blank == std::string_view::npos) return items;
    start = blank + 1;
  }
}

}  // namespace

size_t CProxyLine::FindLineEnd(const char* data, size_t length) {
  size_t limit = length < MaxLength ? length : MaxLength;
  // Each step looks at a pair of bytes, so the index starts at 1: for "ab\r\n" the match is at i =
  // 3 and the length is 4.
  for (size_t i = 1; i < limit; ++i) {
    if (data[i - 1] == '\r' && data[i] == '\n') return i + 1;
  }
  return 0;
}

BOOL CProxyLine::MayStartLine(const char* data, size_t length) {
  // Fewer than six bytes are compared as far as they go: "PRO" passes, "PRI" does not, and zero
  // bytes pass.
  size_t compared = length < kPrefix.size() ? length : kPrefix.size();
  return std::memcmp(data, kPrefix.data(), compared) == 0;
}

BOOL CProxyLine::IsTunnelPeer(ULONG remote, BOOL accountKnown, uid_t account, uid_t tunnelAccount) {
  return (remote >> 24) == 127 && accountKnown && account == tunnelAccount;
}

void CProxyLine::Clear() {
  m_family = AF_UNSPEC;
  m_source.Empty();
  m_destination.Empty();
  m_sourcePort = m_destinationPort = 0;
}

BOOL CProxyLine::ParseAddress(const CString& text, int family, CString& address) {
  unsigned char bytes[sizeof(in6_addr)];
  char canonical[INET6_ADDRSTRLEN] = {};
  // inet_pton takes only the plain forms: dotted quads without leading zeros, IPv6 text without a zone.
  if (inet_pton(family, text, bytes) != 1) return FALSE;
  // A tunnel on a dual-stack socket names an IPv4 client by its IPv4-mapped address: read as IPv4.
  BOOL mapped = family == AF_INET6 && IN6_IS_ADDR_V4MAPPED(reinterpret_cast<const in6_addr*>(bytes));
  // An IPv4-mapped address holds its IPv4 part in the last four of its 16 bytes, hence + 12.
  // Writing the bytes back as text gives one spelling for an address: "2001:db8:0:0::1" becomes
  // "2001:db8::1".
  if (!inet_ntop(mapped ? AF_INET : family, mapped ? bytes + 12 : bytes, canonical, sizeof(canonical))) return FALSE;
  address = canonical;
  return TRUE;
}

BOOL CProxyLine::ParsePort(const CString& text, USHORT& port) {
  int length = text.GetLength();
  // With at most five digits the sum below ends at 99999 at the latest and cannot overflow. "0" is
  // a port, "080" is not.
  if (length == 0 || length > 5 || (length > 1 && text[0] == '0')) return FALSE;
  unsigned value = 0;
  for (int i = 0; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return FALSE;
    value = value * 10 + static_cast<unsigned>(text[i] - '0');
  }
  if (value > 65535) return FALSE;
  port = static_cast<USHORT>(value);
  return TRUE;
}

BOOL CProxyLine::Parse(const char* data, size_t length, size_t& used, CString& error) {
  Clear();
  used = FindLineEnd(data, length);
  // MayStartLine accepts a mere beginning as well, so the length is checked beside it.
  if (length < kPrefix.size() || !MayStartLine(data, length)) {
    error = "Not a PROXY line";
    return FALSE;
  }
  if (used == 0) {
    error.Format("PROXY line without CR LF in its first %u bytes", static_cast<unsigned>(MaxLength));
    return FALSE;
  }
  std::string_view line(data, used - 2);
  // The set is given its length, else it would end before the NUL. The line stops at the first CR
  // LF, so a CR or LF found here stands alone.
  if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
    error = "PROXY line holding CR, LF or NUL";
    return FALSE;
  }
  std::vector<std::string_view> items = SplitAtBlanks(line);
  // There is a second item in any case, since the prefix ends in a blank. UNKNOWN is taken before
  // the fields are counted, and the family stays AF_UNSPEC from Clear.
  if (items[1] == "UNKNOWN") return TRUE;
  int family = items[1] == "TCP4" ? AF_INET : items[1] == "TCP6" ? AF_INET6 : AF_UNSPEC;
  if (family == AF_UNSPEC) {
    error.Format("PROXY line with the unknown protocol '%s'", CString(items[1]).GetString());
    return FALSE;
  }
  if (items.size() != 6) {
    error = "PROXY line without exactly four fields after its protocol";
    return FALSE;
  }
  if (!ParseAddress(CString(items[2]), family, m_source) || !ParseAddress(CString(items[3]), family, m_destination)) {
    Clear();
    error = "PROXY line with an address that is not one of its protocol";
    return FALSE;
  }
  if (!ParsePort(CString(items[4]), m_sourcePort) || !ParsePort(CString(items[5]), m_destinationPort)) {
    // Both addresses are already stored when a port fails, so they are dropped again.
    Clear();
    error = "PROXY line with a port that is not a number from 0 to 65535";
    return FALSE;
  }
  m_family = family;
  return TRUE;
}

CProxyLine::Outcome CProxyLine::Receive(SOCKET socket, BOOL fromTunnel, DWORD timeout, CString& error) {
  Clear();
  CDeadline deadline(timeout);
  char buffer[MaxLength];
  size_t have = 0;
  for (;;) {
    ssize_t peeked = recv(socket, buffer, sizeof(buffer), MSG_PEEK | MSG_DONTWAIT);
    if (peeked == 0) {
      error = "Connection closed before its first request";
      return Outcome::None;
    }
    if (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      error.Format("Unable to read the connection (%s)", strerror(errno));
      return Outcome::None;
    }
    have = peeked > 0 ? static_cast<size_t>(peeked) : 0;
    if (have > 0 && !MayStartLine(buffer, have)) return Outcome::None;
    // Six matching bytes are the whole prefix: another peer is refused here without waiting for
    // the end of its line.
    if (have >= kPrefix.size() && !fromTunnel) {
      error = "PROXY line from a peer that is not the tunnel";
      return Outcome::Refused;
    }
    // A full buffer without CR LF leaves the loop too; Parse then refuses it.
    if (FindLineEnd(buffer, have) || have >= MaxLength) break;
    // Bytes already there keep the socket readable, so a part of a line is waited on in short steps;
    // a peer that has sent its last byte within the line is refused at once.
    pollfd wait{socket, static_cast<short>(POLLIN | POLLRDHUP), 0};
    DWORD step = have == 0 ? deadline.RemainingMilliseconds() : 0;
    int ready = poll(&wait, 1, static_cast<int>(step));
    if (have > 0 && ready > 0 && (wait.revents & (POLLRDHUP | POLLHUP | POLLERR))) {
      error = "Connection closed within its PROXY line";
      return Outcome::Refused;
    }
    if (deadline.HasPassed()) {
      if (have == 0) return Outcome::None;
      error = "PROXY line not finished in time";
      return Outcome::Refused;
    }
    if (have > 0) {
      pollfd none{-1, 0, 0};
      // poll skips a negative descriptor, so this is a plain sleep of 5 ms before the next peek.
      poll(&none, 1, 5);
    }
  }
  size_t used = 0;
  if (!Parse(buffer, have, used, error)) return Outcome::Refused;
  // Reads only the line's own length, though the peek may have shown bytes of the request behind
  // it.
  if (recv(socket, buffer, used, MSG_WAITALL) != static_cast<ssize_t>(used)) {
    Clear();
    error = "Unable to read the PROXY line off the connection";
    return Outcome::Refused;
  }
  return Outcome::Taken;
}

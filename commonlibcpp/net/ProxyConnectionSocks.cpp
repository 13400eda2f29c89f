// The SOCKS 4 and SOCKS 5 (RFC 1928, RFC 1929) side of ProxyConnection.
#include <arpa/inet.h>

#include <cstring>

#include "commonlibcpp/net/NetLog.h"
#include "commonlibcpp/net/ProxyConnection.h"
#include "commonlibcpp/net/SockAddress.h"
#include "commonlibcpp/net/SockPort.h"
#include "platform/CodePage.h"

// Asks a SOCKS proxy for a tunnel to m_host and m_port and judges its answers. SOCKS 4 is one
// request and one reply. SOCKS 5 is a chain steered by m_socks5Step: SendSocks5Request sends what
// the current step calls for and moves on to the matching wait step, and ReadSocks5Reply checks
// the answer, picks the next step and sends again itself. So one send at SOCKS5_INIT starts the
// chain, and replies are then fed in until m_state says connected or a reader returns FALSE.
// SocksReplyLength tells how many bytes belong to the awaited reply.
#define PROXY_LOG(level, method, ...) NET_LOG(Log(), level, method, __VA_ARGS__)

namespace {

// The target's port, then its IPv4 address, both in network order (the SOCKS 4 layout).
void AppendTarget(std::string& request, const CString& host, const CString& port) {
  // Both values are copied as they lie in memory, so they must already be in network order: port
  // 1080 goes out as 04 38. The request carries an IPv4 address, not the host name.
  USHORT netPort = CSockPort(port, "tcp").GetNetPort();
  ULONG address = CSockAddress(host, nullptr).GetIPv4();
  request.append(reinterpret_cast<const char*>(&netPort), 2);
  request.append(reinterpret_cast<const char*>(&address), 4);
}

}  // namespace

CString ProxyConnection::GetSocks5StepName(int step) {
  switch (step) {
    case SOCKS5_INIT: return "Socks5StatusInit";
    case SOCKS5_WAIT_AUTH_METHOD_REPLY: return "Socks5WaitAuthMethodReply";
    case SOCKS5_SEND_USER_PASSWORD_REQUEST: return "Socks5SendUserPasswordRequest";
    case SOCKS5_WAIT_USER_PASSWORD_REPLY: return "Socks5WaitUserPasswordReply";
    case SOCKS5_SEND_CONNECT_REQUEST: return "Socks5SendConnectRequest";
    case SOCKS5_WAIT_CONNECT_REPLY: return "Socks5WaitConnectReply";
    default: return "[UnknownSocks5Status]";
  }
}

CString ProxyConnection::GetSocks5MethodName(int method) {
  switch (method) {
    case 0: return "Authentication not required";
    case 1: return "GSSAPI";
    case 2: return "user/password";
    case 255: return "Authentication not acceptable";
    default: return "[UnknwonSocks5AuthenticationMethod]";
  }
}

// Gives the size of the awaited reply as far as the bytes received so far reveal it. For a SOCKS 5
// connect reply the answer can grow, so it has to be asked again when more bytes are in.
size_t ProxyConnection::SocksReplyLength(const BYTE* reply, size_t length) const {
  if (m_parameters.GetType() == PROXY_TYPE_SOCKS4) return 8;
  // The method choice and the password verdict are two bytes each.
  if (m_socks5Step != SOCKS5_WAIT_CONNECT_REPLY) return 2;
  // The address type is the fourth byte; until it is there, ask for the head alone.
  if (length < 4) return 4;
  switch (reply[3]) {
    // Four head bytes, the address and a two-byte port: 4 + 4 + 2 for IPv4, 4 + 16 + 2 for IPv6.
    case 1: return 10;
    case 4: return 22;
    // A name brings its own length byte: 4 + 1 + n + 2. An 11-character name makes 18 bytes, and
    // without the length byte the fifth byte is asked for first.
    case 3: return length < 5 ? 5 : 7 + static_cast<size_t>(reply[4]);
    default: return length;  // an unknown address type, refused by the reader
  }
}

BOOL ProxyConnection::SendSocks4Request(SOCKET socket) {
  PROXY_LOG(PRIORITY_INFO, Info, "Sending proxy request for '%s'...", m_parameters.GetTypeText().GetString());
  // Version 4, command connect, port and address in network order, the user name and its zero byte.
  std::string request("\x04\x01", 2);
  AppendTarget(request, m_host, m_port);
  std::string user = TextToAnsi(m_parameters.GetUser().str());
  // Caps the whole request at 520 bytes: 8 in front, 511 of name and the closing zero.
  if (user.size() > 511) user.resize(511);
  request += user;
  request += '\0';
  DumpDebug("Socks4 connect request", (request.data()), static_cast<UINT>(request.size()));
  SendBytes(socket, request.data(), request.size());
  return TRUE;
}

// Returns FALSE in all cases, so a reader can report and leave in one statement. failState decides
// whether the connection is also marked failed; without it m_state stays as it was and the caller
// learns of the failure from the result and the text alone.
BOOL ProxyConnection::FailSocks(const CString& text, CString& error, BOOL failState) {
  error = text;
  if (failState) m_state = PROXY_STATE_FAILED;
  return FALSE;
}

BOOL ProxyConnection::ReadSocks4Reply(const BYTE* reply, int length, CString& error) {
  PROXY_LOG(PRIORITY_INFO, Info, "Reading proxy reply for '%s (%d bytes)'...", m_parameters.GetTypeText().GetString(),
            length);
  // The exact length is checked before the code byte is read, so a short or empty reply is not
  // indexed.
  if (length != 8) return FailSocks(FormatString("Socks4 reply : bad reply length (%d != %d)", length, 8), error, TRUE);
  switch (reply[1]) {
    // 0x5A is the one code that opens the tunnel; the others set the failed state.
    case 0x5A: m_state = PROXY_STATE_CONNECTED; return TRUE;
    case 0x5B: return FailSocks("Socks4 reply: connection failed.", error, TRUE);
    case 0x5C: return FailSocks("Socks4 reply: identification error.", error, TRUE);
    case 0x5D: return FailSocks("Socks4 reply: bad user id.", error, TRUE);
    default: return FailSocks(FormatString("Socks4 reply : Unknown command %d", reply[1]), error, TRUE);
  }
}

// Sends the message of the current send step. The step moves on before the bytes go out, so that
// the next reply is judged against the right wait step.
BOOL ProxyConnection::SendSocks5Request(SOCKET socket) {
  CString type = m_parameters.GetTypeText();
  PROXY_LOG(PRIORITY_INFO, Info, "Sending proxy request for '%s', status:%s", type.GetString(),
            GetSocks5StepName(m_socks5Step).GetString());
  std::string request;
  const char* dumpTitle = "Socks5 connect request";
  switch (m_socks5Step) {
    case SOCKS5_INIT: {
      PROXY_LOG(PRIORITY_INFO, Info, "Sending authentication methods for '%s'...", type.GetString());
      // A user name or a password alone is enough to offer the password method.
      BOOL credentials = !m_parameters.GetUser().IsEmpty() || !m_parameters.GetPassword().IsEmpty();
      // Version, number of methods, then the methods: 05 02 00 02 offers none and user/password,
      // 05 01 00 offers none only. The explicit lengths are needed because the literals contain
      // zero bytes, where a plain conversion would stop.
      request = credentials ? std::string("\x05\x02\x00\x02", 4) : std::string("\x05\x01\x00", 3);
      m_socks5Step = SOCKS5_WAIT_AUTH_METHOD_REPLY;
      break;
    }
    case SOCKS5_SEND_USER_PASSWORD_REQUEST: {
      std::string user = TextToAnsi(m_parameters.GetUser().str());
      std::string password = TextToAnsi(m_parameters.GetPassword().str());
      // Each length travels in a single byte, so a longer text is cut; 256 would otherwise be sent
      // as 0.
      if (user.size() > 255) user.resize(255);
      if (password.size() > 255) password.resize(255);
      // Version 1 of the password exchange, then each text behind its length: bob with pw gives 01
      // 03 62 6F 62 02 70 77.
      request = std::string(1, '\x01') + static_cast<char>(user.size()) + user + static_cast<char>(password.size()) +
                password;
      // A null title skips the dump below.
      dumpTitle = nullptr;  // holds the password
      m_socks5Step = SOCKS5_WAIT_USER_PASSWORD_REPLY;
      break;
    }
    case SOCKS5_SEND_CONNECT_REQUEST: {
      PROXY_LOG(PRIORITY_INFO, Info, "Sending connect request for '%s'...", type.GetString());
      std::string target;
      AppendTarget(target, m_host, m_port);
      // SOCKS 5 puts the address before the port.
      request = std::string("\x05\x01\x00\x01", 4) + target.substr(2, 4) + target.substr(0, 2);
      m_socks5Step = SOCKS5_WAIT_CONNECT_REPLY;
      break;
    }
    default:
      // The wait steps end up here: nothing is sent, and the step stays where it is.
      PROXY_LOG(PRIORITY_ERROR, Error, "Send Socks5 request: unexpected status : %s",
                GetSocks5StepName(m_socks5Step).GetString());
      return FALSE;
  }
  if (dumpTitle) DumpDebug(dumpTitle, (request.data()), static_cast<UINT>(request.size()));
  SendBytes(socket, request.data(), request.size());
  return TRUE;
}

// Handles one reply for the current wait step. TRUE means the exchange goes on or the tunnel is
// open, and m_state tells which; FALSE comes with a text in error.
BOOL ProxyConnection::ReadSocks5Reply(SOCKET socket, const BYTE* reply, int length, CString& error) {
  PROXY_LOG(PRIORITY_INFO, Info, "Reading proxy reply for '%s', status:%s (%d bytes)...",
            m_parameters.GetTypeText().GetString(), GetSocks5StepName(m_socks5Step).GetString(), length);
  switch (m_socks5Step) {
    case SOCKS5_WAIT_AUTH_METHOD_REPLY: {
      DumpDebug("Socks5StatusAuthMethodRequest", reply, static_cast<UINT>(length));
      if (length != 2) return FailSocks("Socks5 reply : data error 1", error, FALSE);
      if (reply[0] != 5) return FailSocks("Socks5 reply : protocol error", error, FALSE);
      // 0xFF is the server's way to say that none of the offered methods suits it. It is caught
      // before the general test so that it gets its own text.
      if (reply[1] == 0xFF) return FailSocks("Socks5 reply : authentication methods not accepted", error, FALSE);
      CString method = GetSocks5MethodName(reply[1]);
      PROXY_LOG(PRIORITY_INFO, Info, "Socks5 authentication method choosen by server: '%s'", method.GetString());
      if (reply[1] != 0 && reply[1] != 2) {
        return FailSocks(FormatString("Socks5 : authentication method '%s' not supported", method.GetString()), error,
                         FALSE);
      }
      // The step must be set before the call, since SendSocks5Request chooses its message by it.
      // Method 0 skips the password exchange and goes straight to the connect request.
      m_socks5Step = reply[1] == 2 ? SOCKS5_SEND_USER_PASSWORD_REQUEST : SOCKS5_SEND_CONNECT_REQUEST;
      SendSocks5Request(socket);
      return TRUE;
    }
    case SOCKS5_WAIT_USER_PASSWORD_REPLY:
      PROXY_LOG(PRIORITY_INFO, Info, "Reading Socks5 authentication response for user/pwd...");
      // This exchange has its own version number, 1, not the 5 of the other replies.
      if (length < 1 || reply[0] != 1) {
        return FailSocks("Socks5 authentication: version number does not match for user/pwd authentication", error,
                         FALSE);
      }
      // Zero is the only success value. A reply cut off after the version byte also counts as a
      // refusal.
      if (length < 2 || reply[1] != 0) {
        return FailSocks("Socks5 authentication: user/pwd authentication failed", error, FALSE);
      }
      PROXY_LOG(PRIORITY_INFO, Info, "Socks5 authentication accepted.");
      m_socks5Step = SOCKS5_SEND_CONNECT_REQUEST;
      SendSocks5Request(socket);
      return TRUE;
    case SOCKS5_WAIT_CONNECT_REPLY:
      DumpDebug("Socks5ConnectReply", reply, static_cast<UINT>(length));
      if (length > 260) return FailSocks("Socks5 reply : data error 2", error, FALSE);
      // Two bytes are enough to read a refusal code; the full length matters only for success,
      // checked below.
      if (length < 2 || reply[0] != 5) return FailSocks("Socks5 reply : protocol error", error, FALSE);
      switch (reply[1]) {
        case 0:
          // The whole reply of a known address type, or the tunnel would start inside it.
          if (length < 4 || (reply[3] != 1 && reply[3] != 3 && reply[3] != 4) ||
              static_cast<size_t>(length) != SocksReplyLength(reply, static_cast<size_t>(length))) {
            return FailSocks("Socks5 reply : protocol error", error, FALSE);
          }
          m_state = PROXY_STATE_CONNECTED;
          return TRUE;
        // From here on the server itself has turned the request down, so the connection is marked
        // failed, unlike after the malformed replies above.
        case 1: return FailSocks("Socks5 reply: undefined server error.", error, TRUE);
        case 2: return FailSocks("Socks5 reply: access denied.", error, TRUE);
        case 4: return FailSocks("Socks5 reply: network unreachable.", error, TRUE);
        case 5: return FailSocks("Socks5 reply: connection refused.", error, TRUE);
        case 6: return FailSocks("Socks5 reply: connection timed out.", error, TRUE);
        case 7: return FailSocks("Socks5 reply: operation not supported.", error, TRUE);
        case 8: return FailSocks("Socks5 reply: address type not supportes.", error, TRUE);
        default: return FailSocks(FormatString("Socks5 reply : Unknown command %d", reply[1]), error, TRUE);
      }
    default:
      return FailSocks(
          FormatString("Read Socks5 reply: unexpected status : %s", GetSocks5StepName(m_socks5Step).GetString()), error,
          FALSE);
  }
}

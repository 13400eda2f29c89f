/*
 * Negotiates a tunnel through a proxy, sending a request and then handling one reply per ReadReply
 * call. SendConnectRequest stores the target and parameters, which later rounds reuse, and picks
 * the protocol. ReadReply collects one complete reply and passes it to that protocol's reader,
 * which moves m_state on. With NTLM a 407 reply leads to a second CONNECT on the same connection,
 * so the caller must read again. All waiting goes through ReceiveWithin, against a deadline fixed
 * before the reading starts.
 */
#include "commonlibcpp/net/ProxyConnection.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "commonlibcpp/base/TextCoding.h"
#include "commonlibcpp/log/LogFactory.h"
#include "commonlibcpp/net/HTTPHeaders.h"
#include "commonlibcpp/net/NetLog.h"
#include "commonlibcpp/net/Sock.h"
#include "platform/CodePage.h"

namespace {

// The size of one read, not a limit on a reply: longer ones are gathered over several reads.
const int kReplySize = 2000;
// A proxy header whose blank line does not come within this is refused rather than read without end.
const size_t kMaxHeaderSize = 16384;
// A refusal's body beyond this is not drained: the connection is given up anyway.
const long kMaxDrainedBody = 1 << 20;

// Uses the steady clock, so a change of the system time neither shortens nor extends a deadline.
ULONGLONG NowMilliseconds() {
  return static_cast<ULONGLONG>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// Sized from its value: a header is never cut.
std::string AuthorizationLine(const char* scheme, const std::string& value) {
  return std::string("Proxy-Authorization: ") + scheme + " " + value + "\r\n";
}

std::string BasicCredentials(const CProxyParameters& parameters) {
  std::string pair = TextToAnsi(parameters.GetUser().str()) + ":" + TextToAnsi(parameters.GetPassword().str());
  // Base64 turns every 3 bytes, or part of 3, into 4 characters, with one more for the terminator:
  // "user:pass" has 9 bytes and needs 4 * 3 + 1 = 13.
  std::string encoded(4 * ((pair.size() + 2) / 3) + 1, '\0');
  Base64Encode(reinterpret_cast<const BYTE*>(pair.data()), static_cast<int>(pair.size()), encoded.data());
  // Drops the terminator, which would otherwise end up inside the header line.
  encoded.resize(std::strlen(encoded.c_str()));
  return encoded;
}

// "HTTP/1.x nnn" followed by a space or the line end: nothing else is a proxy's answer.
bool IsHttp1StatusLine(const std::string& reply) {
  // Checks the bound before reading, so a short reply fails the test. In "HTTP/1.1 200 OK" the
  // minor version is at 7, the code at 9 to 11, and the character that ends it at 12.
  auto digit = [&reply](size_t at) { return at < reply.size() && reply[at] >= '0' && reply[at] <= '9'; };
  return reply.compare(0, 7, "HTTP/1.") == 0 && digit(7) && reply.size() > 8 && reply[8] == ' ' && digit(9) &&
         digit(10) && digit(11) && reply.size() > 12 && (reply[12] == ' ' || reply[12] == '\r');
}

}  // namespace

CLogger* ProxyConnection::Log() {
  static CLogger* log = CLogFactory::Instance().GetLogger("net.brevok.common.socket.ProxyConnection");
  return log;
}

#define PROXY_LOG(level, method, ...) NET_LOG(Log(), level, method, __VA_ARGS__)

ProxyConnection::ProxyConnection() { Log(); }

void ProxyConnection::DumpDebug(const char* title, const void* data, size_t length) {
  if (Log() && Log()->GetLevel() >= PRIORITY_DEBUG) {
    Log()->Dump(PRIORITY_DEBUG, title, static_cast<const BYTE*>(data), static_cast<UINT>(length));
  }
}

// Works on a copy for the log and leaves the request itself unchanged: "Proxy-Authorization: Basic
// abc" becomes "Proxy-Authorization: Basic ********".
CString ProxyConnection::MaskCredentials(const CString& request) {
  static const char kField[] = "Proxy-Authorization: ";
  CString masked = request;
  // The field name survives the masking, so the search must resume after its first character or it
  // would find the same header for ever.
  for (int at = masked.Find(kField); at >= 0; at = masked.Find(kField, at + 1)) {
    int value = at + static_cast<int>(sizeof(kField)) - 1;
    // This blank may belong to a later line, so it counts as the end of the scheme name only when
    // it lies before end; otherwise the whole value is masked.
    int blank = masked.Find(' ', value);
    int end = masked.Find("\r\n", value);
    if (end < 0) end = masked.GetLength();
    // Keep the scheme name; the credentials after it become the mask.
    int from = blank >= 0 && blank < end ? blank + 1 : value;
    masked = masked.Left(from) + "********" + masked.Mid(end);
  }
  return masked;
}

// An absolute time, so that a reply arriving in many small pieces shares one time-out instead of
// renewing it with every read.
ULONGLONG ProxyConnection::Deadline() const { return NowMilliseconds() + m_replyTimeout; }

BOOL ProxyConnection::SendBytes(SOCKET socket, const void* data, size_t length) const {
  const char* p = static_cast<const char*>(data);
  while (length > 0) {
    // send may accept only part of the data, hence the loop. MSG_NOSIGNAL turns a closed
    // connection into an error return instead of a SIGPIPE, which by default ends the process.
    ssize_t sent = send(socket, p, length, MSG_NOSIGNAL);
    if (sent <= 0) return FALSE;
    p += sent;
    length -= static_cast<size_t>(sent);
  }
  return TRUE;
}

BOOL ProxyConnection::SendConnectRequest(SOCKET socket, LPCTSTR host, LPCTSTR port,
                                         const CProxyParameters& parameters) {
  // Kept because the NTLM answer repeats the whole CONNECT request after the first reply, when
  // these arguments are gone.
  m_host = host;
  m_port = port;
  m_parameters = parameters;
  m_socks5Step = SOCKS5_INIT;
  PROXY_LOG(PRIORITY_INFO, Info, "Sending proxy connect request '%s' for '%s/%s'...",
            m_parameters.GetTypeText().GetString(), m_host.GetString(), m_port.GetString());
  BOOL sent = FALSE;
  switch (m_parameters.GetType()) {
    case PROXY_TYPE_HTTP: sent = SendHttpConnect(socket, nullptr); break;
    case PROXY_TYPE_SOCKS4: sent = SendSocks4Request(socket); break;
    case PROXY_TYPE_SOCKS5: sent = SendSocks5Request(socket); break;
    default: break;
  }
  if (!sent) return FALSE;
  // Set only after the request function has succeeded. It also replaces the state of an earlier
  // negotiation, so an old NTLM_ANSWER_SENT does not make the first 407 final.
  m_state = PROXY_STATE_REQUEST_SENT;
  return TRUE;
}

// Builds the CONNECT request for either round: with a null or empty ntlmAnswer, NTLM sends its
// negotiate message, otherwise the given answer. Basic without user and password sends no
// authorization header at all.
BOOL ProxyConnection::SendHttpConnect(SOCKET socket, const char* ntlmAnswer) {
  PROXY_LOG(PRIORITY_INFO, Info, "Sending proxy request for '%s'...", m_parameters.GetTypeText().GetString());
  std::string host = TextToAnsi(m_host.str()), port = TextToAnsi(m_port.str());
  std::string request = "CONNECT " + host + ":" + port + " HTTP/1.1\r\nHost: " + host + ":" + port +
                        "\r\nProxy-Connection: keep-alive\r\n";
  if (m_parameters.GetAuthentication() == PROXY_AUTH_BASIC) {
    if (!m_parameters.GetUser().IsEmpty() || !m_parameters.GetPassword().IsEmpty()) {
      request += AuthorizationLine("Basic", BasicCredentials(m_parameters));
    }
  } else if (m_parameters.GetAuthentication() == PROXY_AUTH_NTLM2) {
    std::string answer;
    if (ntlmAnswer && *ntlmAnswer) {
      answer = ntlmAnswer;
    } else {
      char negotiate[NTLM_BASE64_SIZE];
      if (MakeNtlmNegotiate(negotiate, sizeof(negotiate), m_parameters.GetDomain(), m_parameters.GetWorkstation()) ==
          0) {
        return FALSE;
      }
      answer = negotiate;
    }
    request += AuthorizationLine("NTLM", answer);
  } else {
    PROXY_LOG(PRIORITY_ERROR, Error, "Proxy : HTTPConnectType '%s' not supported.",
              CProxyParameters::GetAuthenticationName(m_parameters.GetAuthentication()).GetString());
    return FALSE;
  }
  request += "Content-Length: 0\r\n\r\n";
  // The dump gets the masked copy, while the real request with its credentials goes to the socket.
  CString masked = MaskCredentials(CString(request));
  DumpDebug("HTTP connect request", masked.GetString(), static_cast<size_t>(masked.GetLength()));
  SendBytes(socket, request.data(), request.size());
  return TRUE;
}

int ProxyConnection::ReceiveWithin(SOCKET socket, char* buffer, int size, int flags, ULONGLONG deadline) const {
  for (;;) {
    ULONGLONG now = NowMilliseconds();
    // Tested on every turn, so interrupted or empty polls cannot extend the wait.
    if (now >= deadline) {
      WSASetLastError(WSAETIMEDOUT);
      return SOCKET_ERROR;
    }
    pollfd watched{socket, POLLIN, 0};
    // Waits at most a second at a time, which also keeps a distant deadline within the range of
    // poll's int argument.
    int ready = poll(&watched, 1, static_cast<int>(std::min<ULONGLONG>(deadline - now, 1000)));
    if (ready < 0 && errno != EINTR) return WSASetLastErrorFrom(SOCKET_ERROR);
    // Nothing has arrived yet or a signal came in; the deadline test at the top decides whether to
    // go on.
    if (ready <= 0) continue;
    int count = static_cast<int>(recv(socket, buffer, static_cast<size_t>(size), flags));
    if (count < 0 && errno == EINTR) continue;
    return count < 0 ? WSASetLastErrorFrom(SOCKET_ERROR) : count;
  }
}

int ProxyConnection::ReceiveHttpHeader(SOCKET socket, std::string& header) {
  ULONGLONG deadline = Deadline();
  header.clear();
  char chunk[kReplySize];
  while (header.size() < kMaxHeaderSize) {
    // Caps the read so that the header stops exactly at kMaxHeaderSize, even when the limit is not
    // a multiple of the chunk.
    int want = static_cast<int>(std::min(sizeof(chunk), kMaxHeaderSize - header.size()));
    // Peek first, then take only the bytes up to the blank line: what follows belongs to the tunnel.
    int count = ReceiveWithin(socket, chunk, want, MSG_PEEK, deadline);
    // If the peer closes midway, the bytes so far are returned; ReadHttpReply then refuses them
    // for lack of a blank line.
    if (count <= 0) return count == 0 && !header.empty() ? static_cast<int>(header.size()) : count;
    // Steps back three bytes because the blank line may be split between reads, for example with
    // "\r\n\r" already held and "\n" just arriving.
    size_t searchFrom = header.size() >= 3 ? header.size() - 3 : 0;
    std::string seen = header + std::string(chunk, static_cast<size_t>(count));
    size_t end = seen.find("\r\n\r\n", searchFrom);
    // Counts only bytes not yet taken: with 100 bytes held and the blank line starting at 98, 98 +
    // 4 - 100 = 2 more are removed from the socket.
    size_t take = end == std::string::npos ? static_cast<size_t>(count) : end + 4 - header.size();
    int taken = static_cast<int>(recv(socket, chunk, take, 0));
    if (taken <= 0) return taken < 0 ? WSASetLastErrorFrom(SOCKET_ERROR) : static_cast<int>(header.size());
    header.append(chunk, static_cast<size_t>(taken));
    if (end != std::string::npos) return static_cast<int>(header.size());
  }
  // The limit was reached without a blank line; ReadHttpReply recognises this by the missing
  // ending and reports it.
  return static_cast<int>(header.size());
}

int ProxyConnection::ReceiveSocksReply(SOCKET socket, std::string& reply) {
  ULONGLONG deadline = Deadline();
  reply.clear();
  for (size_t need;
       (need = SocksReplyLength(reinterpret_cast<const BYTE*>(reply.data()), reply.size())) > reply.size();) {
    char chunk[kReplySize];
    int count =
        ReceiveWithin(socket, chunk, static_cast<int>(std::min<size_t>(need - reply.size(), kReplySize)), 0, deadline);
    if (count <= 0) return count == 0 && !reply.empty() ? static_cast<int>(reply.size()) : count;
    reply.append(chunk, static_cast<size_t>(count));
  }
  return static_cast<int>(reply.size());
}

BOOL ProxyConnection::ReadReply(SOCKET socket, CString& error) {
  PROXY_LOG(PRIORITY_INFO, Info, "Reading proxy connect reply for '%s'...", m_parameters.GetTypeText().GetString());
  std::string reply;
  int count =
      m_parameters.GetType() == PROXY_TYPE_HTTP ? ReceiveHttpHeader(socket, reply) : ReceiveSocksReply(socket, reply);
  // An error and an orderly close are reported apart, because only the error has a socket status
  // to describe.
  if (count == SOCKET_ERROR) {
    m_state = PROXY_STATE_FAILED;
    error.Format("socket error (id:%u) on reading proxy connect reply: %s", static_cast<unsigned>(socket),
                 CSock::GetLastSocketErrorText().GetString());
    return FALSE;
  }
  if (count == 0) {
    m_state = PROXY_STATE_FAILED;
    error = "Connection closed by remote host";
    return FALSE;
  }
  DumpDebug("Proxy connect reply", reinterpret_cast<const BYTE*>(reply.data()), static_cast<UINT>(reply.size()));
  switch (m_parameters.GetType()) {
    case PROXY_TYPE_HTTP: return ReadHttpReply(socket, reply.data(), count, error);
    case PROXY_TYPE_SOCKS4: return ReadSocks4Reply(reinterpret_cast<const BYTE*>(reply.data()), count, error);
    case PROXY_TYPE_SOCKS5: return ReadSocks5Reply(socket, reinterpret_cast<const BYTE*>(reply.data()), count, error);
    default: error = "[None]"; return FALSE;
  }
}

// The common exit for HTTP refusals: it records the text, logs it and sets the failed state. It
// returns FALSE so that callers can return its result directly.
BOOL ProxyConnection::FailHttpReply(const CString& text, CString& error) {
  error = text;
  PROXY_LOG(PRIORITY_ERROR, Error, "%s", text.GetString());
  m_state = PROXY_STATE_FAILED;
  return FALSE;
}

// Reads and discards the body under a deadline of its own. A length that is not a number parses as
// 0 and drains nothing; a close or time-out just ends the draining, and the caller goes on with
// the refusal.
void ProxyConnection::DrainHttpBody(SOCKET socket, const CString& contentLength) {
  long remaining = std::strtol(contentLength.GetString(), nullptr, 10);
  if (remaining <= 0 || remaining > kMaxDrainedBody) return;
  ULONGLONG deadline = Deadline();
  char chunk[kReplySize];
  while (remaining > 0) {
    int count = ReceiveWithin(socket, chunk, static_cast<int>(std::min<long>(remaining, kReplySize)), 0, deadline);
    if (count <= 0) return;
    remaining -= count;
  }
}

BOOL ProxyConnection::ReadHttpReply(SOCKET socket, char* reply, int length, CString& error) {
  PROXY_LOG(PRIORITY_INFO, Info, "Reading proxy reply for '%s:%s'...",
            CProxyParameters::GetTypeName(m_parameters.GetType()).GetString(),
            CProxyParameters::GetAuthenticationName(m_parameters.GetAuthentication()).GetString());
  std::string text(reply, static_cast<size_t>(length));
  if (!IsHttp1StatusLine(text)) return FailHttpReply("Proxy HTTP reply : not a HTTP header", error);
  // The size is tested first because text.size() - 4 is unsigned and would wrap round for a
  // shorter text.
  if (text.size() < 4 || text.compare(text.size() - 4, 4, "\r\n\r\n") != 0) {
    return FailHttpReply(
        FormatString("Proxy HTTP reply : no blank line within %u bytes", static_cast<unsigned>(kMaxHeaderSize)), error);
  }
  CHTTPHeaders headers;
  headers.Parse(text.c_str());
  PROXY_LOG(PRIORITY_INFO, Info, "  HTTPCode:'%d', httpver:'%s', message:'%s'",
            static_cast<int>(headers.GetStatusCode()), headers.GetVersion().GetString(),
            headers.GetMessage().GetString());
  for (int i = 0; i < headers.GetCount(); ++i) {
    PROXY_LOG(PRIORITY_INFO, Info, "Header '%s':'%s'", headers.GetAt(i).name.GetString(),
              headers.GetAt(i).value.GetString());
  }
  DWORD code = headers.GetStatusCode();
  if (headers.GetVersion().IsEmpty() || code == 0) return FailHttpReply("Proxy HTTP reply : not a HTTP header", error);
  // Any 2xx code opens the tunnel. Content-Length is not looked at here, since the bytes after the
  // blank line already belong to the target.
  if (code >= 200 && code <= 299) {
    PROXY_LOG(PRIORITY_INFO, Info, "HTTP proxy connection accepted.");
    m_state = PROXY_STATE_CONNECTED;
    return TRUE;
  }
  const CHTTPHeader* contentLength = headers.Find("Content-Length");
  // Must happen before the NTLM answer is sent: the next reply comes over the same connection, and
  // a leftover error page would be read as its start.
  if (contentLength) DrainHttpBody(socket, contentLength->value);
  CString status = FormatString("%u %s", static_cast<unsigned>(code), headers.GetMessage().GetString());
  if (code != 407) return FailHttpReply("Proxy error : " + status, error);
  // A 407 that follows the NTLM answer means the credentials were refused. Ending here limits NTLM
  // to one challenge and one answer instead of repeating the exchange.
  if (m_parameters.GetAuthentication() != PROXY_AUTH_NTLM2 || m_state == PROXY_STATE_NTLM_ANSWER_SENT) {
    return FailHttpReply(FormatString("Proxy error : %s [%u %s]", "Unable to authenticate", static_cast<unsigned>(code),
                                      headers.GetMessage().GetString()),
                         error);
  }
  const CHTTPHeader* authenticate = headers.Find("Proxy-Authenticate");
  if (!authenticate) return FailHttpReply("Proxy error : Unable to find Proxy-Authenticate HTTP header", error);
  DumpDebug("Proxy-Authenticate value", reinterpret_cast<const BYTE*>(authenticate->value.GetString()),
            static_cast<UINT>(authenticate->value.GetLength()));
  // The blank is part of the test, so a bare "NTLM" without a challenge is refused. The same five
  // characters are then skipped to reach the base64 text.
  if (authenticate->value.Left(5) != "NTLM ") {
    return FailHttpReply("Proxy error : Unable to read NTLM challenge", error);
  }
  return AnswerNtlmChallenge(socket, authenticate->value.Mid(5), error);
}

// Computes the responses to the challenge and sends CONNECT again with them. TRUE means that the
// negotiation goes on, not that the tunnel is open: the caller has another reply to read.
BOOL ProxyConnection::AnswerNtlmChallenge(SOCKET socket, const CString& challenge, CString& error) {
  NtlmBuffer ntResponse, lmResponse;
  CString challengeError;
  if (!ReadNtlmChallenge(ntResponse, lmResponse, challenge, m_parameters.GetUser(), m_parameters.GetDomain(),
                         m_parameters.GetPassword(), challengeError)) {
    return FailHttpReply("Proxy error : " + challengeError, error);
  }
  // Sized from its parts (a UTF-16 form takes at most twice the bytes of the text), so a large
  // domain's target information always fits.
  size_t texts = m_parameters.GetUser().GetLength() + m_parameters.GetDomain().GetLength() +
                 m_parameters.GetWorkstation().GetLength();
  // The 64 covers the fixed part of the message. With 12 characters of names and responses of 200
  // and 24 bytes this is 64 + 24 + 200 + 24 = 312, which needs 4 * 104 + 1 = 417 characters of
  // base64.
  size_t message = 64 + 2 * texts + ntResponse.size() + lmResponse.size();
  std::string answer(4 * ((message + 2) / 3) + 1, '\0');
  if (MakeNtlmAuthenticate(answer.data(), static_cast<int>(answer.size()), ntResponse, lmResponse,
                           m_parameters.GetUser(), m_parameters.GetDomain(), m_parameters.GetWorkstation()) == 0) {
    return FailHttpReply("Proxy error : NTLM authenticate message too long", error);
  }
  SendHttpConnect(socket, answer.c_str());
  // Marks the answer as used, which makes ReadHttpReply treat a further 407 as final.
  m_state = PROXY_STATE_NTLM_ANSWER_SENT;
  return TRUE;
}

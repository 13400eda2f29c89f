/*
 * Runs one HTTP request by driving a libcurl easy handle through its own multi handle, on the
 * caller's thread. The constructor sets the options, Send adds headers and body and pumps until
 * the reply's header block is complete, and Read pumps on when it has no bytes left. libcurl calls
 * OnHeader and OnBody from within those calls, so the shared fields need no lock. m_received and
 * m_readOffset form the queue between OnBody and Read: a full queue pauses the transfer, and Read
 * resumes it once the queue is drained. SetProxyCredentials belongs before Send, and Send comes
 * once, before Read.
 */
#include "commonlibcpp/net/HTTPTransfer.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "commonlibcpp/base/StringArrayEx.h"
#include "platform/WinError.h"

namespace {

// Received body bytes kept ahead of the reader before libcurl is paused.
const size_t kMaxPending = 1u << 20;

// Transfers may be constructed on several threads at once; call_once makes the others wait until
// libcurl's global setup has finished.
void InitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// "HTTP/1.1 204 No Content" gives 204. A line without a space gives 0, which OnHeader treats like
// an interim reply and drops.
long StatusCode(const std::string& line) {
  size_t space = line.find(' ');
  return space == std::string::npos ? 0 : std::strtol(line.c_str() + space + 1, nullptr, 10);
}

// The entry of a proxy list for the scheme: "http=host:port https=host:port" or one "host:port".
CString ProxyFor(const CString& list, const char* scheme) {
  // For https, "http=a:80;https=b:443" gives "b:443", and "p:8080" gives "p:8080".
  CString text(list);
  text.Replace(';', ' ');
  CString first;
  int position = 0;
  for (CString entry = text.Tokenize(" ", position); position >= 0; entry = text.Tokenize(" ", position)) {
    int equals = entry.Find('=');
    if (equals < 0) {
      if (first.IsEmpty()) first = entry;
    } else if (entry.Left(equals).CompareNoCase(scheme) == 0) {
      return entry.Mid(equals + 1);
    }
  }
  // A bare entry serves only when the scheme has none of its own. With neither, the result is
  // empty, which libcurl takes as no proxy.
  return first;
}

// The internet library's bypass list ("a;b <local>") as libcurl's ("a,b,localhost,127.0.0.1").
CString NoProxyList(const CString& bypass) {
  CString text(bypass), list;
  text.Replace(';', ' ');
  int position = 0;
  for (CString entry = text.Tokenize(" ,", position); position >= 0; entry = text.Tokenize(" ,", position)) {
    if (!list.IsEmpty()) list += ",";
    list += entry.CompareNoCase("<local>") == 0 ? CString("localhost,127.0.0.1") : entry;
  }
  return list;
}

// The host of the URL being connected (a redirect's too), without the brackets of an IPv6 address.
std::string ConnectedHost(CURL* easy) {
  // The URL belongs to the easy handle and must not be freed, while the host is allocated for the
  // caller and is released below on every path.
  char* url = nullptr;
  curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url);
  CURLU* parsed = curl_url();
  char* host = nullptr;
  std::string text;
  if (parsed && url && curl_url_set(parsed, CURLUPART_URL, url, 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
    text = host;
  }
  curl_free(host);
  curl_url_cleanup(parsed);
  // "[::1]" becomes "::1", the form OpenSSL's address parser accepts.
  if (text.size() > 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  return text;
}

// OpenSSL checks the name as the project's other TLS clients do: subjectAltName only, no partial
// wildcard. libcurl's own check alone would take the subject's common name of a certificate that has
// no subjectAltName.
CURLcode CheckSubjectAltNamesOnly(CURL* easy, void* context, void*) {
  // libcurl calls this when it has set up the TLS context and before the handshake, so the name
  // set here is checked during the handshake. A result other than CURLE_OK ends the connection
  // attempt.
  std::string host = ConnectedHost(easy);
  X509_VERIFY_PARAM* param = SSL_CTX_get0_param(static_cast<SSL_CTX*>(context));
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS | X509_CHECK_FLAG_NEVER_CHECK_SUBJECT);
  // An empty host has to stop here, because OpenSSL takes an empty name to mean that no name is to
  // be checked.
  if (host.empty()) return CURLE_PEER_FAILED_VERIFICATION;
  // This succeeds only for the text of an IP address, which is then compared with the
  // certificate's address entries; other hosts go on to the DNS name check.
  if (X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str())) return CURLE_OK;
  return X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size()) ? CURLE_OK : CURLE_PEER_FAILED_VERIFICATION;
}

DWORD VerificationError(CURL* easy) {
  long result = 0;
  curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &result);
  if (result == 9 || result == 10) return ERROR_INTERNET_SEC_CERT_DATE_INVALID;  // not yet valid, expired
  // libcurl's own name check leaves 0 or 1 behind; 62 and 64 are OpenSSL's host name and address mismatch.
  if (result == 0 || result == 1 || result == 62 || result == 64) return ERROR_INTERNET_SEC_CERT_CN_INVALID;
  return ERROR_INTERNET_INVALID_CA;
}

}  // namespace

CHTTPTransfer::CHTTPTransfer(const HTTPConnection& connection, const char* verb, const char* path, DWORD flags) {
  InitOnce();
  m_easy = curl_easy_init();
  m_multi = curl_multi_init();
  if (!m_easy || !m_multi) {
    SetLastError(ERROR_INTERNET_INTERNAL_ERROR);
    if (m_easy) curl_easy_cleanup(m_easy);
    // IsValid tests this pointer. A multi handle that was made is left to the destructor.
    m_easy = nullptr;
    return;
  }
  const char* scheme = (flags & INTERNET_FLAG_SECURE) ? "https" : "http";
  bool ipv6 = connection.m_host.Find(':') >= 0;
  m_url.Format("%s://%s%s%s:%u%s", scheme, ipv6 ? "[" : "", connection.m_host.GetString(), ipv6 ? "]" : "",
               connection.m_port, path && *path ? path : "/");
  curl_easy_setopt(m_easy, CURLOPT_URL, m_url.GetString());
  curl_easy_setopt(m_easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // Without this limit of its own, a redirect could lead to another scheme that libcurl supports.
  curl_easy_setopt(m_easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(m_easy, CURLOPT_FOLLOWLOCATION, (flags & INTERNET_FLAG_NO_AUTO_REDIRECT) ? 0L : 1L);
  // One redirect more ends the transfer with CURLE_TOO_MANY_REDIRECTS, which Fail turns into
  // ERROR_HTTP_REDIRECT_FAILED.
  curl_easy_setopt(m_easy, CURLOPT_MAXREDIRS, 10L);
  // Keeps libcurl from using signals for its timeouts, which would disturb a program with several
  // threads.
  curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
  // Covers the connection phase only, so a long download is not cut off by it.
  curl_easy_setopt(m_easy, CURLOPT_CONNECTTIMEOUT, 60L);
  curl_easy_setopt(m_easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(m_easy, CURLOPT_SSL_VERIFYHOST, 2L);
  // This is the lowest version accepted; a newer one may still be negotiated.
  curl_easy_setopt(m_easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  curl_easy_setopt(m_easy, CURLOPT_SSL_CTX_FUNCTION, &CheckSubjectAltNamesOnly);
  if (const char* roots = std::getenv("SSL_CERT_FILE")) curl_easy_setopt(m_easy, CURLOPT_CAINFO, roots);
  curl_easy_setopt(m_easy, CURLOPT_ERRORBUFFER, m_error);
  // Keeps a proxy's answer to CONNECT away from OnHeader, which would otherwise store it as a
  // reply.
  curl_easy_setopt(m_easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(m_easy, CURLOPT_HEADERFUNCTION, &CHTTPTransfer::OnHeader);
  curl_easy_setopt(m_easy, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &CHTTPTransfer::OnBody);
  curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, this);
  const char* method = verb && *verb ? verb : "GET";
  if (std::strcmp(method, "HEAD") == 0) {
    // HEAD needs this option rather than a custom verb: with the verb alone libcurl would wait for
    // a body that never comes.
    curl_easy_setopt(m_easy, CURLOPT_NOBODY, 1L);
  } else if (std::strcmp(method, "GET") != 0 && std::strcmp(method, "POST") != 0) {
    curl_easy_setopt(m_easy, CURLOPT_CUSTOMREQUEST, method);
  }
  if (std::strcmp(method, "POST") == 0) curl_easy_setopt(m_easy, CURLOPT_POST, 1L);
  // The session is read only here. libcurl copies the strings it is given, so they need not
  // outlive the constructor.
  if (connection.m_session) {
    curl_easy_setopt(m_easy, CURLOPT_USERAGENT, connection.m_session->m_userAgent.GetString());
    ApplyProxy(*connection.m_session);
  }
}

CHTTPTransfer::~CHTTPTransfer() {
  // libcurl requires this order: detach the easy handle, clean it up, then clean up the multi
  // handle. The header list goes last because the easy handle refers to it.
  if (m_multi && m_easy) curl_multi_remove_handle(m_multi, m_easy);
  if (m_easy) curl_easy_cleanup(m_easy);
  if (m_multi) curl_multi_cleanup(m_multi);
  curl_slist_free_all(m_headers);
}

void CHTTPTransfer::ApplyProxy(const HTTPSession& session) {
  if (session.m_accessType == INTERNET_OPEN_TYPE_DIRECT) {
    // The empty string turns off the environment's proxy settings too; leaving the option unset
    // would let them apply.
    curl_easy_setopt(m_easy, CURLOPT_PROXY, "");
  } else if (session.m_accessType == INTERNET_OPEN_TYPE_PROXY) {
    // Relies on m_url, so the constructor has to format the URL before it calls this method.
    CString proxy = ProxyFor(session.m_proxy, m_url.Left(5) == "https" ? "https" : "http");
    curl_easy_setopt(m_easy, CURLOPT_PROXY, proxy.GetString());
    curl_easy_setopt(m_easy, CURLOPT_NOPROXY, NoProxyList(session.m_bypass).GetString());
  }
  // The preconfigured settings are the environment's http_proxy, https_proxy and no_proxy, which
  // libcurl reads by itself.
}

void CHTTPTransfer::SetProxyCredentials(const char* user, const char* password) {
  curl_easy_setopt(m_easy, CURLOPT_PROXYUSERNAME, user ? user : "");
  curl_easy_setopt(m_easy, CURLOPT_PROXYPASSWORD, password ? password : "");
  // With this choice libcurl first learns which methods the proxy offers and then picks one, which
  // can cost an extra round trip.
  curl_easy_setopt(m_easy, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_ANY));
}

BOOL CHTTPTransfer::Send(const char* headers, const void* body, DWORD bodyLength) {
  CStringArrayEx lines(headers ? headers : "", '\n', FALSE, TRUE);
  for (INT_PTR i = 0; i < lines.GetSize(); ++i) {
    if (!lines[i].IsEmpty()) m_headers = curl_slist_append(m_headers, lines[i]);
  }
  // The body goes at once: a server of HTTP/1.0 never answers "Expect: 100-continue".
  m_headers = curl_slist_append(m_headers, "Expect:");
  curl_easy_setopt(m_easy, CURLOPT_HTTPHEADER, m_headers);
  if (body && bodyLength > 0) {
    m_body.assign(static_cast<const char*>(body), bodyLength);
    curl_easy_setopt(m_easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_body.size()));
    // libcurl keeps only the pointer, so m_body must stay unchanged until the transfer ends. The
    // explicit size lets the body contain NUL bytes.
    curl_easy_setopt(m_easy, CURLOPT_POSTFIELDS, m_body.data());
  } else {
    // A POST of unknown size would make libcurl fetch the body from its read callback, which is
    // standard input by default.
    curl_easy_setopt(m_easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
  }
  curl_multi_add_handle(m_multi, m_easy);
  while (!m_headersDone && Pump()) {
  }
  // A transfer that ended without an error but brought no reply counts as CURLE_GOT_NOTHING. An
  // error after the body has begun is not reported here but by Read.
  if (!m_headersDone) return Fail(m_result == CURLE_OK ? CURLE_GOT_NOTHING : m_result);
  return TRUE;
}

bool CHTTPTransfer::Pump() {
  if (m_done) return false;
  int running = 0;
  curl_multi_perform(m_multi, &running);
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
    if (message->msg == CURLMSG_DONE) {
      m_done = true;
      m_result = message->data.result;
      // A reply without a body, such as 204 or the answer to HEAD, never reaches OnBody, so the
      // end of the transfer is what completes its headers.
      if (m_result == CURLE_OK && !m_replyLines.empty()) m_headersDone = true;
    }
  }
  // Wait for the socket only while nothing the caller waits for has come.
  if (!m_done && (!m_headersDone || m_received.size() == m_readOffset)) {
    // Returns early when a socket is ready and after 100 ms at the latest; the caller's loop then
    // tests its condition again.
    curl_multi_poll(m_multi, nullptr, 0, 100, nullptr);
  }
  return !m_done;
}

BOOL CHTTPTransfer::Read(void* buffer, DWORD size, DWORD* read) {
  while (m_received.size() == m_readOffset && !m_done) {
    if (m_paused) {
      // Cleared before the call because curl_easy_pause may deliver the held data to OnBody at
      // once, and OnBody may set the flag again.
      m_paused = false;
      curl_easy_pause(m_easy, CURLPAUSE_CONT);
    }
    Pump();
  }
  size_t available = m_received.size() - m_readOffset;
  // Bytes already received are handed out before an error is reported: with 500 left after a
  // failure, reads of 300 return 300, then 200, then FALSE.
  if (available == 0 && m_result != CURLE_OK) return Fail(m_result);
  size_t count = available < size ? available : size;
  std::memcpy(buffer, m_received.data() + m_readOffset, count);
  m_readOffset += count;
  // The consumed part is dropped only when the queue is empty, which saves moving the remaining
  // bytes on every read.
  if (m_readOffset == m_received.size()) {
    m_received.clear();
    m_readOffset = 0;
  }
  if (read) *read = static_cast<DWORD>(count);
  return TRUE;
}

// Each header block replaces the one before: libcurl itself answers redirects and authentication
// challenges, and never passes their bodies on, so the last block is the reply once the body begins
// or the transfer ends.
size_t CHTTPTransfer::OnHeader(char* data, size_t size, size_t count, void* self) {
  CHTTPTransfer& transfer = *static_cast<CHTTPTransfer*>(self);
  std::string line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  // A status line starts a new block and discards whatever was collected before it.
  if (line.compare(0, 5, "HTTP/") == 0) {
    transfer.m_pendingLines.assign(1, line);
  } else if (!line.empty()) {
    transfer.m_pendingLines.push_back(line);
  } else if (!transfer.m_pendingLines.empty()) {
    // Interim replies are left out: after "100 Continue" and then "200 OK", only the second block
    // is kept.
    if (StatusCode(transfer.m_pendingLines[0]) >= 200) transfer.m_replyLines = transfer.m_pendingLines;
    transfer.m_pendingLines.clear();
  }
  // libcurl aborts the transfer when a callback returns a different number from the bytes it was
  // given.
  return size * count;
}

size_t CHTTPTransfer::OnBody(char* data, size_t size, size_t count, void* self) {
  CHTTPTransfer& transfer = *static_cast<CHTTPTransfer*>(self);
  // The test comes before the append, so the queue can pass the mark by one chunk: with 1048575
  // bytes waiting, a chunk of 16384 is still taken, making 1064959. A chunk refused by pausing is
  // not lost, as libcurl delivers it again after the resume.
  if (transfer.m_received.size() - transfer.m_readOffset >= kMaxPending) {
    transfer.m_paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  transfer.m_headersDone = true;
  transfer.m_received.append(data, size * count);
  return size * count;
}

BOOL CHTTPTransfer::Fail(CURLcode code) {
  DWORD error;
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: error = ERROR_INTERNET_NAME_NOT_RESOLVED; break;
    case CURLE_COULDNT_CONNECT: error = ERROR_INTERNET_CANNOT_CONNECT; break;
    case CURLE_OPERATION_TIMEDOUT: error = ERROR_INTERNET_TIMEOUT; break;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL: error = ERROR_INTERNET_INVALID_URL; break;
    case CURLE_PEER_FAILED_VERIFICATION: error = VerificationError(m_easy); break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE: error = ERROR_INTERNET_SECURITY_CHANNEL_ERROR; break;
    case CURLE_TOO_MANY_REDIRECTS: error = ERROR_HTTP_REDIRECT_FAILED; break;
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY: error = ERROR_HTTP_INVALID_SERVER_RESPONSE; break;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR: error = ERROR_INTERNET_CONNECTION_RESET; break;
    case CURLE_PARTIAL_FILE: error = ERROR_INTERNET_CONNECTION_ABORTED; break;
    default: error = ERROR_INTERNET_INTERNAL_ERROR; break;
  }
  // The error buffer names the particular cause when libcurl filled it; otherwise the general text
  // for the code is used. The last error is set after this, so that nothing done here can
  // overwrite it.
  m_detail = m_error[0] ? m_error : curl_easy_strerror(code);
  SetLastError(error);
  return FALSE;
}

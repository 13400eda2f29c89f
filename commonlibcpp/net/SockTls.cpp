// CSock's TLS client mode and the OpenSSL helpers shared with CSockSSL.
#include "commonlibcpp/net/SockTls.h"

#include <arpa/inet.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "commonlibcpp/base/PathUtils.h"
#include "commonlibcpp/net/NetLog.h"
#include "commonlibcpp/net/SigPipeBlock.h"
#include "commonlibcpp/net/Sock.h"
#include "platform/CodePage.h"
#include "platform/Deadline.h"

namespace {

// The wait for the peer's close when the socket has no receive time-out of its own.
const DWORD kDefaultCloseWait = 3000;

#define TLS_LOG(level, method, ...) NET_LOG(GetSockLogger(), level, method, __VA_ARGS__)

// A name of more than 255 characters is cut to fit the buffer.
CString NameText(X509_NAME* name) {
  char text[256] = {};
  X509_NAME_oneline(name, text, sizeof(text));
  return AnsiToText(text);
}

// The length comes from the ASN.1 string itself, so no terminator is relied on; a missing time
// gives an empty text.
CString TimeText(const ASN1_TIME* time) {
  if (!time) return CString();
  return AnsiToText(std::string_view(reinterpret_cast<const char*>(ASN1_STRING_get0_data(time)),
                                     static_cast<size_t>(ASN1_STRING_length(time))));
}

// The socket's receive time-out (SO_RCVTIMEO), or the default without one.
DWORD CloseWaitMilliseconds(int socket) {
  timeval timeout{};
  socklen_t length = sizeof(timeout);
  if (getsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, &length) != 0 ||
      (timeout.tv_sec == 0 && timeout.tv_usec == 0)) {
    return kDefaultCloseWait;
  }
  // Microseconds are rounded up: 1 s and 500 us give 1000 + 1499 / 1000 = 1001 ms. A time-out
  // below one millisecond thus becomes 1 and not 0, which would end the wait before it began.
  return static_cast<DWORD>(timeout.tv_sec * 1000 + (timeout.tv_usec + 999) / 1000);
}

}  // namespace

// Runs at each InitSSLContext; OpenSSL does the work the first time only and later calls just log.
void InitSSLLibrary() {
  TLS_LOG(PRIORITY_INFO, Info, "Iniializing SSL objects...");
  TLS_LOG(PRIORITY_INFO, Info, "Initializing SSL (%s)...", GetSSLVersionText().GetString());
  TLS_LOG(PRIORITY_DEBUG, Debug, "  SSL compilation flags: %s", OpenSSL_version(OPENSSL_CFLAGS));
  OPENSSL_init_ssl(0, nullptr);
  OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS, nullptr);
  OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
  OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
  OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
  TLS_LOG(PRIORITY_INFO, Info, "SSL initialized.");
}

// Only logs: OpenSSL releases its global state by itself when the process exits.
void FreeSSLLibrary() {
  TLS_LOG(PRIORITY_INFO, Info, "Freeing SSL objects...");
  TLS_LOG(PRIORITY_INFO, Info, "SSL freed.");
}

CString GetSSLVersionText() {
  return FormatString("%s / %s / %s", OpenSSL_version(OPENSSL_VERSION), OpenSSL_version(OPENSSL_BUILT_ON),
                      OpenSSL_version(OPENSSL_PLATFORM));
}

// Adds to the text and leaves the certificate with the caller, who must free it if it holds a
// reference.
void GetCertificateText(X509* certificate, CString& text) {
  if (!certificate) {
    text += "No certificate.\r\n";
    return;
  }
  text += "  Subject: " + NameText(X509_get_subject_name(certificate)) + "\r\n";
  text += "  Issuer: " + NameText(X509_get_issuer_name(certificate)) + "\r\n";
  text += "  NotBefore: " + TimeText(X509_get0_notBefore(certificate)) + "\r\n";
  text += "  NotAfter: " + TimeText(X509_get0_notAfter(certificate)) + "\r\n";
}

// The level is tested first so that no names are formatted for a log that would drop them. Depth 0
// is the peer's own certificate and higher depths are its issuers; without a current certificate
// both names stay empty.
void LogVerifyFailure(CLogger* log, X509_STORE_CTX* store) {
  if (!log || log->GetLevel() < PRIORITY_ERROR) return;
  X509* certificate = X509_STORE_CTX_get_current_cert(store);
  char issuer[256] = {}, subject[256] = {};
  if (certificate) {
    X509_NAME_oneline(X509_get_issuer_name(certificate), issuer, sizeof(issuer));
    X509_NAME_oneline(X509_get_subject_name(certificate), subject, sizeof(subject));
  }
  log->Error("Error with certificate at depth: %i", X509_STORE_CTX_get_error_depth(store));
  log->Error("  issuer : %s", issuer);
  log->Error("  subject: %s", subject);
  log->Error("  message: %s", X509_verify_cert_error_string(X509_STORE_CTX_get_error(store)));
}

// Logs a failed check and keeps the failure, so the handshake ends; a check that passed goes
// through unchanged.
int VerifyCertificateCallback(int preverifyOk, X509_STORE_CTX* store) {
  if (preverifyOk > 0) return preverifyOk;
  LogVerifyFailure(GetSockLogger(), store);
  return 0;
}

// Returning 0 tells OpenSSL that there is no pass phrase, and an encrypted key then fails to load.
int PrivateKeyPasswordCallback(char* buffer, int size, int, void* userdata) {
  const char* passPhrase = static_cast<const char*>(userdata);
  if (!passPhrase || size <= 0) return 0;
  int length = static_cast<int>(std::strlen(passPhrase));
  // One byte is kept for the terminator: with size 4, "abcdef" becomes "abc" and the result is 3.
  if (length > size - 1) length = size - 1;
  std::memcpy(buffer, passPhrase, static_cast<size_t>(length));
  buffer[length] = '\0';
  return length;
}

void AppendSSLErrorQueue(CLogger* log, CString& text) {
  const char* file = nullptr;
  const char* data = nullptr;
  int line = 0, flags = 0;
  // Takes entries off the queue, oldest first, until it is empty, even when there is no log. What
  // stayed would be blamed on the next OpenSSL call of this thread.
  for (unsigned long code; (code = ERR_get_error_all(&file, &line, nullptr, &data, &flags)) != 0;) {
    char errorText[256];
    ERR_error_string_n(code, errorText, sizeof(errorText));
    char entry[4096];
    // The extra data is printed only when its flag marks it as text. An entry is cut at 4095
    // characters.
    std::snprintf(entry, sizeof(entry), "%s:%s:%d:%s", errorText, file ? file : "", line,
                  data && (flags & ERR_TXT_STRING) ? data : "");
    text += entry;
    text += "\r\n";
    // Passed as an argument and not as the format, since error text may hold a percent sign.
    if (log && log->GetLevel() >= PRIORITY_ERROR) log->Error("%s", entry);
  }
}

// Must run before SSL_connect, because the name is sent in the first handshake message and
// compared during verification. An empty host sets no expected name.
BOOL SetExpectedPeerName(SSL* connection, const CString& host) {
  if (host.IsEmpty()) return TRUE;
  SSL_set_hostflags(connection, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS | X509_CHECK_FLAG_NEVER_CHECK_SUBJECT);
  in_addr address;
  if (inet_pton(AF_INET, host.GetString(), &address) == 1) {
    // An address text: no SNI (RFC 6066), and the certificate must name that address.
    return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(connection), host.GetString()) == 1;
  }
  // The first call tells the server which certificate to present, the second makes the
  // verification compare it with the same name.
  return SSL_set_tlsext_host_name(connection, host.GetString()) == 1 &&
         SSL_set1_host(connection, host.GetString()) == 1;
}

// Sets only the lower bound: a server that offers nothing above TLS 1.1 fails the handshake, while
// the upper bound stays the library's own.
BOOL SetMinimumTLSVersion(SSL_CTX* context) { return SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) == 1; }

// Sends close_notify, closes the sending side, then reads until the peer closes too. Closing a
// socket with unread bytes can reset the connection and destroy data the peer has not read yet.
// The caller still has to free the SSL object and close the descriptor.
void ShutdownTLS(SSL* connection, int socket) {
  CSigPipeBlock noSignal;
  // 0 means that close_notify went out and the peer's has not come yet, so it counts as success.
  // After a fatal error the result is negative and the wait is skipped.
  if (SSL_shutdown(connection) >= 0 && shutdown(socket, SHUT_WR) == 0) {
    CDeadline deadline(CloseWaitMilliseconds(socket));
    char dropped[4096];
    pollfd watched{socket, POLLIN, 0};
    // The deadline covers the whole wait, so a peer that keeps sending cannot prolong it with each
    // packet. The bytes are dropped undecrypted.
    while (!deadline.HasPassed() && poll(&watched, 1, static_cast<int>(deadline.RemainingMilliseconds())) > 0) {
      if (recv(socket, dropped, sizeof(dropped), 0) <= 0) break;
    }
  }
  ERR_clear_error();
}

// Replaces the text with the failed step, then empties the OpenSSL queue into it.
void CSock::GetSSLErrorStack(CString& text, LPCTSTR function, LPCTSTR detail) {
  TLS_LOG(PRIORITY_ERROR, Error, "Error stack:%s [%s]", function, detail);
  text.Format("%s / %s\r\n", function, detail);
  AppendSSLErrorQueue(GetSockLogger(), text);
}

namespace {

// The file test of a set-up: the error text when the named file is missing.
BOOL RequireFile(const CString& path, const char* format, CString& errorText) {
  // An empty path passes, since both files of a set-up are optional.
  if (path.IsEmpty() || FileExists(path)) return TRUE;
  errorText.Format(format, path.GetString());
  return FALSE;
}

}  // namespace

BOOL CSock::InitSSLContext(const CString& caFile, const CString& certificateFile, const CString& passPhrase,
                           CString& errorText, BOOL noVerify) {
  m_tlsMode = TRUE;
  InitSSLLibrary();
  TLS_LOG(PRIORITY_INFO, Info, "Initializing SSL context...");
  // An existing context is kept with its files and settings, and the arguments of this call are
  // ignored; FreeTLS has to run before others can take effect.
  if (m_tlsContext) {
    TLS_LOG(PRIORITY_WARN, Warn, "SSL context already initialized.");
    return TRUE;
  }
  // Checked before the context is created, so this return leaves nothing to free.
  if (!RequireFile(caFile, "Root certificate '%s' is missing", errorText) ||
      !RequireFile(certificateFile, "Client certificate '%s' is missing", errorText)) {
    return FALSE;
  }
  m_tlsContext = SSL_CTX_new(TLS_method());
  if (!m_tlsContext) {
    ERR_print_errors_fp(stderr);
    return FALSE;
  }
  std::string ca = TextToAnsi(caFile.str()), certificate = TextToAnsi(certificateFile.str());
  // Holds the name of the first step that failed; each later step runs only while it is null, so
  // the error stack belongs to that step.
  const char* failed = SetMinimumTLSVersion(m_tlsContext) ? nullptr : "SSL_CTX_set_min_proto_version";
  // A root file given is the only trust: the system's store is added only without one.
  if (!failed && !ca.empty() && SSL_CTX_load_verify_locations(m_tlsContext, ca.c_str(), nullptr) != 1) {
    failed = "SSL_CTX_load_verify_locations";
  }
  if (!failed && !certificate.empty()) {
    std::string pass = TextToAnsi(passPhrase.str());
    if (ca.empty() && SSL_CTX_set_default_verify_paths(m_tlsContext) != 1) {
      failed = "SSL_CTX_set_default_verify_paths";
    } else if (SSL_CTX_use_certificate_chain_file(m_tlsContext, certificate.c_str()) != 1) {
      // The same PEM file supplies the chain here and the private key below; the chain must start
      // with the client's own certificate.
      failed = "SSL_CTX_use_certificate_chain_file";
    } else {
      // The pass phrase is this context's own, and only for the one key load.
      SSL_CTX_set_default_passwd_cb(m_tlsContext, PrivateKeyPasswordCallback);
      SSL_CTX_set_default_passwd_cb_userdata(m_tlsContext, pass.data());
      if (SSL_CTX_use_PrivateKey_file(m_tlsContext, certificate.c_str(), SSL_FILETYPE_PEM) != 1) {
        failed = "SSL_CTX_use_PrivateKey_file";
      }
      // The context outlives the local pass phrase, so the pointer to it must not stay behind.
      SSL_CTX_set_default_passwd_cb_userdata(m_tlsContext, nullptr);
    }
    // Wiped on success and on failure alike, before the string gives its memory back.
    OPENSSL_cleanse(pass.data(), pass.size());
  }
  if (failed) {
    GetSSLErrorStack(errorText, failed, "");
    // Also resets the context to null, so that a later call starts afresh instead of finding one
    // half set up.
    FreeTLS();
    return FALSE;
  }
  // With noVerify the context keeps OpenSSL's default, SSL_VERIFY_NONE, and a chain or name that
  // does not match does not end the handshake.
  if (!noVerify) {
    SSL_CTX_set_verify(m_tlsContext, SSL_VERIFY_PEER, VerifyCertificateCallback);
    // Allows at most four intermediate certificates between the peer's own and the trusted root.
    SSL_CTX_set_verify_depth(m_tlsContext, 4);
  }
  TLS_LOG(PRIORITY_INFO, Info, "SSL context initialized successfully.");
  return TRUE;
}

// The connection goes first, while the socket is still open for its shutdown, then the context.
// Both pointers end up null, so a second call does nothing.
void CSock::FreeTLS() {
  if (m_tlsConnection) {
    if (m_socket != INVALID_SOCKET) ShutdownTLS(m_tlsConnection, m_socket);
    SSL_free(m_tlsConnection);
  }
  m_tlsConnection = nullptr;
  if (!m_tlsContext) return;
  TLS_LOG(PRIORITY_INFO, Info, "Freeing SSL context...");
  SSL_CTX_free(m_tlsContext);
  m_tlsContext = nullptr;
  TLS_LOG(PRIORITY_INFO, Info, "SSL context successfully freed.");
}

// Frees this object's own TLS state first, which may still use its m_socket, so the socket must be
// replaced after this call and not before.
void CSock::MoveTLSFrom(CSock& other) {
  FreeTLS();
  m_tlsMode = other.m_tlsMode;
  // The exchange leaves null in the other object, whose own FreeTLS then cannot free what has
  // moved here.
  m_tlsContext = std::exchange(other.m_tlsContext, nullptr);
  m_tlsConnection = std::exchange(other.m_tlsConnection, nullptr);
}

// Runs on a socket that is already connected, with the context from InitSSLContext; without one it
// fails as "SSL_new". The peer address serves only the log line.
BOOL CSock::StartTLS(const CString& host, const SOCKADDR_ENTRY& peer) {
  CString stack;
  m_tlsConnection = m_tlsContext ? SSL_new(m_tlsContext) : nullptr;
  const char* failed = "SSL_new";
  if (m_tlsConnection) {
    failed = "SSL_set1_host";
    if (SetExpectedPeerName(m_tlsConnection, host) && SSL_set_fd(m_tlsConnection, m_socket) == 1) {
      // Only 1 is a connection: 0 is a handshake the peer ended, below 0 a failure.
      CSigPipeBlock noSignal;
      failed = SSL_connect(m_tlsConnection) == 1 ? nullptr : "SSL_connect";
    }
  }
  if (failed) {
    GetSSLErrorStack(stack, failed, "");
    TLS_LOG(PRIORITY_ERROR, Error, "SSL error: %s", stack.GetString());
    m_status = SOCK_ERROR_SSL;
    return FALSE;
  }
  TLS_LOG(PRIORITY_INFO, Info, "SSL negocation with %s:%u successfull (cipher negociated : %s).",
          IPv4ToText(peer.in4.sin_addr.s_addr).GetString(), ntohs(peer.in4.sin_port),
          SSL_CIPHER_get_name(SSL_get_current_cipher(m_tlsConnection)));
  // The certificate texts are built only when the log will take them.
  if (GetSockLogger() && GetSockLogger()->GetLevel() >= PRIORITY_INFO) {
    CString client, server;
    GetClientCertificateText(client);
    GetServerCertificateText(server);
    GetSockLogger()->Info("Client's certificate:\n%s", client.GetString());
    GetSockLogger()->Info("Server's certificate:\n%s", server.GetString());
  }
  return TRUE;
}

BOOL CSock::GetClientCertificateText(CString& text) {
  GetCertificateText(m_tlsConnection ? SSL_get_certificate(m_tlsConnection) : nullptr, text);
  return TRUE;
}

// The peer certificate comes with a reference of its own, released below; X509_free accepts null,
// so no connection needs no special case.
BOOL CSock::GetServerCertificateText(CString& text) {
  X509* peer = m_tlsConnection ? SSL_get1_peer_certificate(m_tlsConnection) : nullptr;
  GetCertificateText(peer, text);
  X509_free(peer);
  return TRUE;
}

int CSock::SendTLS(const void* data, int length) {
  // SSL_write is not defined for an empty buffer, so nothing to send is answered here as success
  // with 0 bytes.
  if (length <= 0) {
    WSASetLastError(0);
    return 0;
  }
  int result;
  {
    CSigPipeBlock noSignal;
    result = SSL_write(m_tlsConnection, data, length);
  }
  if (result > 0) {
    WSASetLastError(0);
    return result;
  }
  // A write of 0 bytes or less is a failure, never "0 bytes sent".
  TLS_LOG(PRIORITY_ERROR, Error, "SSL write error %d", result);
  int code = SSL_get_error(m_tlsConnection, result);
  ERR_clear_error();
  // A failure of the socket itself keeps its system error, translated to a Winsock code; protocol
  // failures share SOCK_ERROR_SSL.
  WSASetLastError(code == SSL_ERROR_SYSCALL && errno != 0 ? WSAErrorFromErrno(errno) : SOCK_ERROR_SSL);
  return SOCKET_ERROR;
}

// Fills the whole buffer before it returns, unless the peer ends the connection: a caller that
// asks for more than the peer will send waits for its close.
BOOL CSock::RecvTLS(void* buffer, int size, int* received) {
  WSASetLastError(0);
  CSigPipeBlock noSignal;  // a read may answer with an alert
  int total = 0, result = 1;
  // SSL_read gives at most one record at a time: for a size of 100, reads of 60 and 40 bytes make
  // one result. A size of 0 skips the loop and succeeds with 0 bytes.
  while (total < size && (result = SSL_read(m_tlsConnection, static_cast<char*>(buffer) + total, size - total)) > 0) {
    total += result;
  }
  if (total >= size) {
    TLS_LOG(PRIORITY_TRACE, Trace, "SSL read buffer ready (SSL_pending:%d)", SSL_pending(m_tlsConnection));
  } else {
    int code = SSL_get_error(m_tlsConnection, result);
    // A close_notify is a normal end, so the bytes read before it are delivered with TRUE, even if
    // there are none. Other codes return FALSE and leave the caller's count untouched.
    if (code != SSL_ERROR_ZERO_RETURN) {
      TLS_LOG(PRIORITY_ERROR, Error, "SSL read error %d", code);
      ERR_clear_error();
      return FALSE;
    }
  }
  if (received) *received = total;
  TakeStatus();
  TLS_LOG(PRIORITY_TRACE, Trace, "%s Recv (SocketID:%d) receives %d byte(s)", m_name.GetString(), m_socket, total);
  return TRUE;
}

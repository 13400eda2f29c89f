/*
 * Opens, uses and ends TLS client connections that share one OpenSSL context held in file-level
 * statics. The constructor or InitContext builds that context, and Connect and Open return FALSE
 * until one of them has succeeded. Open splits the target, connects the plain socket and lets
 * Handshake lay an SSL object over its descriptor; SendBytes then writes through that object.
 * FreeConnection has to run while the descriptor is still open, because the TLS shutdown uses it:
 * Close, a failed Handshake, a new Open and the destructor keep that order.
 */
#include "commonlibcpp/net/SockSSL.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cstdio>
#include <mutex>

#include "commonlibcpp/base/PathUtils.h"
#include "commonlibcpp/log/LogFactory.h"
#include "commonlibcpp/net/NetLog.h"
#include "commonlibcpp/net/SigPipeBlock.h"
#include "commonlibcpp/net/SockTls.h"

namespace {

// Appears only in the log lines of Connect and Close.
const int kMultiTransactions = 1;

// Null until the first constructor runs, so SetLogLevel has no effect before that.
CLogger* s_sslLog = nullptr;
// Held by Initialize and FreeContext while they change the context, its flag, its error text or
// the password.
std::mutex s_contextLock;
SSL_CTX* s_context = nullptr;
BOOL s_initialised = FALSE;
CString s_contextError;
// Kept after the load so that InitContext, which brings no password, can build the context again
// with the last one given.
std::string s_keyPassword;

#define SSL_LOG(level, method, ...) NET_LOG(s_sslLog, level, method, __VA_ARGS__)

CString OneLine(X509_NAME* name) {
  char text[256] = {};
  X509_NAME_oneline(name, text, sizeof(text));
  return text;
}

// The raw ASN.1 characters, YYMMDDhhmmssZ for a UTCTime, taken by their stored length.
CString AsnTime(const ASN1_TIME* time) {
  return CString(reinterpret_cast<const char*>(ASN1_STRING_get0_data(time)), ASN1_STRING_length(time));
}

void LogCertificate(const char* title, X509* certificate) {
  SSL_LOG(PRIORITY_DEBUG, Debug, "%s", title);
  SSL_LOG(PRIORITY_DEBUG, Debug, "  Subject: %s", OneLine(X509_get_subject_name(certificate)).GetString());
  SSL_LOG(PRIORITY_DEBUG, Debug, "  Issuer: %s", OneLine(X509_get_issuer_name(certificate)).GetString());
  SSL_LOG(PRIORITY_DEBUG, Debug, "  NotBefore : %s", AsnTime(X509_get0_notBefore(certificate)).GetString());
  SSL_LOG(PRIORITY_DEBUG, Debug, "  NotAfter  : %s", AsnTime(X509_get0_notAfter(certificate)).GetString());
}

}  // namespace

// A constructor cannot report a failed set-up: it shows when Connect or Open returns FALSE. Once a
// context exists, the certificate file of a later object has no effect on it.
CSockSSL::CSockSSL(LPCTSTR certificateFile, LPCTSTR keyPassword, LPCTSTR logName)
    : CSock(logName), m_certificateFile(certificateFile ? certificateFile : "") {
  if (!s_sslLog) s_sslLog = CLogFactory::Instance().GetLogger("net.brevok.Trovanel.Common.SockSSL");
  Initialize(certificateFile, keyPassword ? keyPassword : "");
}

CSockSSL::~CSockSSL() { FreeConnection(); }

void CSockSSL::SetLogLevel(int level) {
  if (s_sslLog) s_sslLog->SetLevel(level);
}

CString CSockSSL::GetVersionText() { return GetSSLVersionText(); }

BOOL CSockSSL::InitContext(LPCTSTR certificateFile) { return Initialize(certificateFile, nullptr); }

// A null password keeps the stored one and an empty one replaces it. The constructor turns null
// into "", so only InitContext keeps it.
BOOL CSockSSL::Initialize(LPCTSTR certificateFile, const char* keyPassword) {
  std::lock_guard<std::mutex> lock(s_contextLock);
  if (keyPassword) {
    // Wiped before the assignment, which may move to another buffer or leave the tail of a longer
    // password behind.
    OPENSSL_cleanse(s_keyPassword.data(), s_keyPassword.size());
    s_keyPassword = keyPassword;
  }
  return InitializeLocked(certificateFile ? certificateFile : "");
}

BOOL CSockSSL::InitializeLocked(const CString& file) {
  if (s_context) {
    SSL_LOG(PRIORITY_DEBUG, Debug, "SSL context already initialized.");
    return TRUE;
  }
  SSL_LOG(PRIORITY_NOTICE, Notice, "Initializing SSL context (%s)...", GetSSLVersionText().GetString());
  SSL_LOG(PRIORITY_DEBUG, Debug, "   SSL compilation flags: %s", OpenSSL_version(OPENSSL_CFLAGS));
  if (file.IsEmpty()) {
    SSL_LOG(PRIORITY_ERROR, Error,
            "Either Root/client certificate path or client certificate password are not properly set.");
    return FALSE;
  }
  // OpenSSL does each part of its initialisation once per process, so repeating these calls after
  // FreeContext does nothing more.
  OPENSSL_init_ssl(0, nullptr);
  OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS, nullptr);
  OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
  OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
  OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
  SSL_CTX* context = SSL_CTX_new(TLS_method());
  if (!context) {
    ERR_print_errors_fp(stderr);
    return FALSE;
  }
  const char* failed = nullptr;
  // Tested first so that a wrong path gives a plain message instead of an OpenSSL error stack. The
  // steps after it stop at the first failure.
  BOOL missing = !FileExists(file);
  if (missing) {
    s_contextError.Format("Client certificate '%s' is missing", file.GetString());
  } else if (!SetMinimumTLSVersion(context)) {
    failed = "SSL_CTX_set_min_proto_version";
  } else if (SSL_CTX_set_default_verify_paths(context) != 1) {
    failed = "SSL_CTX_set_default_verify_paths";
  } else if (SSL_CTX_use_certificate_chain_file(context, file) != 1) {
    failed = "SSL_CTX_use_certificate_chain_file";
  } else {
    // The callback must be in place before the key is read, or OpenSSL would ask for the pass
    // phrase on the terminal. The chain is loaded before the key, so a key that does not match the
    // certificate fails here and not in a handshake.
    SSL_CTX_set_default_passwd_cb(context, PasswordCallback);
    if (SSL_CTX_use_PrivateKey_file(context, file, SSL_FILETYPE_PEM) != 1) failed = "SSL_CTX_use_PrivateKey_file";
  }
  if (failed) AppendErrorStack(s_contextError, failed, "");
  if (failed || missing) {
    // A context that failed its set-up is not kept: a later InitContext tries again.
    SSL_CTX_free(context);
    return FALSE;
  }
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, VerifyCallback);
  // Published only when complete: SSL_new copies the verify settings, so a connection made from a
  // half-built context would keep the gaps.
  s_context = context;
  s_initialised = TRUE;
  SSL_LOG(PRIORITY_NOTICE, Notice, "SSL context initialized succesfully.");
  return TRUE;
}

// Drops this file's reference only. An open connection holds its own, so the context's memory
// lasts until the last SSL object is freed.
void CSockSSL::FreeContext() {
  std::lock_guard<std::mutex> lock(s_contextLock);
  if (!s_context) return;
  SSL_LOG(PRIORITY_DEBUG, Debug, "Freeing SSL context...");
  SSL_CTX_free(s_context);
  s_context = nullptr;
  s_initialised = FALSE;
  SSL_LOG(PRIORITY_DEBUG, Debug, "SSL context succesfully freed.");
}

int CSockSSL::PasswordCallback(char* buffer, int size, int rwflag, void*) {
  // Called while the context lock is held, during the one key load.
  return PrivateKeyPasswordCallback(buffer, size, rwflag, s_keyPassword.data());
}

// Returning 0 makes SSL_connect fail; the certificate at fault is logged first, while the store
// still points to it.
int CSockSSL::VerifyCallback(int preverifyOk, X509_STORE_CTX* store) {
  if (preverifyOk > 0) return preverifyOk;
  LogVerifyFailure(s_sslLog, store);
  return 0;
}

// Format replaces what the text held, so it describes the latest failure only; the queued OpenSSL
// errors are then added below that line.
void CSockSSL::AppendErrorStack(CString& out, LPCTSTR step, LPCTSTR extra) {
  SSL_LOG(PRIORITY_ERROR, Error, "Error stack:%s %s", step, extra);
  out.Format("%s / %s\r\n", step, extra);
  AppendSSLErrorQueue(s_sslLog, out);
}

BOOL CSockSSL::Connect(LPCTSTR target) {
  if (!s_initialised) return FALSE;
  m_target = target;
  SSL_LOG(PRIORITY_INFO, Info, "Opening SSL client connection to '%s' [MultiTransactions:%d]...", m_target.GetString(),
          kMultiTransactions);
  return Open(target);
}

BOOL CSockSSL::Open(LPCTSTR target) {
  if (!s_initialised) {
    SSL_LOG(PRIORITY_ERROR, Error, "SSL context initialization error");
    return FALSE;
  }
  CString text(target);
  // "db.local:8443" gives host "db.local" and port "8443"; "db.local" alone gives port "443". A
  // service name such as "https" works as well, through CSockPort.
  int colon = text.Find(':');
  m_host = colon >= 0 ? text.Left(colon) : text;
  CString port = colon >= 0 ? text.Mid(colon + 1) : CString("443");
  SSL_LOG(PRIORITY_DEBUG, Debug, "Trying to connect to %s:%s...", m_host.GetString(), port.GetString());
  FreeConnection();  // ends the last connection while its descriptor is still its own
  if (!CreateClient(CSockAddress(m_host, nullptr), CSockPort(port, "tcp"))) return FALSE;
  SSL_LOG(PRIORITY_DEBUG, Debug, "Connected to %s:%s.", m_host.GetString(), port.GetString());
  if (!Handshake()) return FALSE;
  SSL_LOG(PRIORITY_DEBUG, Debug, "Connected to %s:%s (cipher negociated:%s).", m_host.GetString(), port.GetString(),
          SSL_CIPHER_get_name(SSL_get_current_cipher(m_connection)));
  LogCertificates();
  return TRUE;
}

BOOL CSockSSL::Handshake() {
  m_connection = SSL_new(s_context);
  // Each name is set before its step is tried, so whatever stops the sequence leaves the right
  // text for the error stack.
  const char* failed = "SSL_new";
  if (m_connection) {
    failed = "SSL_set1_host";
    if (SetExpectedPeerName(m_connection, m_host) && SSL_set_fd(m_connection, GetSocket()) == 1) {
      // Only 1 is a connection: 0 is a handshake the peer ended.
      CSigPipeBlock noSignal;
      failed = SSL_connect(m_connection) == 1 ? nullptr : "SSL_connect";
    }
  }
  if (!failed) return TRUE;
  // The error queue is read before FreeConnection, because ShutdownTLS clears it.
  AppendErrorStack(m_errorText, failed, "");
  FreeConnection();
  CSock::Close();
  return FALSE;
}

void CSockSSL::LogCertificates() {
  if (!s_sslLog || s_sslLog->GetLevel() < PRIORITY_WARN) return;
  if (X509* own = SSL_get_certificate(m_connection)) LogCertificate("Client's certificate:", own);
  // This call adds a reference that must be freed, unlike SSL_get_certificate above, which only
  // lends its pointer.
  X509* peer = SSL_get1_peer_certificate(m_connection);
  if (!peer) {
    SSL_LOG(PRIORITY_WARN, Warn, "No server certificates.");
    return;
  }
  LogCertificate("Server's certificate:", peer);
  X509_free(peer);
}

// Does nothing without a connection, so Close followed by the destructor is harmless.
void CSockSSL::FreeConnection() {
  if (!m_connection) return;
  if (IsOpen()) ShutdownTLS(m_connection, GetSocket());
  SSL_free(m_connection);
  m_connection = nullptr;
}

BOOL CSockSSL::Close() {
  SSL_LOG(PRIORITY_INFO, Info, "Closing SSL client connection with '%s' [MultiTransactions:%d]...",
          m_target.GetString(), kMultiTransactions);
  FreeConnection();
  return CSock::Close();
}

BOOL CSockSSL::SendBytes(const void* data, int length) {
  if (!m_connection) return FALSE;
  if (length <= 0) return TRUE;
  int result;
  {
    CSigPipeBlock noSignal;
    // Partial writes are not turned on, so a positive result on a blocking socket means that all
    // the bytes were taken.
    result = SSL_write(m_connection, data, length);
  }
  // 0 or less is a failure, never "0 bytes sent".
  if (result <= 0) {
    SSL_LOG(PRIORITY_ERROR, Error, "SendBytes: SSL_write failed with error %ld and system error %ld.",
            static_cast<long>(result), static_cast<long>(SSL_get_error(m_connection, result)));
    // Cleared only after SSL_get_error, which reads the queue; an entry left there would distort
    // the result of the next call on this thread.
    ERR_clear_error();
    return FALSE;
  }
  return TRUE;
}

BOOL CSockSSL::SendText(LPCTSTR text) {
  CString value(text);
  if (value.IsEmpty()) return TRUE;
  return SendBytes(value.GetString(), value.GetLength());
}

BOOL CSockSSL::SendLine(LPCTSTR text) { return SendText(text) && SendText("\n"); }

// Without a context the shared set-up error is the answer; after that a handshake's error stack
// goes before the socket's own error.
CString CSockSSL::GetLastErrorText() const {
  if (!s_initialised) return s_contextError;
  return m_errorText.IsEmpty() ? GetErrorText() : m_errorText;
}

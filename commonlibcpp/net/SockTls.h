// The OpenSSL side of the socket layer: the library start, certificate texts, the verification and
// pass-phrase callbacks and the error queue text, shared by CSock's TLS mode (SockTls.cpp holds those
// CSock members too) and by CSockSSL.
//
// The pass phrase travels with its context (SSL_CTX_set_default_passwd_cb_userdata), never through a
// process-wide text, and the peer's name is checked as well as its chain (SetExpectedPeerName).
#pragma once

#include "platform/String.h"
#include "platform/Win32Types.h"

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;
typedef struct x509_st X509;
typedef struct x509_store_ctx_st X509_STORE_CTX;
class CLogger;

void InitSSLLibrary();
void FreeSSLLibrary();
CString GetSSLVersionText();
// Appends the four certificate lines, or "No certificate." and CR LF without one.
void GetCertificateText(X509* certificate, CString& text);
// Logs the failing certificate to the socket logger and refuses it.
int VerifyCertificateCallback(int preverifyOk, X509_STORE_CTX* store);
// userdata is the NUL-terminated pass phrase of the context being set up (or null for none).
int PrivateKeyPasswordCallback(char* buffer, int size, int rwflag, void* userdata);

// The Error lines of a failed verification (depth, issuer, subject, message) to the given logger.
void LogVerifyFailure(CLogger* log, X509_STORE_CTX* store);
// Empties OpenSSL's error queue: one "%s:%s:%d:%s" line per entry, appended with CR LF and written
// at Error level to the logger.
void AppendSSLErrorQueue(CLogger* log, CString& text);
// SNI (for a host name, not for an address text) and the name the certificate must carry: in its
// subjectAltName only (never a CN alone), with no partial wildcard ("f*.example").
BOOL SetExpectedPeerName(SSL* connection, const CString& host);
// The versions a context of the socket layer accepts: TLS 1.2 and later, whatever the system's
// defaults say.
BOOL SetMinimumTLSVersion(SSL_CTX* context);
// The orderly end of a connection before its descriptor closes: close_notify, our side of the TCP
// connection shut, then what the peer still sends read and dropped until it closes or the time runs
// out. Closing with unread bytes (TLS 1.3 session tickets) would reset the connection, and the peer
// would lose the data we wrote last.
void ShutdownTLS(SSL* connection, int socket);

// CSockSSL: a TLS client connection with a client certificate, over its CSock part (which stays in
// plain mode). One process-wide context (TLS 1.2 and later) holds the certificate chain and private
// key of one PEM file; it is set up once under a lock, the key's password read by PasswordCallback
// during that one load only. The peer's chain and name are both checked. A connection ends with
// close_notify and the peer's close (ShutdownTLS) before its descriptor closes. Each object belongs
// to one thread.
#pragma once

#include <string>

#include "commonlibcpp/net/Sock.h"

typedef struct x509_store_ctx_st X509_STORE_CTX;

class CSockSSL : public CSock {
 public:
  CSockSSL(LPCTSTR certificateFile, LPCTSTR keyPassword, LPCTSTR logName);
  ~CSockSSL();

  static BOOL InitContext(LPCTSTR certificateFile);
  static void FreeContext();
  static CString GetVersionText();
  static void SetLogLevel(int level);

  // "host[:port]", port 443 by default.
  BOOL Connect(LPCTSTR target);
  BOOL Open(LPCTSTR target);
  BOOL Disconnect() { return Close(); }
  BOOL Close();
  BOOL SendBytes(const void* data, int length);
  BOOL SendText(LPCTSTR text);
  // The text and a single line feed.
  BOOL SendLine(LPCTSTR text);
  CString GetLastErrorText() const;
  const CString& GetHost() const { return m_host; }

 private:
  // The set-up under the context lock; a given password replaces the process-wide one first.
  static BOOL Initialize(LPCTSTR certificateFile, const char* keyPassword);
  static BOOL InitializeLocked(const CString& file);
  // The private key's pass phrase: the process-wide key password, cut to size - 1 bytes and
  // terminated; its length. Never logged.
  static int PasswordCallback(char* buffer, int size, int rwflag, void* userdata);
  static int VerifyCallback(int preverifyOk, X509_STORE_CTX* store);
  static void AppendErrorStack(CString& out, LPCTSTR step, LPCTSTR extra);
  BOOL Handshake();
  void LogCertificates();
  void FreeConnection();

  CString m_host;
  CString m_errorText;
  CString m_target;
  SSL* m_connection = nullptr;
  std::string m_certificateFile;
};

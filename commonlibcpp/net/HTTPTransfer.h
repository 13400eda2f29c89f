// One HTTP request over libcurl, in the shape of the Windows internet library's handles that
// CHTTPEx was written against: the session and connection records hold what their handles held,
// and a CHTTPTransfer is one request handle. Send runs the request until the final reply's header
// block has arrived (redirects and authentication challenges answered by libcurl, redirects only
// unless the request says otherwise), that is until its body begins or the transfer ends; Read then
// hands out the body as it arrives, so a download is never held whole in memory.
//
// TLS is always verified: the peer's chain against the system's trusted roots (or the file named
// by SSL_CERT_FILE, as OpenSSL programs read it) and its name against the host. Failures set the
// thread's last error to the internet library's numbers, whose texts platform/WinError.cpp holds.
// A transfer belongs to one thread at a time.
#pragma once

#include <curl/curl.h>

#include <string>
#include <vector>

#include "platform/String.h"
#include "platform/Win32Types.h"

#define INTERNET_OPEN_TYPE_PRECONFIG 0
#define INTERNET_OPEN_TYPE_DIRECT 1
#define INTERNET_OPEN_TYPE_PROXY 3
#define INTERNET_OPEN_TYPE_PRECONFIG_WITH_NO_AUTOPROXY 4

#define INTERNET_FLAG_ASYNC 0x10000000u
#define INTERNET_FLAG_FROM_CACHE 0x01000000u
#define INTERNET_FLAG_SECURE 0x00800000u
#define INTERNET_FLAG_KEEP_CONNECTION 0x00400000u
#define INTERNET_FLAG_NO_AUTO_REDIRECT 0x00200000u
#define INTERNET_FLAG_RESYNCHRONIZE 0x00000800u
#define INTERNET_FLAG_HYPERLINK 0x00000400u
#define INTERNET_FLAG_NEED_FILE 0x00000010u

#define ERROR_INTERNET_TIMEOUT 12002u
#define ERROR_INTERNET_INTERNAL_ERROR 12004u
#define ERROR_INTERNET_INVALID_URL 12005u
#define ERROR_INTERNET_NAME_NOT_RESOLVED 12007u
#define ERROR_INTERNET_CANNOT_CONNECT 12029u
#define ERROR_INTERNET_CONNECTION_ABORTED 12030u
#define ERROR_INTERNET_CONNECTION_RESET 12031u
#define ERROR_INTERNET_SEC_CERT_DATE_INVALID 12037u
#define ERROR_INTERNET_SEC_CERT_CN_INVALID 12038u
#define ERROR_INTERNET_INVALID_CA 12045u
#define ERROR_HTTP_INVALID_SERVER_RESPONSE 12152u
#define ERROR_HTTP_REDIRECT_FAILED 12156u
#define ERROR_INTERNET_SECURITY_CHANNEL_ERROR 12157u

// What an internet handle holds: the user agent and the proxy choice.
struct HTTPSession {
  CString m_userAgent;
  DWORD m_accessType = INTERNET_OPEN_TYPE_DIRECT;
  CString m_proxy;
  CString m_bypass;
  DWORD m_flags = 0;
};

// What a connection handle holds: the server and its port.
struct HTTPConnection {
  const HTTPSession* m_session = nullptr;
  CString m_host;
  WORD m_port = 0;
  DWORD m_flags = 0;
};

class CHTTPTransfer {
 public:
  // A request of the verb for the path (with its query) on the connection; INTERNET_FLAG_SECURE
  // makes it https.
  CHTTPTransfer(const HTTPConnection& connection, const char* verb, const char* path, DWORD flags);
  ~CHTTPTransfer();
  CHTTPTransfer(const CHTTPTransfer&) = delete;
  CHTTPTransfer& operator=(const CHTTPTransfer&) = delete;

  // FALSE with the last error set when libcurl could not make its handles.
  BOOL IsValid() const { return m_easy != nullptr; }
  void SetProxyCredentials(const char* user, const char* password);
  // Header lines "Name: value" separated by CR LF, and the body (copied).
  BOOL Send(const char* headers, const void* body, DWORD bodyLength);
  // The final reply's status line and header lines, without their line ends.
  const std::vector<std::string>& GetReplyLines() const { return m_replyLines; }
  // Up to size bytes of the body; 0 at its end. FALSE with the last error set when the transfer failed.
  BOOL Read(void* buffer, DWORD size, DWORD* read);
  // The full URL the request goes to.
  const CString& GetUrl() const { return m_url; }
  // libcurl's own words for the last failure (for the log).
  CString GetDetail() const { return m_detail; }

 private:
  static size_t OnHeader(char* data, size_t size, size_t count, void* self);
  static size_t OnBody(char* data, size_t size, size_t count, void* self);
  void ApplyProxy(const HTTPSession& session);
  // One round of libcurl's work; FALSE once the transfer has ended.
  bool Pump();
  BOOL Fail(CURLcode code);

  CURL* m_easy = nullptr;
  CURLM* m_multi = nullptr;
  curl_slist* m_headers = nullptr;
  CString m_url;
  std::string m_body;
  std::vector<std::string> m_replyLines;
  std::vector<std::string> m_pendingLines;
  bool m_headersDone = false;
  bool m_paused = false;
  bool m_done = false;
  CURLcode m_result = CURLE_OK;
  std::string m_received;
  size_t m_readOffset = 0;
  char m_error[CURL_ERROR_SIZE] = "";
  CString m_detail;
};

// CHTTPEx: HTTP and HTTPS requests in the manner of the Windows internet library's wrapper, over
// libcurl (HTTPTransfer.h). One object holds one internet handle (opened once) and serves one thread
// at a time; each request opens a connection and a request handle into a CHTTPResponse that the caller
// reads the body from and closes. The newest failure of any object is the process-wide last-error text.
#pragma once

#include <memory>

#include "commonlibcpp/net/HTTPTransfer.h"
#include "platform/Array.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

#define HTTPEX_OPTION_ACCEPT_ANY_STATUS 0x1u
// The request flags of the downloads, page reads and uploads: keep connection, resynchronise,
// hyperlink, need file.
#define HTTPEX_REQUEST_FLAGS 0x00400C10u

class CHTTPEx {
 public:
  struct CHTTPHeader {
    CString m_name;
    CString m_value;
  };

  class CHTTPHeaders {
   public:
    typedef CArray<CHTTPHeader> CHTTPHeaders_;
    CHTTPHeaders() = default;
    // The status line and header lines of the request's reply.
    explicit CHTTPHeaders(const CHTTPTransfer* request) { ReadReplyHeaders(request); }
    BOOL ReadReplyHeaders(const CHTTPTransfer* request);
    // The second word of the status line; -1 when it has fewer than three words.
    int GetStatusCode() const;
    BOOL IsStatusOK() const;
    BOOL GetHeader(const char* name, CString& value) const;
    CString GetHeaderValue(const char* name) const;
    INT_PTR GetCount() const { return m_headers.GetSize(); }
    // An index outside the array raises the array's error.
    const CString& GetName(INT_PTR index) const { return m_headers[index].m_name; }
    const CString& GetValue(INT_PTR index) const { return m_headers[index].m_value; }
    const CString& GetStatusText() const { return m_status; }

   private:
    CString m_status = "[NotInitialized]";
    CHTTPHeaders_ m_headers;
  };

  // The handles of one request; the caller reads the body through the request handle and closes it.
  struct CHTTPResponse {
    std::unique_ptr<HTTPConnection> m_connection;
    std::unique_ptr<CHTTPTransfer> m_request;
    CHTTPHeaders m_headers;
    // The request handle, then the connection handle, then the headers.
    void Close();
  };

  struct ProxyInfo {
    CString m_proxy;
    CString m_bypass;
    CString m_accessName;
    DWORD m_accessType = INTERNET_OPEN_TYPE_DIRECT;
  };

  typedef void (*ProgressCallback)(CHTTPEx* http, ULONGLONG userData);

  CHTTPEx();
  virtual ~CHTTPEx();
  CHTTPEx(const CHTTPEx&) = delete;
  CHTTPEx& operator=(const CHTTPEx&) = delete;

  // Hooks of HttpGet; their results are ignored.
  virtual BOOL OnConnectionOpened(CHTTPResponse&) { return TRUE; }
  virtual BOOL OnRequestOpened(CHTTPResponse&) { return TRUE; }
  virtual BOOL OnBeforeSendRequest(CHTTPResponse&) { return TRUE; }
  virtual BOOL OnRequestSent(CHTTPResponse&) { return TRUE; }

  BOOL OpenInternet(const char* userAgent, DWORD accessType, const char* proxy, const char* bypass, DWORD flags);
  BOOL OpenInternetWithSettings();
  // The proxy choice of the handle, or of the process (the environment) when it is null.
  BOOL QueryProxy(const HTTPSession* handle, ProxyInfo& info);
  BOOL HttpGet(CHTTPResponse& response, const char* verb, const char* url, const char* headers, DWORD headersLength,
               const void* body, DWORD bodyLength, DWORD connectionFlags, DWORD requestFlags, DWORD_PTR context,
               DWORD securityFlags);
  BOOL CloseInternet();
  // Closes a handle of OpenUrl.
  BOOL CloseUrl(CHTTPTransfer* handle);
  BOOL IsConnected() const;
  // The caller closes the handle with CloseUrl; null on failure.
  CHTTPTransfer* OpenUrl(const char* url, const char* headers, DWORD headersLength, DWORD flags, DWORD_PTR context);
  // Saves the body in the folder under the base name the reply's Content-Disposition gives.
  BOOL DownloadFile(const char* url, const char* folder, CString& filePath);
  BOOL ReadPage(const char* url, BYTE* buffer, DWORD size, DWORD& length);
  BOOL UploadFile(const char* url, const char* filePath, const char* fieldName);

  void CancelDownload() { m_cancel = TRUE; }
  void SetProgressCallback(ProgressCallback callback, ULONGLONG userData);
  DWORD SetBandwidthLimit(DWORD kilobytesPerSecond);
  DWORD SetOptionFlags(DWORD bits);
  DWORD ClearOptionFlags(DWORD bits);
  void SetOpenMode(DWORD mode) { m_openMode = mode; }
  void SetUserAgent(const char* agent) { m_userAgent = agent; }
  void SetProxyServer(const char* server, const char* bypass);
  void SetProxyCredentials(const char* user, const char* password);
  void SetRequestFlags(DWORD flags) { m_requestFlags = flags; }
  DWORD GetDownloadedBytes() const { return m_downloaded; }

  // The UTF-8 form of a text; texts are UTF-8 already here. Always TRUE.
  static BOOL ToUTF8(const char* text, CString& utf8);
  static CString GetLastErrorText();
  // The text of a status-callback code, with its detail from the callback's information when given.
  static CString GetInternetStatusText(DWORD code, const void* information, DWORD length, CString* detail);
  static CString GetAccessTypeName(DWORD accessType);

 protected:
  // Sets the process-wide last-error text and logs it at Error.
  static void SetLastErrorText(const CString& text);

 private:
  // The body of a multipart upload of one file; FALSE when the file cannot be read.
  static BOOL BuildUploadBody(const char* filePath, const char* fieldName, std::string& body);
  BOOL ReadToFile(CHTTPTransfer& request, const CString& path);
  // The connection and request handles with their hooks; FALSE without an internet handle.
  BOOL OpenRequest(CHTTPResponse& response, const char* verb, const CString& host, WORD port, const CString& path,
                   DWORD connectionFlags, DWORD requestFlags);
  // The send; FALSE with the last-error text set.
  BOOL SendRequest(CHTTPResponse& response, const char* url, const CString& headers, const void* body,
                   DWORD bodyLength);

  std::unique_ptr<HTTPSession> m_internet;
  DWORD m_openMode = 1;
  CString m_userAgent = "BrevokHttpAgent/1.0";
  CString m_proxyServer;
  CString m_proxyBypass;
  CString m_proxyUser;
  CString m_proxyPassword;
  DWORD m_optionFlags = 0;
  DWORD m_requestFlags = 0;
  ProgressCallback m_progress = nullptr;
  ULONGLONG m_userData = 0;
  BOOL m_cancel = FALSE;
  DWORD m_bandwidthLimit = 0;
  DWORD m_downloaded = 0;
  DWORD m_elapsed = 0;
};

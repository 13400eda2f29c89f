/*
 * Carries out HTTP requests with libcurl behind an interface modelled on the Windows internet
 * library: a session, a connection and a request. A session must be opened first; HttpGet then
 * splits the URL, opens the connection and the request, sends it and judges the reply's status,
 * calling the On... hooks between the steps. ReadPage, DownloadFile and UploadFile are built on
 * HttpGet, while OpenUrl takes a shorter way and hands the transfer to its caller. Failures return
 * FALSE or null and mostly leave a text in a last-error string that the whole process shares.
 */
#include "commonlibcpp/net/HTTPEx.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/base/StringArrayEx.h"
#include "commonlibcpp/log/LogFactory.h"
#include "commonlibcpp/net/HTTPLogMask.h"
#include "commonlibcpp/net/HTTPUtils.h"
#include "platform/CodePage.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/SystemTime.h"
#include "platform/WinError.h"

namespace {

CLogger* Log() {
  static CLogger* const log = CLogFactory::Instance().GetLogger("net.brevok.common.HTTP");
  return log;
}

// Higher levels are more talkative: a logger at a level also accepts the priorities below it.
bool Logs(int priority) { return Log() && Log()->GetLevel() >= priority; }

#define HTTP_LOG(priority, ...) LOG_IF_ENABLED(Log(), priority, __VA_ARGS__)

// UploadFile names it in the Content-Type header and BuildUploadBody writes it between the parts;
// the two must match, or the server cannot find the file in the body.
const char kUploadBoundary[] = "----------WebHttpBrevokBoundaryBkRS6yUi20Brevok13";
// Bytes asked for in one read of a download or an upload file. For a download it is also the most
// that arrives between two looks at the cancel flag.
const DWORD kBlock = 65536;

std::mutex s_lastErrorLock;
// One text for all CHTTPEx objects and threads: a failure in one object replaces the text another
// one left.
CString s_lastError;

// Keeps the low 32 bits of the pointer. It serves to match log lines with each other and cannot be
// turned back into the pointer.
unsigned HandleId(const void* handle) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(handle)); }

void Dump(int priority, const char* title, const std::string& data) {
  if (Logs(priority)) Log()->Dump(priority, title, reinterpret_cast<const BYTE*>(data.data()), static_cast<UINT>(data.size()));
}

CString OpenTypeName(DWORD accessType) {
  switch (accessType) {
    case INTERNET_OPEN_TYPE_PRECONFIG: return "TypePreconfig";
    case INTERNET_OPEN_TYPE_DIRECT: return "TypeDirect";
    case INTERNET_OPEN_TYPE_PROXY: return "TypeProxy";
    case INTERNET_OPEN_TYPE_PRECONFIG_WITH_NO_AUTOPROXY: return "TypePreconfigWithNoAutoProxy";
    default: {
      CString text;
      text.Format("[UnknownProxyAccessType %u]", accessType);
      return text;
    }
  }
}

// The open flags by name; the from-cache and off-line flags are one bit of the internet library.
CString OpenFlagNames(DWORD flags) {
  CString names;
  // The comma goes before every name but the first, so both flags together give
  // "FlagAsync,FlagFromCache,FlagOffLine".
  auto add = [&](const char* name) { names += names.IsEmpty() ? name : (CString(",") + name).GetString(); };
  if (flags & INTERNET_FLAG_ASYNC) add("FlagAsync");
  if (flags & INTERNET_FLAG_FROM_CACHE) add("FlagFromCache"), add("FlagOffLine");
  return names;
}

// A proxy text for the log: credentials in it are masked.
CString ShownProxy(const CString& proxy) {
  int at = proxy.ReverseFind('@');
  if (at < 0) return proxy;
  int scheme = proxy.Find("://");
  int start = scheme >= 0 && scheme < at ? scheme + 3 : 0;
  return proxy.Left(start) + HTTP_MASKED_VALUE + proxy.Mid(at);
}

CString EnvironmentValue(const char* lower, const char* upper) {
  const char* value = std::getenv(lower);
  // A variable that is set but empty counts as missing, so the upper-case name still gets its
  // turn.
  if (!value || !*value) value = std::getenv(upper);
  return value ? value : "";
}

// "scheme://host:port/path?query" in libcurl's normal form (unsafe characters encoded, dot segments
// removed); FALSE when it is not a URL.
BOOL CanonicalizeUrl(const char* url, CString& canonical) {
  CURLU* handle = curl_url();
  char* text = nullptr;
  // Foreign schemes pass here; CrackUrl is the one that refuses everything but http and https.
  BOOL ok = handle && curl_url_set(handle, CURLUPART_URL, url, CURLU_URLENCODE | CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
            curl_url_get(handle, CURLUPART_URL, &text, 0) == CURLUE_OK;
  if (ok) canonical = text;
  curl_free(text);
  curl_url_cleanup(handle);
  return ok;
}

// The canonical form with its log lines; a text that makes the split fail when the URL has none.
CString CanonicalUrlText(const char* url) {
  CString canonical;
  // The sentence has no scheme, so CrackUrl refuses it and the caller's error text shows it in
  // place of the URL.
  if (!CanonicalizeUrl(url, canonical)) canonical = "Unable to convert URL (canonicalize).";
  HTTP_LOG(PRIORITY_DEBUG, "Canonicalization %u-->%u byte(s).", static_cast<unsigned>(url ? std::strlen(url) : 0),
           static_cast<unsigned>(canonical.GetLength()));
  HTTP_LOG(PRIORITY_DEBUG, "  Canonicalized url: '%s'...", canonical.GetString());
  return canonical;
}

// The caller's header text: its length, or up to its NUL when the length is -1.
CString RequestHeaders(const char* headers, DWORD length) {
  // 0xFFFFFFFF is -1 passed as a DWORD. For a null pointer the length is ignored.
  return headers && length != 0xFFFFFFFFu ? CString(headers, static_cast<int>(length)) : CString(headers);
}

// The parts of a URL that a request needs. The path includes "?query", and the port is filled in
// even when the URL names none.
struct CrackedUrl {
  CString scheme, host, path;
  WORD port = 0;
};

BOOL CrackUrl(const char* url, CrackedUrl& cracked) {
  CURLU* handle = curl_url();
  char *scheme = nullptr, *host = nullptr, *port = nullptr, *path = nullptr, *query = nullptr;
  BOOL ok = handle && curl_url_set(handle, CURLUPART_URL, url, 0) == CURLUE_OK &&
            curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(handle, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
            curl_url_get(handle, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK &&
            curl_url_get(handle, CURLUPART_PATH, &path, 0) == CURLUE_OK;
  if (ok) {
    // Stands outside the chain above because a URL without a query is valid: the call then fails
    // and the pointer stays null.
    curl_url_get(handle, CURLUPART_QUERY, &query, 0);
    cracked.scheme = scheme;
    cracked.host = host;
    cracked.port = static_cast<WORD>(std::atoi(port));
    cracked.path = CString(path) + (query ? "?" : "") + (query ? query : "");
    ok = (cracked.scheme == "http" || cracked.scheme == "https") && cracked.host.GetLength() <= 2048 &&
         cracked.path.GetLength() <= 8192;
  }
  // The strings belong to libcurl's allocator. Those never filled are still null, which curl_free
  // accepts, so one loop serves success and failure.
  for (char* part : {scheme, host, port, path, query}) curl_free(part);
  curl_url_cleanup(handle);
  // Set after the clean-up, for the callers build their message from this error code.
  if (!ok) SetLastError(ERROR_INTERNET_INVALID_URL);
  return ok;
}

// The value of the Content-Type line of a request's header text.
CString ContentTypeOf(const CString& headers) {
  // HttpGet uses the result to choose how the body is masked in the trace dump; it has no effect
  // on what is sent. The first matching line wins.
  CStringArrayEx lines(headers, '\n', FALSE, TRUE);
  for (INT_PTR i = 0; i < lines.GetSize(); ++i) {
    CString name, value;
    if (SplitNameValue(lines[i], ':', name, value, FALSE) && name.Trim().CompareNoCase("Content-Type") == 0) return value;
  }
  return "";
}

// The server-given name of a download, reduced to its base name; empty when nothing safe is left.
CString SafeFileName(CString name) {
  if (name.GetLength() >= 2 && name[0] == '"' && name[name.GetLength() - 1] == '"') name = name.Mid(1, name.GetLength() - 2);
  // Both kinds of slash separate, as the server may run on another system: "..\..\a.txt" becomes
  // "a.txt", and "dir/" leaves an empty name, which DownloadFile refuses.
  int separator = name.FindOneOf("/\\") >= 0 ? std::max(name.ReverseFind('/'), name.ReverseFind('\\')) : -1;
  name = name.Mid(separator + 1);
  // "." and ".." name folders, and a NUL inside the name would end the path early when it is
  // handed to the system as a C string.
  if (name == "." || name == ".." || name.Find('\0') >= 0) return "";
  return name;
}

}  // namespace

void CHTTPEx::CHTTPResponse::Close() {
  // The request goes before the connection it was made from. The headers are emptied too, so a
  // response used again does not show an old status.
  m_request.reset();
  m_connection.reset();
  m_headers = CHTTPHeaders();
}

// Takes the status line and the headers from a finished transfer, replacing what was held before.
// A null request, a reply without lines or one above 16384 characters (each line counted with one
// more, plus one) gives a status text of a single word, from which GetStatusCode makes -1.
BOOL CHTTPEx::CHTTPHeaders::ReadReplyHeaders(const CHTTPTransfer* request) {
  m_headers.RemoveAll();
  const std::vector<std::string>* lines = request ? &request->GetReplyLines() : nullptr;
  size_t size = 1;
  for (const std::string& line : lines ? *lines : std::vector<std::string>()) size += line.size() + 1;
  if (!lines || lines->empty() || size > 16384) {
    m_status = "[HttpQueryInfoError]";
    return FALSE;
  }
  std::string raw;
  for (const std::string& line : *lines) raw += line + "\r\n";
  Dump(PRIORITY_TRACE, "HTTPHeader", MaskForDump(raw));
  m_status = (*lines)[0];
  HTTP_LOG(PRIORITY_DEBUG, "HeaderCode:%s", m_status.GetString());
  for (size_t i = 1; i < lines->size(); ++i) {
    CString line((*lines)[i]);
    CHTTPHeader header;
    int colon = line.Find(':');
    if (colon >= 0) {
      header.m_name = line.Left(colon);
      header.m_value = line.Mid(colon + 1).TrimLeft();
    } else {
      header.m_name = line.Trim();
    }
    m_headers.Add(header);
  }
  return TRUE;
}

int CHTTPEx::CHTTPHeaders::GetStatusCode() const {
  CStringArrayEx words(m_status, ' ');
  // "HTTP/1.1 200 OK" has three words and gives 200. With fewer than three the result is -1, which
  // IsStatusOK rejects.
  return words.GetSize() < 3 ? -1 : std::atoi(words[1]);
}

BOOL CHTTPEx::CHTTPHeaders::IsStatusOK() const {
  int code = GetStatusCode();
  return code >= 200 && code <= 299;
}

// Compares names without regard to case and takes the first match. When none is found the caller's
// value is left as it was.
BOOL CHTTPEx::CHTTPHeaders::GetHeader(const char* name, CString& value) const {
  for (INT_PTR i = 0; i < m_headers.GetSize(); ++i) {
    if (m_headers[i].m_name.CompareNoCase(name) == 0) {
      value = m_headers[i].m_value;
      return TRUE;
    }
  }
  return FALSE;
}

// Gives "" for a missing header as well as for an empty one; GetHeader tells the two apart.
CString CHTTPEx::CHTTPHeaders::GetHeaderValue(const char* name) const {
  CString value;
  GetHeader(name, value);
  return value;
}

CHTTPEx::CHTTPEx() { Log(); }

CHTTPEx::~CHTTPEx() { CloseInternet(); }

void CHTTPEx::SetLastErrorText(const CString& text) {
  {
    // The lock covers just the assignment. The log line below is written after its release, so a
    // slow appender does not hold up other threads that set or read the text.
    std::lock_guard<std::mutex> lock(s_lastErrorLock);
    s_lastError = text;
  }
  HTTP_LOG(PRIORITY_ERROR, "%s", text.GetString());
}

CString CHTTPEx::GetLastErrorText() {
  std::lock_guard<std::mutex> lock(s_lastErrorLock);
  return s_lastError;
}

CString CHTTPEx::GetAccessTypeName(DWORD accessType) {
  switch (accessType) {
    case INTERNET_OPEN_TYPE_PRECONFIG: return "Preconfig";
    case INTERNET_OPEN_TYPE_DIRECT: return "Direct";
    case INTERNET_OPEN_TYPE_PROXY: return "Proxy";
    default: return "Unknown";
  }
}

// Opening contacts no server: it stores the settings that later requests use. An earlier session
// is closed first, so after a failure the object has no session at all.
BOOL CHTTPEx::OpenInternet(const char* userAgent, DWORD accessType, const char* proxy, const char* bypass,
                           DWORD flags) {
  HTTP_LOG(PRIORITY_INFO, "Opening internet connection (UserAgent:%s, OpenType:%s, Flags:%s)...", userAgent ? userAgent : "",
           OpenTypeName(accessType).GetString(), OpenFlagNames(flags).GetString());
  CloseInternet();
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    SetLastError(ERROR_INTERNET_INTERNAL_ERROR);
    CString text;
    text.Format("Unable to open internet connection : %s", ::GetLastErrorText());
    SetLastErrorText(text);
    return FALSE;
  }
  m_internet = std::make_unique<HTTPSession>(HTTPSession{userAgent ? userAgent : "", accessType, proxy ? proxy : "",
                                                         bypass ? bypass : "", flags});
  HTTP_LOG(PRIORITY_INFO, "Internet connection opened (id:%08X).", HandleId(m_internet.get()));
  // Both queries serve the log alone. The null handle asks for the machine's settings, the second
  // for those of the new session.
  ProxyInfo global, mine;
  QueryProxy(nullptr, global);
  HTTP_LOG(PRIORITY_INFO, "Global:Proxy config: Access:%s, Proxy:%s, ProxyByPass:%s", global.m_accessName.GetString(),
           ShownProxy(global.m_proxy).GetString(), global.m_bypass.GetString());
  QueryProxy(m_internet.get(), mine);
  HTTP_LOG(PRIORITY_INFO, "MyConn:Proxy config: Access:%s, Proxy:%s, ProxyByPass:%s", mine.m_accessName.GetString(),
           ShownProxy(mine.m_proxy).GetString(), mine.m_bypass.GetString());
  return TRUE;
}

BOOL CHTTPEx::OpenInternetWithSettings() {
  // Mode 0 is direct and 2 uses the stored proxy; every other value falls back to the machine's
  // settings.
  DWORD accessType = m_openMode == 0   ? INTERNET_OPEN_TYPE_DIRECT
                     : m_openMode == 2 ? INTERNET_OPEN_TYPE_PROXY
                                       : INTERNET_OPEN_TYPE_PRECONFIG;
  return OpenInternet(m_userAgent, accessType, m_proxyServer, m_proxyBypass, 0);
}

// Answers from the session when it is direct or has its own proxy. A null handle and the remaining
// access types read the environment, at the moment of the call. The result is TRUE in every case.
BOOL CHTTPEx::QueryProxy(const HTTPSession* handle, ProxyInfo& info) {
  HTTP_LOG(PRIORITY_DEBUG, "Querying proxy infos for h:%u...", HandleId(handle));
  if (handle && handle->m_accessType == INTERNET_OPEN_TYPE_DIRECT) {
    info.m_accessType = INTERNET_OPEN_TYPE_DIRECT;
    info.m_proxy = info.m_bypass = "";
  } else if (handle && handle->m_accessType == INTERNET_OPEN_TYPE_PROXY) {
    info.m_accessType = INTERNET_OPEN_TYPE_PROXY;
    info.m_proxy = handle->m_proxy;
    info.m_bypass = handle->m_bypass;
  } else {
    // The preconfigured settings of this machine are the environment's proxy variables.
    CString http = EnvironmentValue("http_proxy", "HTTP_PROXY"), https = EnvironmentValue("https_proxy", "HTTPS_PROXY");
    info.m_proxy = http.IsEmpty() && https.IsEmpty() ? CString() : "http=" + http + " https=" + https;
    info.m_bypass = EnvironmentValue("no_proxy", "NO_PROXY");
    info.m_accessType = info.m_proxy.IsEmpty() ? INTERNET_OPEN_TYPE_DIRECT : INTERNET_OPEN_TYPE_PROXY;
  }
  info.m_accessName = GetAccessTypeName(info.m_accessType);
  HTTP_LOG(PRIORITY_DEBUG, "QueryProxy: Access:%s - Proxy:%s - ByPass:%s", info.m_accessName.GetString(),
           ShownProxy(info.m_proxy).GetString(), info.m_bypass.GetString());
  return TRUE;
}

// Sends a request with whatever verb is given; UploadFile posts through it. The steps must keep
// this order, since each hook gets the response in the state the step before it left. After a
// refused status the result is FALSE, but the response still holds the request and headers, so the
// caller can look at them.
BOOL CHTTPEx::HttpGet(CHTTPResponse& response, const char* verb, const char* url, const char* headers,
                      DWORD headersLength, const void* body, DWORD bodyLength, DWORD connectionFlags,
                      DWORD requestFlags, DWORD_PTR, DWORD securityFlags) {
  HTTP_LOG(PRIORITY_INFO, "HTTP '%s' on '%s'...", verb ? verb : "", url ? url : "");
  CString canonical = CanonicalUrlText(url), text;
  CrackedUrl cracked;
  if (!CrackUrl(canonical, cracked)) {
    text.Format("Unable to explode URL '%s' (%s)", canonical.GetString(), ::GetLastErrorText());
    SetLastErrorText(text);
    return FALSE;
  }
  HTTP_LOG(PRIORITY_DEBUG, "ServerName: %s, Port: %u", cracked.host.GetString(), cracked.port);
  HTTP_LOG(PRIORITY_DEBUG, "URLPath: %s", cracked.path.GetString());
  // A nonzero m_requestFlags replaces the caller's flags and is not merged with them. The secure
  // flag is derived from the scheme and added in both cases.
  DWORD flags = (m_requestFlags != 0 ? m_requestFlags : requestFlags) |
                (cracked.scheme == "https" ? INTERNET_FLAG_SECURE : 0);
  if (!OpenRequest(response, verb, cracked.host, cracked.port, cracked.path, connectionFlags, flags)) return FALSE;
  if (securityFlags != 0) {
    HTTP_LOG(PRIORITY_INFO, "Security flags %08X not applied: server certificates are always verified", securityFlags);
  }
  OnBeforeSendRequest(response);
  CString headerText = RequestHeaders(headers, headersLength);
  Dump(PRIORITY_TRACE, "Headers", MaskForDump(headerText.str()));
  Dump(PRIORITY_TRACE, "FormDatas",
       MaskEntityForDump(std::string_view(body ? static_cast<const char*>(body) : "", body ? bodyLength : 0),
                         ContentTypeOf(headerText).str()));
  HTTP_LOG(PRIORITY_DEBUG, "Sending request to '%s'...", canonical.GetString());
  if (!SendRequest(response, url, headerText, body, bodyLength)) return FALSE;
  OnRequestSent(response);
  response.m_headers.ReadReplyHeaders(response.m_request.get());
  // With the option set, a 404 or even an unreadable status line counts as success, and the caller
  // has to look at the status itself.
  if ((m_optionFlags & HTTPEX_OPTION_ACCEPT_ANY_STATUS) || response.m_headers.IsStatusOK()) {
    HTTP_LOG(PRIORITY_INFO, "Url opened (connect:%08X, openrequest:%08X).", HandleId(response.m_connection.get()),
             HandleId(response.m_request.get()));
    return TRUE;
  }
  text.Format("HttpGet: Header status: %s", response.m_headers.GetStatusText().GetString());
  SetLastErrorText(text);
  return FALSE;
}

BOOL CHTTPEx::OpenRequest(CHTTPResponse& response, const char* verb, const CString& host, WORD port,
                          const CString& path, DWORD connectionFlags, DWORD requestFlags) {
  HTTP_LOG(PRIORITY_DEBUG, "Opening connection to '%s'...", host.GetString());
  CString text;
  // Without OpenInternet, or after CloseInternet, every request ends here.
  if (!m_internet) {
    SetLastError(ERROR_INVALID_HANDLE);
    text.Format("InternetConnect error on '%s' (%s)", host.GetString(), ::GetLastErrorText());
    SetLastErrorText(text);
    return FALSE;
  }
  // The connection gets the session's bare pointer and does not own it, so the session has to stay
  // open while the connection is in use.
  response.m_connection = std::make_unique<HTTPConnection>(HTTPConnection{m_internet.get(), host, port, connectionFlags});
  HTTP_LOG(PRIORITY_DEBUG, "Opening request to '%s' (RequestFlags:%08X)...", path.GetString(), requestFlags);
  OnConnectionOpened(response);
  response.m_request = std::make_unique<CHTTPTransfer>(*response.m_connection, verb, path, requestFlags);
  // No return here: the invalid request still reaches the hooks, and SendRequest then fails the
  // call because it tests IsValid first. Hooks must therefore expect a request that is not valid.
  if (!response.m_request->IsValid()) {
    text.Format("HTTPOpenRequest error on '%s' : %s", path.GetString(), ::GetLastErrorText());
    SetLastErrorText(text);
  }
  OnRequestOpened(response);
  // The credentials are read for each request, so a change applies to the next one without opening
  // a new session.
  if (!m_proxyUser.IsEmpty() && response.m_request->IsValid()) {
    HTTP_LOG(PRIORITY_INFO, "Setting proxy authentication informations for request...");
    response.m_request->SetProxyCredentials(m_proxyUser, m_proxyPassword);
  }
  return TRUE;
}

BOOL CHTTPEx::SendRequest(CHTTPResponse& response, const char* url, const CString& headers, const void* body,
                          DWORD bodyLength) {
  // The validity test comes first, so Send is not called on a request that could not be opened.
  if (response.m_request->IsValid() && response.m_request->Send(headers, body, bodyLength)) return TRUE;
  ProxyInfo proxy;
  QueryProxy(m_internet.get(), proxy);
  CString access, text;
  access.Format("ProxyAccess:%s-%s", proxy.m_accessName.GetString(), ShownProxy(proxy.m_proxy).GetString());
  text.Format("HTTPSendRequest error to '%s' (%s) : %s", url ? url : "", access.GetString(), ::GetLastErrorText());
  SetLastErrorText(text);
  // The transfer's own detail goes to the debug log and stays out of the last-error text.
  HTTP_LOG(PRIORITY_DEBUG, "%s", response.m_request->GetDetail().GetString());
  return FALSE;
}

BOOL CHTTPEx::CloseInternet() {
  // FALSE means that nothing was open. OpenInternet and the destructor call this without checking
  // and ignore the result.
  if (!m_internet) return FALSE;
  HTTP_LOG(PRIORITY_INFO, "Closing internet connection (id:%08X)...", HandleId(m_internet.get()));
  m_internet.reset();
  return TRUE;
}

// Ends a transfer that OpenUrl returned. It deletes the object, so the pointer must be passed once
// and not used afterwards.
BOOL CHTTPEx::CloseUrl(CHTTPTransfer* handle) {
  if (!handle) return FALSE;
  HTTP_LOG(PRIORITY_INFO, "Closing url (id:%08X)...", HandleId(handle));
  delete handle;
  return TRUE;
}

// An internet connection here: an interface other than loopback that is up and has an address.
BOOL CHTTPEx::IsConnected() const {
  // Looks at the state of this machine and contacts no server, so TRUE does not promise that a
  // given host can be reached.
  if (!m_internet) return FALSE;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return FALSE;
  BOOL connected = FALSE;
  for (ifaddrs* entry = list; entry && !connected; entry = entry->ifa_next) {
    // The address pointer may be null for an interface, hence the first test. The loop ends at the
    // first interface that fits.
    connected = entry->ifa_addr && (entry->ifa_flags & IFF_UP) && !(entry->ifa_flags & IFF_LOOPBACK);
  }
  freeifaddrs(list);
  return connected;
}

// The caller owns the returned transfer and gives it back through CloseUrl. Unlike HttpGet, this
// way calls no hooks, ignores m_requestFlags and the proxy credentials set on the object, and
// demands a 2xx status whatever the option flags say.
CHTTPTransfer* CHTTPEx::OpenUrl(const char* url, const char* headers, DWORD headersLength, DWORD flags, DWORD_PTR) {
  HTTP_LOG(PRIORITY_INFO, "Opening url '%s'...", url ? url : "");
  CString canonical = CanonicalUrlText(url), text;
  CrackedUrl cracked;
  std::unique_ptr<CHTTPTransfer> request;
  if (m_internet && CrackUrl(canonical, cracked)) {
    HTTPConnection connection{m_internet.get(), cracked.host, cracked.port, 0};
    request = std::make_unique<CHTTPTransfer>(connection, "GET", cracked.path,
                                              flags | (cracked.scheme == "https" ? INTERNET_FLAG_SECURE : 0));
    if (!request->IsValid() || !request->Send(RequestHeaders(headers, headersLength), nullptr, 0)) request.reset();
  } else if (!m_internet) {
    SetLastError(ERROR_INVALID_HANDLE);
  }
  if (!request) {
    text.Format("Unable to open url '%s' : %s", url ? url : "", ::GetLastErrorText());
    SetLastErrorText(text);
    return nullptr;
  }
  HTTP_LOG(PRIORITY_INFO, "Url opened (id:%08X).", HandleId(request.get()));
  CHTTPHeaders replyHeaders(request.get());
  if (!replyHeaders.IsStatusOK()) {
    text.Format("DownloadFile: Header status: %s", replyHeaders.GetStatusText().GetString());
    SetLastErrorText(text);
    // The unique_ptr still owns the transfer here, so a refused reply is cleaned up on the way
    // out.
    return nullptr;
  }
  return request.release();
}

// Saves under the name the server gives in Content-Disposition; a reply without one fails, as the
// URL is not used to make up a name. filePath is set once the name is accepted, and keeps that
// value if the transfer fails later.
BOOL CHTTPEx::DownloadFile(const char* url, const char* folder, CString& filePath) {
  HTTP_LOG(PRIORITY_INFO, "Downloading file from '%s' in '%s' (Bandwidth:%u KB/s)...", url ? url : "",
           folder ? folder : "", m_bandwidthLimit);
  CHTTPResponse response;
  if (!HttpGet(response, "GET", url, nullptr, 0, nullptr, 0, 0, HTTPEX_REQUEST_FLAGS, 0, 0)) return FALSE;
  CString given;
  CStringArrayEx items(response.m_headers.GetHeaderValue("content-disposition"), ';', FALSE, TRUE);
  for (INT_PTR i = 0; i < items.GetSize() && given.IsEmpty(); ++i) {
    CStringArrayEx parts(items[i], '=', FALSE, TRUE);
    // For attachment;filename="a.txt" the second item gives the name still in its quotes, which
    // SafeFileName removes. The first name that is not empty ends the loop.
    if (parts.GetSize() >= 2 && parts[0].CompareNoCase("filename") == 0) given = parts[1];
  }
  CString text;
  if (given.IsEmpty()) {
    SetLastErrorText("DownloadFile: Unable to find filename in header");
    return FALSE;
  }
  // Only the base name of the server's name is used, so the file cannot land outside the folder.
  CString name = SafeFileName(given);
  if (name.IsEmpty()) {
    text.Format("DownloadFile: Unsafe filename '%s' in header", given.GetString());
    SetLastErrorText(text);
    return FALSE;
  }
  filePath.Format("%s/%s", folder ? folder : "", name.GetString());
  HTTP_LOG(PRIORITY_INFO, "Trying to create file '%s'...", filePath.GetString());
  return ReadToFile(*response.m_request, filePath);
}

// Copies the body to the file block by block. Afterwards the file is either complete or deleted.
BOOL CHTTPEx::ReadToFile(CHTTPTransfer& request, const CString& path) {
  CFile file;
  CString text;
  if (!file.Open(path, CFile::modeCreate | CFile::modeWrite)) {
    text.Format("DownloadFile: unable to create file '%s' (%s)", path.GetString(), ::GetLastErrorText());
    SetLastErrorText(text);
    return FALSE;
  }
  HTTP_LOG(PRIORITY_INFO, "Starting download for file '%s' from '%s'...", path.GetString(), request.GetUrl().GetString());
  std::string block(kBlock, '\0');
  DWORD start = GetTickCount();
  // The object keeps this count between calls, so it has to restart for each download.
  m_downloaded = 0;
  for (;;) {
    DWORD count = 0;
    // Looked at before each read, so a cancel takes effect at the next block.
    if (m_cancel) {
      text = "Download canceled by user";
    } else if (!request.Read(block.data(), kBlock, &count)) {
      text.Format("DownloadFile: Unable to read internet stream : %s", ::GetLastErrorText());
    }
    // A text set above marks a cancel or a failed read. Both end the same way: the partial file is
    // closed and then deleted.
    if (!text.IsEmpty()) {
      file.Abort();
      DeleteFile(path);
      SetLastErrorText(text);
      return FALSE;
    }
    // A successful read of 0 bytes is the end of the body.
    if (count == 0) break;
    file.Write(block.data(), count);
    m_downloaded += count;
    // The added 1 keeps the divisor below from being 0 when the first block arrives within the
    // same tick. The unsigned difference stays right when the tick counter wraps.
    m_elapsed = GetTickCount() - start + 1;
    // Bytes per millisecond are about KB per second, averaged since the start. With a limit of 100
    // and 65536 bytes read, the loop sleeps until 649 ms have passed, where the whole quotient
    // falls from 101 to 100. A limit of 0 switches this off.
    while (m_bandwidthLimit != 0 && m_downloaded / m_elapsed > m_bandwidthLimit) {
      Sleep(1);
      m_elapsed = GetTickCount() - start + 1;
    }
    // Called on the downloading thread after the pause, when the byte count and the elapsed time
    // are up to date.
    if (m_progress) m_progress(this, m_userData);
    HTTP_LOG(PRIORITY_TRACE, "  DownloadFile: Read %u byte(s)", count);
  }
  file.Close();
  double seconds = m_elapsed / 1000.0;
  HTTP_LOG(PRIORITY_INFO, "Downloaded file '%s': %u byte(s) in %0.3lf seconds (%0.3lf KB/s).", path.GetString(),
           m_downloaded, seconds, seconds > 0 ? m_downloaded / 1024.0 / seconds : 0.0);
  return TRUE;
}

// Fills the buffer until it is full or the page ends. A longer page is cut at size and still gives
// TRUE, and no NUL is added, so the caller must go by length. After a failed read, length holds
// the bytes that had arrived.
BOOL CHTTPEx::ReadPage(const char* url, BYTE* buffer, DWORD size, DWORD& length) {
  CHTTPResponse response;
  length = 0;
  if (!HttpGet(response, "GET", url, nullptr, 0, nullptr, 0, 0, HTTPEX_REQUEST_FLAGS, 0, 0)) return FALSE;
  while (length < size) {
    DWORD count = 0;
    if (!response.m_request->Read(buffer + length, size - length, &count)) {
      CString text;
      text.Format("ReadPage: Unable to read internet stream : %s", ::GetLastErrorText());
      SetLastErrorText(text);
      return FALSE;
    }
    if (count == 0) break;
    HTTP_LOG(PRIORITY_DEBUG, "ReadPage reads %u byte(s)", count);
    length += count;
  }
  if (Logs(PRIORITY_TRACE)) Log()->Dump(PRIORITY_TRACE, "ReadPage:HtmlStream", buffer, length);
  return TRUE;
}

// Builds the whole multipart body in memory: opening boundary, part headers, file bytes, closing
// boundary. After FALSE the body may hold a part of it and must not be sent.
BOOL CHTTPEx::BuildUploadBody(const char* filePath, const char* fieldName, std::string& body) {
  CFile file;
  if (!file.Open(filePath, CFile::modeRead)) return FALSE;
  // In the body each boundary has "--" in front, and the last one also has "--" behind it; the
  // Content-Type header names it without either.
  body = std::string("--") + kUploadBoundary + "\r\n";
  // The two names are converted to the ANSI code page, while the file's bytes go in unchanged.
  body += "Content-Disposition: form-data; name=\"" + TextToAnsi(fieldName ? fieldName : "") + "\"; filename=\"" +
          TextToAnsi(file.GetFileName().str()) + "\"\r\n";
  body += "Content-Type: application/octet-stream\r\n\r\n";
  std::string block(kBlock, '\0');
  try {
    // CFile reports a read error by an exception, which is turned into FALSE here; a count of 0 is
    // the end of the file.
    for (UINT count; (count = file.Read(block.data(), kBlock)) > 0;) body.append(block.data(), count);
  } catch (const CFileException&) {
    return FALSE;
  }
  body += std::string("\r\n--") + kUploadBoundary + "--\r\n";
  return TRUE;
}

// Succeeds when HttpGet accepts the reply and at least one byte of its body can be read; an empty
// reply counts as a failure. When HttpGet fails it has already set the error text, so none is
// added here.
BOOL CHTTPEx::UploadFile(const char* url, const char* filePath, const char* fieldName) {
  HTTP_LOG(PRIORITY_INFO, "Uploading file '%s' at '%s'...", filePath ? filePath : "", url ? url : "");
  CString headers = CString("Content-Type: multipart/form-data; boundary=") + kUploadBoundary;
  std::string body;
  BOOL result = FALSE;
  CString text;
  if (!BuildUploadBody(filePath, fieldName, body)) {
    text.Format("Unable to add file content for '%s'", filePath ? filePath : "");
    SetLastErrorText(text);
  } else {
    CHTTPResponse response;
    if (HttpGet(response, "POST", url, headers, static_cast<DWORD>(headers.GetLength()), body.data(),
                static_cast<DWORD>(body.size()), 0, HTTPEX_REQUEST_FLAGS, 0, 0)) {
      // One read of up to 32768 bytes. The reply is dumped to the trace log and not given to the
      // caller.
      std::string reply(32768, '\0');
      DWORD count = 0;
      if (response.m_request->Read(reply.data(), static_cast<DWORD>(reply.size()), &count) && count > 0) {
        Dump(PRIORITY_TRACE, "UploadFileResponse:HtmlStream", reply.substr(0, count));
        result = TRUE;
      } else {
        text.Format("UploadFile: Unable to read internet stream : %s", ::GetLastErrorText());
        SetLastErrorText(text);
      }
    }
  }
  HTTP_LOG(PRIORITY_INFO, "Uploading file '%s' at '%s' ended. Result:%s", filePath ? filePath : "", url ? url : "",
           result ? "true" : "false");
  return result;
}

// The callback gets this object and userData, unchanged, after each block of a download. Null
// switches it off.
void CHTTPEx::SetProgressCallback(ProgressCallback callback, ULONGLONG userData) {
  m_progress = callback;
  m_userData = userData;
}

// Returns the old limit so that a caller can restore it; 0 means no limit.
DWORD CHTTPEx::SetBandwidthLimit(DWORD kilobytesPerSecond) {
  DWORD previous = m_bandwidthLimit;
  m_bandwidthLimit = kilobytesPerSecond;
  return previous;
}

DWORD CHTTPEx::SetOptionFlags(DWORD bits) {
  DWORD previous = m_optionFlags;
  // Bits are added to those already set. Passing the returned old mask back here therefore does
  // not undo the call; that takes ClearOptionFlags.
  m_optionFlags |= bits;
  return previous;
}

DWORD CHTTPEx::ClearOptionFlags(DWORD bits) {
  DWORD previous = m_optionFlags;
  m_optionFlags &= ~bits;
  return previous;
}

// Stored for the next OpenInternetWithSettings. A session that is already open keeps the proxy it
// was opened with.
void CHTTPEx::SetProxyServer(const char* server, const char* bypass) {
  m_proxyServer = server;
  m_proxyBypass = bypass;
}

// OpenRequest applies them to each later request; an empty user name means none are set.
void CHTTPEx::SetProxyCredentials(const char* user, const char* password) {
  m_proxyUser = user;
  m_proxyPassword = password;
}

// Copies the text without converting it, null becoming "", and does not report failure.
BOOL CHTTPEx::ToUTF8(const char* text, CString& utf8) {
  utf8 = text ? text : "";
  return TRUE;
}

// Finds the code in the table and, when asked, describes the data that came with it. The detail is
// left untouched for an unknown code, for null information and for rows whose detail is 0. Code 31
// with a DWORD of 512 gives "512 byte(s) sent".
CString CHTTPEx::GetInternetStatusText(DWORD code, const void* information, DWORD length, CString* detail) {
  struct Row {
    DWORD code;
    const char* text;
    char detail;  // 'n' a text, 'b' a byte count, 'h' a handle, 'c' a cookie count
  };
  static const Row kRows[] = {
      {10, "Looking up the IP address...", 'n'},
      {11, "Successfully found the IP address", 'n'},
      {20, "Connecting to the socket...", 'n'},
      {21, "Successfully connected", 'n'},
      {30, "Sending the information request to the server", 0},
      {31, "Successfully sent the information request to the server", 'b'},
      {40, "Waiting for the server to respond to a request...", 0},
      {41, "Successfully received a response from the server", 0},
      {42, "Not implemented", 0},
      {43, "Not implemented", 0},
      {324, "Not implemented", 0},
      {326, "Not implemented", 0},
      {50, "Closing the connection to the server...", 0},
      {51, "Successfully closed the connection to the server", 0},
      {60, "InternetConnect has created a new handle", 'h'},
      {70, "Handle being closed", 'h'},
      {80, "A proxy has been detected", 0},
      {100, "An asynchronous operation has been completed", 0},
      {110, "An HTTP request is about to automatically redirect the request", 'n'},
      {120, "Received an intermediate (100 level) status code message from the server", 0},
      {200, "Moved between a secure (HTTPS) and a nonsecure (HTTP) site", 0},
      {320, "Cookies sent/suppressed", 'c'},
      {321, "Cookies were accepted, rejected, downgraded", 'c'},
      {325, "The response has a P3P header in it", 0},
      {327, "Retrieving content from the cache...", 0},
  };
  for (const Row& row : kRows) {
    if (row.code != code) continue;
    if (detail && information) {
      DWORD number = 0;
      // Copied by memcpy, as the bytes need not be aligned for a DWORD. Fewer bytes than a DWORD
      // leave the number at 0.
      if (row.detail != 'n' && length >= sizeof(number)) std::memcpy(&number, information, sizeof(number));
      // strnlen stops at the first NUL or at length, so the text need not be terminated and a
      // terminator counted in length is not taken over.
      if (row.detail == 'n') *detail = AnsiToText(std::string_view(static_cast<const char*>(information), strnlen(static_cast<const char*>(information), length)));
      if (row.detail == 'b') detail->Format("%u byte(s) sent", number);
      if (row.detail == 'h') detail->Format("handle:%08Xh", number);
      if (row.detail == 'c') detail->Format("Cookies count:%u", number);
    }
    return row.text;
  }
  CString text;
  text.Format("[Unknown InternetStatus %u]", code);
  return text;
}

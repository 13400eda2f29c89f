/*
 * Appends finished lines to one string in the order of the calls, so the status line has to be
 * added first; nothing is sorted, replaced or checked for duplicates. Values given by the caller
 * pass through WithoutLineBreaks, while the fixed lines and AddText go to the string directly.
 * Build writes a whole header in one go, and further lines may follow it until GetText is called.
 */
#include "commonlibcpp/net/HTTPResponseHeader.h"

#include <algorithm>

#include "commonlibcpp/net/HTTPUtils.h"
#include "platform/CodePage.h"

namespace {

// Each text carries its own CR LF. For a code outside the table the result is null, and AddStatus
// then builds the line from the number.
const char* StatusLine(int code) {
  switch (code) {
    case 200: return "HTTP/1.0 200 OK\r\n";
    case 201: return "HTTP/1.0 201 Created\r\n";
    case 202: return "HTTP/1.0 202 Accepted\r\n";
    case 204: return "HTTP/1.0 204 No Content\r\n";
    case 300: return "HTTP/1.0 300 Multiple Choices\r\n";
    case 301: return "HTTP/1.0 301 Moved Permanently\r\n";
    case 302: return "HTTP/1.0 302 Moved Temporarily\r\n";
    case 304: return "HTTP/1.0 304 Not Modified\r\n";
    case 400: return "HTTP/1.0 400 Bad Request\r\n";
    case 401: return "HTTP/1.0 401 Unauthorized\r\n";
    case 403: return "HTTP/1.0 403 Forbidden\r\n";
    case 404: return "HTTP/1.0 404 Not Found\r\n";
    case 413: return "HTTP/1.0 413 Request Entity Too Large\r\n";
    case 500: return "HTTP/1.0 500 Internal Server Error\r\n";
    case 501: return "HTTP/1.0 501 Not Implemented\r\n";
    case 502: return "HTTP/1.0 502 Bad Gateway\r\n";
    case 503: return "HTTP/1.0 503 Service Unavailable\r\n";
    default: return nullptr;
  }
}

// The filter runs after the conversion, on the bytes that will be sent: "/a\r\nX: 1" becomes "/aX:
// 1". Null gives an empty string.
std::string WithoutLineBreaks(const char* text) {
  std::string ansi = TextToAnsi(text ? text : "");
  ansi.erase(std::remove_if(ansi.begin(), ansi.end(), [](char ch) { return ch == '\r' || ch == '\n'; }),
             ansi.end());
  return ansi;
}

}  // namespace

void CHTTPResponseHeader::AddLine(const char* name, const char* value) {
  m_text += name;
  m_text += ": ";
  m_text += WithoutLineBreaks(value);
  m_text += "\r\n";
}

void CHTTPResponseHeader::AddStatus(int code) {
  const char* line = StatusLine(code);
  if (line) {
    m_text += line;
  } else {
    // The line has no reason phrase here: 418 gives "HTTP/1.0 418".
    m_text += "HTTP/1.0 " + std::to_string(code) + "\r\n";
  }
}

// The text must hold the code and the phrase, as in "404 Not Found"; only the version is put
// before it.
void CHTTPResponseHeader::AddStatusText(const char* text) { m_text += "HTTP/1.0 " + WithoutLineBreaks(text) + "\r\n"; }
void CHTTPResponseHeader::AddDate(const SYSTEMTIME& time) { AddLine("Date", FormatHttpDate(time)); }
void CHTTPResponseHeader::AddExpires(const SYSTEMTIME& time) { AddLine("Expires", FormatHttpDate(time)); }
void CHTTPResponseHeader::AddLastModified(const SYSTEMTIME& time) { AddLine("Last-Modified", FormatHttpDate(time)); }
void CHTTPResponseHeader::AddServer(const char* name) { AddLine("Server", name); }
void CHTTPResponseHeader::AddKeepAlive() { m_text += "Connection: Keep-Alive\r\n"; }
void CHTTPResponseHeader::AddContentLength(int length) { AddLine("Content-Length", std::to_string(length).c_str()); }
void CHTTPResponseHeader::AddContentType(const char* type) { AddLine("Content-Type", type); }
void CHTTPResponseHeader::AddLocation(const char* url) { AddLine("Location", url); }

void CHTTPResponseHeader::AddAllow(BOOL withDelete) {
  m_text += withDelete ? "Allow: GET, POST, HEAD, DELETE\r\n" : "Allow: GET, POST, HEAD\r\n";
}

void CHTTPResponseHeader::AddBasicChallenge(const char* realm) {
  AddLine("WWW-Authenticate", ("Basic realm=" + WithoutLineBreaks(realm)).c_str());
}

void CHTTPResponseHeader::AddNtlmChallenge(const char* token) {
  std::string value = WithoutLineBreaks(token);
  // Null, an empty token and one made only of line breaks all give the bare scheme name. The
  // joined string lives until AddLine returns, so its pointer stays valid for the call.
  AddLine("WWW-Authenticate", value.empty() ? "NTLM" : ("NTLM " + value).c_str());
}

// The text must end with its own CR LF, or the next line added runs on from it.
void CHTTPResponseHeader::AddText(const char* text) { m_text += TextToAnsi(text ? text : ""); }

void CHTTPResponseHeader::Build(int status, int contentLength, BOOL keepAlive, const char* serverName,
                                const char* contentType) {
  SYSTEMTIME now;
  GetSystemTime(&now);
  AddStatus(status);
  AddDate(now);
  AddServer(serverName);
  if (keepAlive) AddKeepAlive();
  AddContentLength(contentLength);
  AddContentType(contentType);
}

// The blank line goes into the returned copy only, so lines can still be added afterwards and the
// text fetched again.
std::string CHTTPResponseHeader::GetText() const { return m_finalBlankLine ? m_text + "\r\n" : m_text; }

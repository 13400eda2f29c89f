/*
 * Builds a plain text mail and hands it to an SMTP server through libcurl. Connect stores the host
 * and port that SendMessage later turns into its URL, so it has to come first, but no connection
 * passes from one to the other: each opens a handle of its own and frees it on return. During a
 * send, ReadUpload feeds the message text to libcurl and Trace collects the server's reply lines,
 * from which the last response is taken.
 */
#include "productcommon/common/SMTPConnection.h"

#include <curl/curl.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <string>

namespace {

struct Upload {
  std::string text;
  size_t sent = 0;
};

size_t ReadUpload(char* buffer, size_t size, size_t count, void* user) {
  auto* upload = static_cast<Upload*>(user);
  // A 100 byte text and a 64 byte buffer give 64, then 36, then 0, and 0 tells libcurl that the
  // upload is complete.
  size_t n = std::min(size * count, upload->text.size() - upload->sent);
  std::memcpy(buffer, upload->text.data() + upload->sent, n);
  upload->sent += n;
  return n;
}

// The server's lines: the last one, and the last refusal (4xx, 5xx), which a QUIT's answer must not hide.
struct Replies {
  CString last;
  CString refusal;
  // After a 550 line and then a 221 line, last holds the 221 and refusal the 550, and the 550 is
  // returned.
  CString Text() const { return refusal.IsEmpty() ? last : refusal; }
};

int Trace(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  if (type != CURLINFO_HEADER_IN) return 0;
  // libcurl passes the data without a terminating NUL, so the size has to go along.
  std::string line(data, size);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (line.empty()) return 0;
  auto* replies = static_cast<Replies*>(user);
  replies->last = CString(line);
  if (line[0] == '4' || line[0] == '5') replies->refusal = CString(line);
  return 0;
}

bool HasLineBreak(const CString& text) { return text.FindOneOf("\r\n") >= 0; }

// "<address>" or "name <address>".
CString HeaderAddress(const CSMTPAddress& address) {
  if (address.Name.IsEmpty()) return "<" + address.Address + ">";
  return address.Name + " <" + address.Address + ">";
}

// Every line end of the text as CR LF.
std::string CrLfLines(const CString& text) {
  std::string out;
  const std::string& s = text.str();
  for (size_t i = 0; i < s.size(); ++i) {
    // The CR of a CR LF pair is dropped and its LF then writes both, so the pair is not doubled; a
    // lone CR or LF also becomes CR LF.
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
    if (s[i] == '\r' || s[i] == '\n') {
      out += "\r\n";
      continue;
    }
    out += s[i];
  }
  return out;
}

CString DateHeader() {
  char text[64];
  time_t now = time(nullptr);
  tm parts{};
  localtime_r(&now, &parts);
  strftime(text, sizeof(text), "%a, %d %b %Y %H:%M:%S %z", &parts);
  return text;
}

}  // namespace

BOOL CSMTPConnection::BuildText(const CSMTPMessage& message, std::string& text) {
  // The checks come before text is assigned, so on FALSE the caller's text is unchanged. A line
  // break let through here would begin a new header line.
  if (HasLineBreak(message.Subject) || HasLineBreak(message.From.Address) || HasLineBreak(message.From.Name)) {
    return FALSE;
  }
  CString to;
  for (const CSMTPAddress& address : message.To) {
    if (HasLineBreak(address.Address) || HasLineBreak(address.Name)) return FALSE;
    if (!to.IsEmpty()) to += ", ";
    to += HeaderAddress(address);
  }
  text = "Date: " + DateHeader().str() + "\r\nFrom: " + HeaderAddress(message.From).str() + "\r\nTo: " + to.str() +
         "\r\nSubject: " + message.Subject.str() +
         "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + CrLfLines(message.Body);
  // A body that ends in a line end already has its CR LF from CrLfLines; one such as "Hi" gets it
  // here.
  if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0) text += "\r\n";
  return TRUE;
}

CString CSMTPConnection::Url() const {
  return FormatString("%s://%s:%u", m_port == 465 ? "smtps" : "smtp", m_host.GetString(), m_port);
}

BOOL CSMTPConnection::Connect(LPCTSTR host, UINT port) {
  m_host = host ? host : "";
  m_port = port;
  m_lastResponse.Empty();
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl || m_host.IsEmpty()) return FALSE;
  curl_easy_setopt(curl.get(), CURLOPT_URL, Url().GetString());
  // libcurl stops once the connection is set up, so this test sends no mail.
  curl_easy_setopt(curl.get(), CURLOPT_CONNECT_ONLY, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, 30L);
  CURLcode rc = curl_easy_perform(curl.get());
  if (rc != CURLE_OK) m_lastResponse = curl_easy_strerror(rc);
  return rc == CURLE_OK;
}

BOOL CSMTPConnection::SendMessage(const CSMTPMessage& message) {
  Upload upload;
  if (!BuildText(message, upload.text)) {
    m_lastResponse = "a header text or an address holds a line break";
    return FALSE;
  }
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return FALSE;
  curl_slist* recipients = nullptr;
  for (const CSMTPAddress& address : message.To) {
    // curl_slist_append copies the string, so the temporary may go. The list itself is not copied
    // by curl_easy_setopt and has to stay until curl_easy_perform has returned.
    recipients = curl_slist_append(recipients, ("<" + address.Address + ">").GetString());
  }
  Replies replies;
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, Url().GetString());
  curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(m_port == 465 ? CURLUSESSL_ALL : CURLUSESSL_TRY));
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, ("<" + message.From.Address + ">").GetString());
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients);
  curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadUpload);
  curl_easy_setopt(c, CURLOPT_READDATA, &upload);
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
  // The 30 seconds above limit connecting, these 120 the whole transfer.
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 120L);
  curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, Trace);
  curl_easy_setopt(c, CURLOPT_DEBUGDATA, &replies);
  curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);  // feeds Trace, which keeps the server's lines only
  CURLcode rc = curl_easy_perform(c);
  curl_slist_free_all(recipients);
  m_lastResponse = replies.Text();
  // With no line from the server, as when the host cannot be reached, libcurl's own text is used.
  if (rc != CURLE_OK && m_lastResponse.IsEmpty()) m_lastResponse = curl_easy_strerror(rc);
  return rc == CURLE_OK;
}

// There is nothing to close, as neither Connect nor SendMessage keeps its handle.
BOOL CSMTPConnection::Disconnect() { return TRUE; }

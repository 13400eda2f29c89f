/*
 * Holds a request's bytes in one growing, null-terminated buffer and turns them into request line,
 * headers, URL and entity bounds. MakeRoom enlarges the buffer while bytes come in and books the
 * growth with the memory budget. FindTerminator locates the end of the header, and FindHeaderFault
 * and ReadFraming judge the header block by itself, without changing the request. Parse then fills
 * the members line by line, the entity length last because it depends on the Content-Length
 * header. GetQueryParams works later from the raw query that DecodeUrl kept.
 */
#include "commonlibcpp/net/HTTPRequest.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "commonlibcpp/base/StringArrayEx.h"
#include "commonlibcpp/net/HTTPLogMask.h"
#include "commonlibcpp/net/HTTPServerLog.h"
#include "commonlibcpp/net/HTTPUtils.h"
#include "platform/CodePage.h"

namespace {

// The index of a verb becomes m_verb, so the order matters, and the loop in ParseRequestLine
// counts these seven entries.
const char* const kVerbs[] = {"GET", "POST", "HEAD", "PUT", "LINK", "DELETE", "UNLINK"};

// The percent and UTF-8 decoding of a URL piece; FALSE when it is refused.
BOOL DecodeUrlPiece(const CString& raw, CString& text) {
  CString bytes;
  // The percent escapes of the whole piece are decoded before UTF-8 is checked, since one
  // character may need several: "%C3%A9" is a single letter.
  return UrlDecode(raw, bytes) && DecodeUtf8Bytes(bytes, text);
}

// Decimal digits only, fitting 32 bits.
BOOL ParseDecimal(const CString& text, unsigned& value) {
  // The digit test comes first because strtoull itself would accept blanks and a sign. On failure
  // value is left as it was.
  if (text.IsEmpty() || text.SpanIncluding("0123456789").GetLength() != text.GetLength()) return FALSE;
  // strtoull sets errno on overflow but does not clear it, so an old error would be taken for a
  // new one.
  errno = 0;
  unsigned long long parsed = std::strtoull(text, nullptr, 10);
  if (errno != 0 || parsed > 0xFFFFFFFFull) return FALSE;
  value = static_cast<unsigned>(parsed);
  return TRUE;
}

}  // namespace

CHTTPRequest::CHTTPRequest() { AllocateBuffer(HTTP_DEFAULT_BUFFER_SIZE); }

CHTTPRequest::~CHTTPRequest() { ReleaseReserved(); }

void CHTTPRequest::ReleaseReserved() {
  if (m_budget) m_budget->Release(m_source, m_reserved);
  m_reserved = 0;
}

void CHTTPRequest::AllocateBuffer(ULONGLONG limit, CHTTPMemoryBudget* budget, const CString& source) {
  // Must come before m_budget and m_source change: the bytes go back to the budget and source that
  // they were reserved from.
  ReleaseReserved();
  m_buffer.reset();
  m_limit = static_cast<unsigned>(std::clamp<ULONGLONG>(limit, 2, HTTP_MAX_BUFFER_SIZE));
  m_budget = budget;
  m_source = source;
  // Starts with a small block that is not booked with the budget; only what MakeRoom adds is.
  m_bufferSize = std::min(m_limit, HTTP_DEFAULT_BUFFER_SIZE);
  m_buffer.reset(new char[m_bufferSize]);
  m_buffer[0] = 0;
  m_received = 0;
}

CHTTPRequest::Room CHTTPRequest::MakeRoom(unsigned expected) {
  // Two bytes are the least that is useful: one to receive and one for the terminating null.
  if (m_bufferSize - m_received >= 2) return Room::kFree;
  if (m_bufferSize >= m_limit) return Room::kAtLimit;
  unsigned size = static_cast<unsigned>(std::min<ULONGLONG>(2ull * m_bufferSize, m_limit));
  // An expected size below the doubled one avoids waste: 1000 bytes with 1500 expected grow to
  // 1500, not 2000. The test ensures that the new size still leaves room.
  if (expected > m_bufferSize + 1u) size = std::min(size, expected);
  if (m_budget && !m_budget->Reserve(m_source, size - m_bufferSize)) return Room::kNoBudget;
  // Booked before the allocation, so if new throws, the destructor still gives these bytes back.
  m_reserved += size - m_bufferSize;
  std::unique_ptr<char[]> grown(new char[size]);
  // The extra byte is the terminating null, which Parse relies on when there is no terminator.
  std::memcpy(grown.get(), m_buffer.get(), m_received + 1u);
  m_buffer = std::move(grown);
  m_bufferSize = size;
  return Room::kFree;
}

// Searches by length, so null bytes do not stop it. The result counts from the start of the
// buffer, not from the given offset.
int CHTTPRequest::FindTerminator(const char* terminator, unsigned from) const {
  if (from >= m_received) return -1;
  const void* found = memmem(m_buffer.get() + from, m_received - from, terminator, std::strlen(terminator));
  return found ? static_cast<int>(static_cast<const char*>(found) - m_buffer.get()) : -1;
}

// Returns the offset of the first null byte or of a '\r' without '\n', or to when there is none. A
// '\r' just before to is judged by the byte at to, which must therefore be readable.
unsigned CHTTPRequest::FindHeaderFault(unsigned from, unsigned to) const {
  for (unsigned i = from; i < to; ++i) {
    char c = m_buffer[i];
    if (c == '\0' || (c == '\r' && m_buffer[i + 1] != '\n')) return i;
  }
  return to;
}

// Returns 0 or the HTTP status to refuse with. When it returns 0, present tells a given length of
// 0 from no length; without one, length is not set.
unsigned CHTTPRequest::ReadFraming(unsigned headerEnd, const char* lineEnd, unsigned& length, BOOL& present) const {
  present = FALSE;
  CString seen;
  std::string_view block(m_buffer.get(), headerEnd);
  size_t lineEndLength = std::strlen(lineEnd);
  // The end of the block also ends the last line; from then passes block.size() and the loop
  // stops.
  for (size_t from = 0; from <= block.size();) {
    size_t end = block.find(lineEnd, from);
    if (end == std::string_view::npos) end = block.size();
    CString line = AnsiToText(block.substr(from, end - from)), name, value;
    HTTP_SERVER_LOG(PRIORITY_DEBUG, "Line length:%u '%s'", line.GetLength(),
                    from == 0 ? MaskRequestLine(line.str()).GetString() : MaskForDump(line.str()).c_str());
    from = end + lineEndLength;
    if (!SplitNameValue(line, ':', name, value, FALSE)) continue;
    HTTP_SERVER_LOG(PRIORITY_DEBUG, "  Param:'%s', Value:'%s'", name.GetString(),
                    MaskedValue(name.str(), value).GetString());
    // Trimmed so that a blank before the colon does not hide either of the two framing headers.
    name.Trim();
    value.TrimRight();
    if (name.CompareNoCase("Transfer-Encoding") == 0) return 501;
    if (name.CompareNoCase("Content-Length") != 0) continue;
    // Repeated lengths must agree as text: "5" twice passes, "5" and "05" do not.
    if (!seen.IsEmpty() && seen != value) return 400;
    seen = value;
  }
  if (seen.IsEmpty() || seen == "-1") return 0;
  if (!ParseDecimal(seen, length)) return 500;
  present = TRUE;
  return 0;
}

void CHTTPRequest::Parse(const char* terminator, const char* lineEnd) {
  int terminatorAt = FindTerminator(terminator);
  // From here m_entity is the offset of the first entity byte; while negative, no end of header
  // was found.
  if (terminatorAt >= 0) m_entity = terminatorAt + static_cast<int>(std::strlen(terminator));
  std::string_view text(m_buffer.get(), terminatorAt >= 0 ? static_cast<size_t>(terminatorAt) : std::strlen(m_buffer.get()));
  size_t lineEndLength = std::strlen(lineEnd);
  for (size_t from = 0, index = 0; from <= text.size(); ++index) {
    size_t end = text.find(lineEnd, from);
    if (end == std::string_view::npos) end = text.size();
    CString line = AnsiToText(text.substr(from, end - from)), name, value;
    HTTP_SERVER_LOG(PRIORITY_DEBUG, " ParseRequest: CurrentLine:'%s'",
                    index == 0 ? MaskRequestLine(line.str()).GetString() : MaskForDump(line.str()).c_str());
    if (index == 0) {
      m_requestLine = line;
      ParseRequestLine(line);
    } else if (SplitNameValue(line, ':', name, value, TRUE)) {
      ParseHeaderLine(name, value);
    }
    from = end + lineEndLength;
  }
  if (m_entity >= 0) {
    unsigned available = m_received - static_cast<unsigned>(m_entity);
    // Bytes beyond the declared length are not counted. With 120 received and the entity at 100, a
    // length of 15 gives 15, and 50 gives the 20 present.
    m_rawEntityLength = available < m_contentLength ? available : m_contentLength;
    HTTP_SERVER_LOG(PRIORITY_DEBUG, "RawEntityLength:%u", m_rawEntityLength);
  }
  LogSummary();
}

void CHTTPRequest::LogSummary() const {
  HTTP_SERVER_LOG(PRIORITY_DEBUG,
                  "Request result:\nRequest       : '%s'\nVerb          : '%s'\nURL           : '%s'\n"
                  "User-Agent    : '%s'\nAccept        : '%s'\nHost          : '%s'\nExtra         : '%s'\n"
                  "Content-Type  : '%s'\nContent-Length: %u (EntityLength:%u)\nKeepAlive     : %u\n",
                  MaskRequestLine(m_requestLine.str()).GetString(), m_verbText.GetString(), m_urlPath.GetString(),
                  m_userAgent.GetString(), m_accept.GetString(), m_host.GetString(),
                  MaskQuery(m_query.str()).GetString(), m_contentType.GetString(), m_contentLength, m_rawEntityLength,
                  static_cast<unsigned>(m_keepAlive));
  // The level is tested first so that the masked copy of the entity is made only when it will be
  // dumped.
  if (m_entity >= 0 && HTTPServerLogs(PRIORITY_TRACE)) {
    std::string body = MaskEntityForDump(std::string_view(Entity(), m_rawEntityLength), m_contentType.str());
    HTTPServerLog()->Dump(PRIORITY_TRACE, "Body", reinterpret_cast<const BYTE*>(body.data()),
                          static_cast<UINT>(body.size() < 128 ? body.size() : 128));
  }
}

void CHTTPRequest::ParseRequestLine(const CString& line) {
  CStringArray words;
  int position = 0;
  for (CString word = line.Tokenize(" ", position); position >= 0; word = line.Tokenize(" ", position)) {
    words.Add(word);
  }
  if (words.GetSize() < 1) return;
  m_verbText = words[0];
  m_verb = HTTP_VERB_UNKNOWN;
  for (int i = 0; i < 7; ++i) {
    if (m_verbText.CompareNoCase(kVerbs[i]) == 0) m_verb = i;
  }
  if (words.GetSize() < 2) return;
  m_rawUrl = words[1];
  DecodeUrl();
  if (words.GetSize() < 3) {
    // A line of only verb and URL is an HTTP/0.9 request; 9 is major 0 and minor 9 in the form
    // ParseVersion builds.
    m_httpVersion = 9;
    return;
  }
  ParseVersion(words[2]);
}

// The path and the query are split at the raw '?' and decoded each on its own, so an encoded "%3F"
// stays inside the path.
void CHTTPRequest::DecodeUrl() {
  int question = m_rawUrl.Find('?');
  CString rawPath = question < 0 ? m_rawUrl : m_rawUrl.Left(question);
  if (question >= 0) m_rawQuery = m_rawUrl.Mid(question + 1);
  // Both results stay apart from the raw texts. If the path is refused, the query is not decoded.
  m_urlValid = DecodeUrlPiece(rawPath, m_urlPath) && DecodeUrlPiece(m_rawQuery, m_query);
  if (!m_urlValid) {
    HTTP_SERVER_LOG(PRIORITY_ERROR, "HTTPServer - URL '%s' refused: not a valid UTF-8 text after decoding",
                    MaskRequestLine(m_rawUrl.str()).GetString());
  }
}

void CHTTPRequest::ParseVersion(const CString& word) {
  if (word.Left(5) != "HTTP/") return;
  CString rest = word.Mid(5);
  int dot = rest.Find('.');
  if (dot < 0) return;
  DWORD major = static_cast<DWORD>(std::atoi(rest.Left(dot))) & 0xFFFFu;
  DWORD minor = static_cast<DWORD>(std::atoi(rest.Mid(dot + 1))) & 0xFFFFu;
  // Major in the high 16 bits, minor in the low: "HTTP/1.1" gives 65537, so versions compare as
  // numbers.
  m_httpVersion = major << 16 | minor;
}

void CHTTPRequest::ParseHeaderLine(const CString& name, const CString& value) {
  HTTP_SERVER_LOG(PRIORITY_DEBUG, "    Parsing request line [%s]:[%s]...", name.GetString(),
                  MaskedValue(name.str(), value).GetString());
  CString upper(name);
  // Keys are upper case, so lookups must use upper case too. A repeated header replaces the
  // earlier value.
  m_headers[upper.MakeUpper()] = value;
  if (name.CompareNoCase("If-Modified-Since") == 0) {
    if (ParseHttpDate(value, m_ifModifiedSince)) m_ifModifiedSincePresent = TRUE;
  } else if (name.CompareNoCase("Content-Type") == 0) {
    m_contentType = value;
  } else if (name.CompareNoCase("Accept") == 0) {
    m_accept = value;
  } else if (name.CompareNoCase("Host") == 0) {
    m_host = value;
  } else if (name.CompareNoCase("User-Agent") == 0) {
    // The name is trimmed below as in ReadFraming, so both recognise the same Content-Length
    // lines; text that is not a number counts as 0 here.
    m_userAgent = value;
  } else if (CString(name).Trim().CompareNoCase("Content-Length") == 0) {
    CString digits(value);
    if (!ParseDecimal(digits.TrimRight(), m_contentLength)) m_contentLength = 0;
  } else if (name.CompareNoCase("Connection") == 0) {
    m_keepAlive = value.CompareNoCase("Keep-Alive") == 0;
  }
}

void CHTTPRequest::GetQueryParams(CArray<CHTTPRequestParam>& params) const {
  // Splits the raw query before decoding, so an encoded '&' stays in its value: "a=1%262&b" gives
  // a with "1&2" and b with an empty value. Results are appended in order, repeats included.
  CStringArrayEx pieces(m_rawQuery, '&');
  for (INT_PTR i = 0; i < pieces.GetSize(); ++i) {
    const CString& piece = pieces[i];
    if (piece.IsEmpty()) continue;
    int equals = piece.Find('=');
    CHTTPRequestParam param;
    DecodeUrlPiece(equals < 0 ? piece : piece.Left(equals), param.m_name);
    if (equals >= 0) DecodeUrlPiece(piece.Mid(equals + 1), param.m_value);
    params.Add(param);
  }
}

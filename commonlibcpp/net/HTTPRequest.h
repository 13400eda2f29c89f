// The request one CSockHTTPServer serves: its receive buffer and what the parser takes from it.
// One per server object, filled once and never reset; it belongs to the connection's thread.
// The buffer starts at one block and grows as bytes arrive, up to the request's limit; growth beyond
// the first block is reserved from the memory budget the owner gives.
#pragma once

#include <memory>
#include <unordered_map>

#include "commonlibcpp/net/HTTPMemoryBudget.h"
#include "platform/Array.h"
#include "platform/String.h"
#include "platform/SystemTime.h"
#include "platform/Win32Types.h"

#define HTTP_VERB_GET 0
#define HTTP_VERB_POST 1
#define HTTP_VERB_HEAD 2
#define HTTP_VERB_PUT 3
#define HTTP_VERB_LINK 4
#define HTTP_VERB_DELETE 5
#define HTTP_VERB_UNLINK 6
#define HTTP_VERB_UNKNOWN 7

#define HTTP_DEFAULT_BUFFER_SIZE 65536u
// Offsets into a request are 32 bits: no limit is larger.
#define HTTP_MAX_BUFFER_SIZE 0xFFFFFFFFull

// One query parameter.
struct CHTTPRequestParam {
  CString m_name;
  CString m_value;
};

class CHTTPRequest {
 public:
  CHTTPRequest();
  ~CHTTPRequest();
  CHTTPRequest(const CHTTPRequest&) = delete;
  CHTTPRequest& operator=(const CHTTPRequest&) = delete;

  // Frees the old buffer and sets the most bytes the buffer may hold (the request and its NUL; at
  // most HTTP_MAX_BUFFER_SIZE) and the budget its growth is reserved from (none: unbounded), in the
  // share of the peer's source. The first block (HTTP_DEFAULT_BUFFER_SIZE, or the limit when smaller)
  // is allocated now, first byte 0; nothing received yet.
  void AllocateBuffer(ULONGLONG limit, CHTTPMemoryBudget* budget = nullptr, const CString& source = CString());
  enum class Room { kFree, kAtLimit, kNoBudget };
  // Room for at least one more byte and the NUL after it: a full buffer grows (twice its size, up to
  // the limit, and up to expected when the request's whole size is known) when the budget has the bytes.
  Room MakeRoom(unsigned expected = 0);
  unsigned GetLimit() const { return m_limit; }
  // The raw query split at '&' and '=' first, then each name and value decoded, so an encoded
  // "%26" or "%3D" stays inside its value. Empty pieces are skipped wherever they are.
  void GetQueryParams(CArray<CHTTPRequestParam>& params) const;

  // The received bytes (NUL-terminated; the buffer keeps one byte for it).
  const char* Data() const { return m_buffer.get(); }
  char* FreeSpace() { return m_buffer.get() + m_received; }
  // The bytes free after the received ones (the NUL's byte included).
  unsigned FreeSize() const { return m_bufferSize - m_received; }
  // Offset of the terminator in the received bytes from the offset on (a NUL hides nothing), -1 when
  // not there.
  int FindTerminator(const char* terminator, unsigned from = 0) const;
  // The offset of the first NUL, or CR not followed by LF, in the received bytes [from, to); to when
  // there is none (the byte at to is looked at for a CR just before it).
  unsigned FindHeaderFault(unsigned from, unsigned to) const;
  // The framing of the body by the header block (the lines before headerEnd): 0 with its length, and
  // present FALSE without a Content-Length (or with -1). Else the status that refuses the request: 500
  // for a Content-Length that is not a decimal number or does not fit 32 bits, 400 for two
  // Content-Length headers that differ, 501 for any Transfer-Encoding (this server speaks HTTP/1.0).
  unsigned ReadFraming(unsigned headerEnd, const char* lineEnd, unsigned& length, BOOL& present) const;
  // The parse of the received bytes (request line, header lines, entity) with the given texts.
  void Parse(const char* terminator, const char* lineEnd);
  void ParseRequestLine(const CString& line);
  void ParseHeaderLine(const CString& name, const CString& value);

  CString m_requestLine;
  CString m_verbText;
  int m_verb = HTTP_VERB_UNKNOWN;
  CString m_rawUrl;
  CString m_urlPath;
  CString m_pagePath;
  CString m_query;
  CString m_rawQuery;
  // FALSE when the URL's path or query decodes to NUL or to bytes that are not well-formed UTF-8.
  BOOL m_urlValid = TRUE;
  CString m_userAgent;
  CString m_accept;
  CString m_host;
  CString m_contentType;
  // 0 when absent.
  unsigned m_contentLength = 0;
  BOOL m_keepAlive = FALSE;
  CString m_userName;
  DWORD m_httpVersion = 0;
  BOOL m_ifModifiedSincePresent = FALSE;
  SYSTEMTIME m_ifModifiedSince{};
  // The bytes allocated now.
  unsigned m_bufferSize = 0;
  unsigned m_received = 0;
  // Offset of the entity in the buffer; -1 until the terminator is found.
  int m_entity = -1;
  // The entity's bytes: the Content-Length bytes after the header block, never more (what follows
  // belongs to no request of this connection), and fewer when the peer closed early.
  unsigned m_rawEntityLength = 0;
  // Header names in upper case; a repeated name keeps the last value.
  std::unordered_map<CString, CString> m_headers;

  const char* Entity() const { return m_entity < 0 ? nullptr : m_buffer.get() + m_entity; }

 private:
  void DecodeUrl();
  void LogSummary() const;
  void ParseVersion(const CString& word);

  void ReleaseReserved();

  // Not cleared: only the received bytes and the NUL after them are ever read.
  std::unique_ptr<char[]> m_buffer;
  unsigned m_limit = 0;
  CHTTPMemoryBudget* m_budget = nullptr;
  CString m_source;
  // The bytes of the buffer beyond its first block, reserved from the budget.
  ULONGLONG m_reserved = 0;
};

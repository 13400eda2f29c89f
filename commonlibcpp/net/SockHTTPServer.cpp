/*
 * Reads one HTTP request from a connection, hands it on to HandleRequest and sends the error
 * replies. ProcessConnection repeats waiting, making room, receiving and CheckReceived, which
 * looks for the header's end and then works out the total length. The request bytes gather in
 * m_request, and m_headerChecked marks how far the header block has passed its check. Helpers that
 * refuse a request send the answer themselves and return FALSE, so the caller only has to leave. A
 * total of 0xFFFFFFFF stands for a length not known yet.
 */
#include "commonlibcpp/net/SockHTTPServer.h"

#include <poll.h>
#include <sys/socket.h>

#include <cstring>
#include <ctime>

#include "commonlibcpp/base/SystemUtils.h"
#include "commonlibcpp/net/HTTPLogMask.h"
#include "commonlibcpp/net/HTTPServerLog.h"
#include "platform/CodePage.h"
#include "platform/SystemTime.h"

namespace {

// The longest wait between two looks at the stop event.
const DWORD kWaitSlice = 50;

// A null event never stops the connection.
bool Stopped(HANDLE stopEvent) { return stopEvent && WaitForSingleObject(stopEvent, 0) != WAIT_TIMEOUT; }

void DumpMasked(int priority, const char* title, std::string_view data) {
  if (!HTTPServerLogs(priority)) return;
  std::string masked = MaskForDump(data);
  HTTPServerLog()->Dump(priority, title, reinterpret_cast<const BYTE*>(masked.data()),
                        static_cast<UINT>(masked.size()));
}

}  // namespace

CSockHTTPServer::CSockHTTPServer() : CSock("") { HTTPServerLog(); }

// Whole texts are moved in: assigning the short literals trips a false -Wrestrict of g++ 12.
void CSockHTTPServer::UseCrLfLineEnds() {
  // The terminator is the line end doubled. CheckReceived searches for the one and passes the
  // other on to split the header, so the two must change together.
  m_terminator = CString("\r\n\r\n");
  m_lineEnd = CString("\r\n");
}

void CSockHTTPServer::UseLfLineEnds() {
  m_terminator = CString("\n\n");
  m_lineEnd = CString("\n");
}

CSockHTTPServer::Wait CSockHTTPServer::WaitForData(HANDLE stopEvent, DWORD start) {
  for (;;) {
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives 32
    // ms. The start is that of the whole request, so a peer sending byte by byte gains no time.
    DWORD elapsed = GetTickCount() - start;
    if (elapsed >= m_receiveTimeout) return Wait::kTimedOut;
    // With a time-out of 120 ms and 100 gone, this waits 20 ms, not 50. The test above keeps the
    // subtraction from going below zero.
    DWORD slice = m_receiveTimeout - elapsed < kWaitSlice ? m_receiveTimeout - elapsed : kWaitSlice;
    pollfd watched{GetSocket(), POLLIN, 0};
    int ready = poll(&watched, 1, static_cast<int>(slice));
    if (ready != 0) return Wait::kData;  // data, a close, or an error the read reports
    if (Stopped(stopEvent)) return Wait::kStopped;
  }
}

// The result is TRUE on every path, time-outs and refusals included, so it does not tell whether
// the request succeeded.
BOOL CSockHTTPServer::ProcessConnection(HANDLE stopEvent) {
  HTTP_SERVER_LOG(PRIORITY_INFO, "[%u] Running a new connection...", m_connectionId);
  m_request.m_received = 0;
  unsigned toReceive = 0xFFFFFFFFu;
  DWORD start = GetTickCount();
  while (!Stopped(stopEvent)) {
    Wait wait = WaitForData(stopEvent, start);
    if (wait == Wait::kStopped) break;
    if (wait == Wait::kTimedOut) {
      HTTP_SERVER_LOG(PRIORITY_ERROR, "[%u] HTTPServer receive time-out (%u ms): connection dropped", m_connectionId,
                      static_cast<unsigned>(m_receiveTimeout));
      return TRUE;
    }
    if (!MakeRoom(toReceive)) return TRUE;
    int count = 0;
    // The last free byte stays for the NUL.
    if (!Recv(m_request.FreeSpace(), static_cast<int>(m_request.FreeSize() - 1), &count)) {
      HTTP_SERVER_LOG(PRIORITY_ERROR, "[%u] HTTPServer recv error %s", m_connectionId, GetErrorText().GetString());
      SendError(500);
      return TRUE;
    }
    if (count == 0) {
      HTTP_SERVER_LOG(PRIORITY_DEBUG, "[%u] HTTPServer connection closed by remote host", m_connectionId);
      break;
    }
    m_lastReceive.store(GetTickCount64(), std::memory_order_relaxed);
    m_request.m_received += static_cast<unsigned>(count);
    BOOL done = FALSE;
    if (!CheckReceived(toReceive, done)) return TRUE;
    if (done) break;
  }
  DumpMasked(PRIORITY_TRACE, "Frame", std::string_view(m_request.Data(), m_request.m_received));
  HTTP_SERVER_LOG(PRIORITY_INFO, "[%u] HTTPServer %u bytes received (request length:%u).", m_connectionId,
                  m_request.m_received, static_cast<unsigned>(std::strlen(m_request.Data())));
  ParseRequest();
  // Verbs are compared by number: those above HTTP_VERB_HEAD get no answer here. An early close or
  // stop also leads here, with the bytes that came so far.
  if (m_request.m_verb <= HTTP_VERB_HEAD) {
    if (!m_request.m_urlValid) {
      SendError(400);
    } else if (!HandleRequest()) {
      SendError(404);
    }
  }
  return TRUE;
}

BOOL CSockHTTPServer::CheckReceived(unsigned& toReceive, BOOL& done) {
  unsigned received = m_request.m_received;
  // Ends the bytes with a NUL in the place the read kept free; the next read overwrites it.
  m_request.FreeSpace()[0] = 0;
  if (toReceive != 0xFFFFFFFFu) {
    done = received >= toReceive;
    return TRUE;
  }
  // Only the bytes not looked at yet, and the end of the terminator that the last read may have cut.
  unsigned overlap = static_cast<unsigned>(m_terminator.GetLength()) - 1;
  // With a four-byte terminator and 50 bytes checked, the search starts at 47. The comparison
  // avoids an unsigned wrap when fewer than three bytes were checked.
  int terminatorAt = m_request.FindTerminator(m_terminator, m_headerChecked > overlap ? m_headerChecked - overlap : 0);
  // The bytes are checked before ReadFraming interprets them, so a header block refused for a NUL
  // or bare CR never decides the length.
  if (!CheckHeaderBytes(terminatorAt)) return FALSE;
  if (terminatorAt >= 0) {
    HTTP_SERVER_LOG(PRIORITY_DEBUG, "Entity terminator found.");
    unsigned headerLength = static_cast<unsigned>(terminatorAt + m_terminator.GetLength()), length = 0;
    BOOL present = FALSE;
    unsigned refused = m_request.ReadFraming(static_cast<unsigned>(terminatorAt), m_lineEnd, length, present);
    // The sum is taken in 64 bits: 100 plus 4294967290 would wrap to 94 in 32. Equality is refused
    // as well, since one byte within the limit belongs to the NUL; a limit of 1000 admits 999.
    if (refused == 0 && static_cast<ULONGLONG>(headerLength) + length >= m_request.GetLimit()) {
      HTTP_SERVER_LOG(PRIORITY_ERROR, "[%u] HTTPServer Content-Length refused (more than %u bytes)", m_connectionId,
                      m_request.GetLimit() - 1);
      return RefuseSize(413);
    }
    if (refused == 500) {
      HTTP_SERVER_LOG(PRIORITY_ERROR, "[%u] HTTPServer Content-Length refused (not a decimal number of 32 bits)", m_connectionId);
      SendError(500);
      return FALSE;
    }
    if (refused != 0) {
      HTTP_SERVER_LOG(PRIORITY_ERROR, "[%u] HTTPServer request refused: %s", m_connectionId,
                      refused == 501 ? "Transfer-Encoding not implemented" : "conflicting Content-Length headers");
      return Refuse(refused);
    }
    if (present) {
      HTTP_SERVER_LOG(PRIORITY_DEBUG, "  ContentLength:%u", length);
    } else {
      HTTP_SERVER_LOG(PRIORITY_DEBUG, "  No ContentLength specified.");
    }
    toReceive = headerLength + length;
    HTTP_SERVER_LOG(PRIORITY_DEBUG, "  TotalToReceive:%u, TotalReceived:%u", toReceive, received);
  }
  done = received >= toReceive;
  if (done) HTTP_SERVER_LOG(PRIORITY_DEBUG, "Request is ready.");
  return TRUE;
}

BOOL CSockHTTPServer::CheckHeaderBytes(int terminatorAt) {
  unsigned end = terminatorAt >= 0 ? static_cast<unsigned>(terminatorAt) : m_request.m_received;
  // A CR at the end of what came may have its LF in the next read.
  if (terminatorAt < 0 && end > m_headerChecked && m_request.Data()[end - 1] == '\r') --end;
  // Starts where the last check ended. On a fault m_headerChecked stops at the bad byte, so
  // TakeRequestLine looks only at the bytes before it.
  unsigned fault = m_request.FindHeaderFault(m_headerChecked, end);
  m_headerChecked = fault;
  if (fault == end) return TRUE;
  HTTP_SERVER_LOG(PRIORITY_ERROR, "[%u] HTTPServer request refused: NUL or bare CR in the header block",
                  m_connectionId);
  return Refuse(400);
}

BOOL CSockHTTPServer::MakeRoom(unsigned toReceive) {
  // Asks for the total plus the NUL once the length is known, 121 bytes for 120, and passes 0
  // before that.
  switch (m_request.MakeRoom(toReceive != 0xFFFFFFFFu ? toReceive + 1u : 0u)) {
    case CHTTPRequest::Room::kFree: return TRUE;
    case CHTTPRequest::Room::kAtLimit:
      HTTP_SERVER_LOG(PRIORITY_ERROR, "[%u] HTTPServer frame size too long (%u bytes)", m_connectionId,
                      m_request.m_received);
      return RefuseSize(413);
    case CHTTPRequest::Room::kNoBudget: break;
  }
  HTTP_SERVER_LOG(PRIORITY_ERROR, "[%u] HTTPServer request refused: the requests in progress hold all their memory",
                  m_connectionId);
  return RefuseSize(503);
}

void CSockHTTPServer::TakeRequestLine() {
  const char* data = m_request.Data();
  // A refusal comes before ParseRequest, so the line is taken here for the access log. The search
  // covers only checked bytes; with no complete first line the fields stay unchanged.
  const void* lineEnd = memmem(data, m_headerChecked, m_lineEnd.GetString(), m_lineEnd.GetLength());
  if (!lineEnd) return;
  m_request.m_requestLine = AnsiToText(std::string_view(data, static_cast<const char*>(lineEnd) - data));
  m_request.ParseRequestLine(m_request.m_requestLine);
}

BOOL CSockHTTPServer::Refuse(unsigned status) {
  TakeRequestLine();
  SendError(status);
  return FALSE;
}

BOOL CSockHTTPServer::RefuseSize(unsigned status) {
  TakeRequestLine();
  LogAccess(status, SendSizeRefusal(status));
  // The rest of the body is not read: what the peer already sent is taken off briefly, so that the
  // close does not reset the connection before the answer is read.
  shutdown(GetSocket(), SHUT_WR);
  // The drain is bounded: 64 rounds of at most 16384 bytes make 1 MiB, and 64 waits of 50 ms make
  // 3.2 seconds. A quiet or closed peer ends it sooner.
  char drained[16384];
  for (int i = 0; i < 64; ++i) {
    pollfd wait{GetSocket(), POLLIN, 0};
    if (poll(&wait, 1, 50) <= 0 || recv(GetSocket(), drained, sizeof(drained), 0) <= 0) break;
  }
  return FALSE;
}

unsigned CSockHTTPServer::SendSizeRefusal(unsigned status) {
  CString body;
  body.Format("<HTML>Error %u</HTML>", status);
  CHTTPResponseHeader header;
  // Keep-alive is FALSE whatever the request asked, because the rest of the body is not read. For
  // status 413 the reply body is 22 characters long, which is also the count returned for the log.
  header.Build(static_cast<int>(status), body.GetLength(), FALSE, GetServerName(), "text/html");
  SendResponse(header.GetText().c_str(), body);
  return static_cast<unsigned>(body.GetLength());
}

BOOL CSockHTTPServer::ParseRequest() {
  m_request.Parse(m_terminator, m_lineEnd);
  return TRUE;
}

BOOL CSockHTTPServer::SendResponse(const char* header, const char* body) {
  // A null part counts as empty. Lengths come from strlen, so a part ends at its first NUL and
  // binary data cannot be sent this way.
  size_t headerLength = header ? std::strlen(header) : 0, bodyLength = body ? std::strlen(body) : 0;
  DumpMasked(PRIORITY_DEBUG, "ResponseHeader", std::string_view(header ? header : "", headerLength));
  if (HTTPServerLogs(PRIORITY_TRACE)) {
    HTTPServerLog()->Dump(PRIORITY_TRACE, "Datas", reinterpret_cast<const BYTE*>(body ? body : ""),
                          static_cast<UINT>(bodyLength));
  }
  return Send(header ? header : "", static_cast<int>(headerLength), body ? body : "", static_cast<int>(bodyLength),
              nullptr);
}

unsigned CSockHTTPServer::SendError(unsigned status) {
  HTTP_SERVER_LOG(PRIORITY_INFO, "Sending error message status:%u.", status);
  CString body;
  body.Format("<HTML>Error %u</HTML>", status);
  // A version of 9 or less gets the body alone, as an HTTP/0.9 reply has no header.
  if (m_request.m_httpVersion <= 9) {
    SendResponse(nullptr, body);
  } else {
    CHTTPResponseHeader header;
    header.Build(static_cast<int>(status), body.GetLength(), m_keepAliveReply, GetServerName(), "text/html");
    SendResponse(header.GetText().c_str(), body);
  }
  LogAccess(status, static_cast<unsigned>(body.GetLength()));
  return static_cast<unsigned>(body.GetLength());
}

CString CSockHTTPServer::GetServerName() { return GetEnvVar("COMPUTERNAME"); }

void CSockHTTPServer::LogAccess(unsigned status, unsigned bytes) {
  if (!HTTPServerLogs(PRIORITY_DEBUG)) return;
  CSockAddress peer;
  CSockPort port;
  CString peerText = GetPeerName(peer, port) ? peer.GetText(FALSE, AF_INET, 0) : CString();
  time_t now = std::time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  char stamp[64];
  std::strftime(stamp, sizeof(stamp), "%d/%b/%Y:%H:%M:%S", &local);
  // UTC+2 has a tm_gmtoff of 7200, so bias is -120 and the line shows +0200; UTC-3:30 gives 210
  // and -0330.
  long bias = -local.tm_gmtoff / 60;  // minutes, as Windows counts it: UTC = local + bias
  HTTP_SERVER_LOG(PRIORITY_DEBUG, "%s - %s [%s %+.2d%.2d] \"%s\" %d %d\n", peerText.GetString(),
                  m_request.m_userName.IsEmpty() ? "-" : m_request.m_userName.GetString(), stamp,
                  static_cast<int>(-bias / 60), static_cast<int>((bias < 0 ? -bias : bias) % 60),
                  MaskRequestLine(m_request.m_requestLine.str()).GetString(), static_cast<int>(status),
                  static_cast<int>(bytes));
}

BOOL CSockHTTPServer::HandleUpload(CHTTPFormDatas& fields, CHTTPFormFiles& files, unsigned& status,
                                   CString& errorText) {
  CHTTPFormDecoder decoder(m_terminator, m_lineEnd, ExpandEnvVars(m_tempFolder, FALSE),
                           ExpandEnvVars(m_tempPrefix, FALSE));
  const char* entity = m_request.Entity();
  // A missing entity becomes an empty body. The view refers to the entity without a copy, so
  // m_request must not change until Decode returns.
  std::string_view raw(entity ? entity : "", entity ? m_request.m_rawEntityLength : 0);
  return decoder.Decode(m_request.m_contentType, m_request.m_contentLength, raw, fields, files, status, errorText);
}

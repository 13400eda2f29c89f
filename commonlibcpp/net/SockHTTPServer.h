// A small HTTP/1.0 server for one accepted TCP connection: one request is read into a buffer that
// grows up to the request's limit (413 beyond it, 503 when the memory budget has no room), parsed,
// and handed to HandleRequest, which a derived class overrides. One object serves one
// connection on one thread, then is destroyed; objects share nothing but the logger.
//
// The request is its header block and exactly the Content-Length bytes after it: no Transfer-Encoding
// (501), no two Content-Length headers that differ, no NUL or bare CR in the header block (400).
//
// A request must arrive whole within the receive time-out (30 s unless the owner sets another), and
// the owner's stop event ends the wait at once, so a silent or trickling client never holds a thread.
#pragma once

#include <atomic>

#include "commonlibcpp/net/HTTPFormDecoder.h"
#include "commonlibcpp/net/HTTPRequest.h"
#include "commonlibcpp/net/HTTPResponseHeader.h"
#include "commonlibcpp/net/Sock.h"
#include "platform/Handle.h"

#define HTTP_DEFAULT_RECEIVE_TIMEOUT 30000u

class CSockHTTPServer : public CSock {
 public:
  CSockHTTPServer();
  virtual ~CSockHTTPServer() = default;

  // Serves the connection; TRUE once the request has been answered or dropped. A null stop event
  // never stops it.
  BOOL ProcessConnection(HANDLE stopEvent);
  BOOL ParseRequest();
  // Header then body in one send; either may be null.
  BOOL SendResponse(const char* header, const char* body);
  // Decodes the request's entity as a URL-encoded or multipart form.
  BOOL HandleUpload(CHTTPFormDatas& fields, CHTTPFormFiles& files, unsigned& status, CString& errorText);

  // FALSE: the request is not handled and the server answers 404.
  virtual BOOL HandleRequest() { return FALSE; }
  // "<HTML>Error <status></HTML>", with a header unless the request is HTTP/0.9 or unparsed; returns
  // the body's length.
  virtual unsigned SendError(unsigned status);
  // The answer to a request refused for its size, 413 (over the buffer's limit) or 503 (the memory
  // budget is spent), always with a status line (the request line may not have come yet); returns
  // the body's length. Here "<HTML>Error <status></HTML>".
  virtual unsigned SendSizeRefusal(unsigned status);
  // "COMPUTERNAME" of the environment, for the Server header.
  virtual CString GetServerName();

  void SetConnectionId(unsigned id) { m_connectionId = id; }
  unsigned GetConnectionId() const { return m_connectionId; }
  void SetReceiveTimeout(DWORD milliseconds) { m_receiveTimeout = milliseconds; }
  void SetTempFolder(const char* folder) { m_tempFolder = folder; }
  void SetTempPrefix(const char* prefix) { m_tempPrefix = prefix; }
  void UseCrLfLineEnds();
  void UseLfLineEnds();
  CHTTPRequest& GetRequest() { return m_request; }
  // When the last read brought bytes (GetTickCount64; 0 before any), for other threads to read.
  const std::atomic<ULONGLONG>& GetLastReceive() const { return m_lastReceive; }

 protected:
  CString m_tempFolder = "%TEMP%";
  CString m_tempPrefix = "hsv";
  BOOL m_keepAliveReply = FALSE;
  CHTTPRequest m_request;

 private:
  enum class Wait { kData, kStopped, kTimedOut };
  // Waits for data, in short slices that look at the stop event, until the request's deadline.
  Wait WaitForData(HANDLE stopEvent, DWORD start);
  // After a read: FALSE when the request was refused (and answered); done TRUE once it is complete.
  BOOL CheckReceived(unsigned& toReceive, BOOL& done);
  // The header bytes received since the last look (up to the terminator once found): a NUL or a bare
  // CR refuses the request at once with 400.
  BOOL CheckHeaderBytes(int terminatorAt);
  // Room in the request's buffer for the next read (no more than the request's size, once its
  // header block told it); FALSE when the request was refused for its size.
  BOOL MakeRoom(unsigned toReceive);
  // The request line, parsed, when it arrived whole.
  void TakeRequestLine();
  // Answers the status, in the form the request line asks when it arrived whole; FALSE.
  BOOL Refuse(unsigned status);
  // Answers with SendSizeRefusal and takes off what the peer sent meanwhile; FALSE.
  BOOL RefuseSize(unsigned status);
  void LogAccess(unsigned status, unsigned bytes);

  unsigned m_connectionId = 0;
  // The received bytes already looked at for the header block's end and faults.
  unsigned m_headerChecked = 0;
  DWORD m_receiveTimeout = HTTP_DEFAULT_RECEIVE_TIMEOUT;
  std::atomic<ULONGLONG> m_lastReceive{0};
  CString m_terminator = "\r\n\r\n";
  CString m_lineEnd = "\r\n";
};

/*
 * Runs an HTTP server inside the test process and supplies the raw client and log capture that
 * tests use to drive and watch it. The accept loop has its own thread and starts one more per
 * connection; that thread builds a RecordingServer, sets it up and lets it process one connection.
 * All of them share the options, the stop event, the upload list and its mutex, which belong to
 * HTTPTestServer. Its destructor must therefore join every thread before these members go.
 */
#include "commonlibcpp/net/tests/HTTPTestServer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>


#include "commonlibcpp/log/LogFactory.h"
#include "platform/Event.h"
#include "platform/FileSystem.h"
#include "platform/tests/TempRoot.h"
#include "platform/tests/WaitUntil.h"

namespace {

class RecordingServer : public CSockHTTPServer {
 public:
  // Keeps references only; the objects must outlive the connection, which the joins in
  // ~HTTPTestServer ensure.
  RecordingServer(const HTTPTestOptions& options, std::vector<std::string>& uploads, std::mutex& mutex)
      : m_options(options), m_uploads(uploads), m_mutex(mutex) {}

  BOOL HandleRequest() override {
    CHTTPRequest& request = GetRequest();
    if (request.m_urlPath == "/missing") return FALSE;
    std::string body = "path=" + request.m_urlPath.str() + "\n";
    CArray<CHTTPRequestParam> params;
    request.GetQueryParams(params);
    for (INT_PTR i = 0; i < params.GetSize(); ++i) body += params[i].m_name.str() + "=" + params[i].m_value.str() + "\n";
    // AddForm has already sent the error when it returns false. TRUE tells the base class that the
    // request is answered, so no second reply follows.
    if (request.m_verb == HTTP_VERB_POST && !AddForm(body)) return TRUE;
    CHTTPResponseHeader header;
    header.Build(200, static_cast<int>(body.size()), FALSE, GetServerName(), "text/plain");
    SendResponse(header.GetText().c_str(), body.c_str());
    return TRUE;
  }

 private:
  // FALSE when the upload failed and its error was answered.
  bool AddForm(std::string& body) {
    CHTTPFormDatas fields;
    CHTTPFormFiles files;
    unsigned status = 0;
    CString error;
    BOOL decoded = HandleUpload(fields, files, status, error);
    // Both lists are walked before decoded is checked, so files written ahead of a failure are
    // still recorded and, if asked for, deleted.
    for (INT_PTR i = 0; i < fields.GetSize(); ++i) body += fields[i].m_name.str() + "=" + fields[i].m_value.str() + "\n";
    for (INT_PTR i = 0; i < files.GetSize(); ++i) {
      const CHTTPFormFile& file = files[i];
      body += "file " + file.m_name.str() + " " + file.m_fileName.str() + " " + std::to_string(file.m_length) + " " +
              file.m_tempFilePath.str() + "\n";
      // Connection threads append to the one list while the test may be reading it through
      // UploadedFiles.
      std::lock_guard<std::mutex> lock(m_mutex);
      m_uploads.push_back(file.m_tempFilePath.str());
      if (m_options.deleteUploads) DeleteFile(file.m_tempFilePath);
    }
    if (decoded) return true;
    SendError(status);
    return false;
  }

  const HTTPTestOptions& m_options;
  std::vector<std::string>& m_uploads;
  std::mutex& m_mutex;
};

}  // namespace

HTTPTestServer::HTTPTestServer(HTTPTestOptions options)
    : m_options(std::move(options)), m_stop(CreateEvent(nullptr, TRUE, FALSE, nullptr)) {
  // Port 0 lets the system pick a free port, which GetSockName then reads back.
  m_listener.CreateServer(CSockAddress(TextToIPv4("127.0.0.1")), CSockPort(USHORT(0)));
  CSockAddress local;
  CSockPort port;
  m_listener.GetSockName(local, port);
  m_port = port.GetPort();
  // Started last, when the listener and port are ready for the new thread.
  m_acceptor = std::thread(&HTTPTestServer::AcceptLoop, this);
}

// The order matters. Joining the acceptor first means m_connections no longer changes and can be
// walked without the lock. Stop() then ends waiting connections, or their joins could last until
// the receive time-out. The event is closed last, as the threads watch it.
HTTPTestServer::~HTTPTestServer() {
  m_closing = true;
  m_acceptor.join();
  Stop();
  for (std::thread& connection : m_connections) connection.join();
  CloseHandle(m_stop);
}

std::string HTTPTestServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::vector<std::string> HTTPTestServer::UploadedFiles() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_uploads;
}

void HTTPTestServer::AcceptLoop() {
  unsigned id = 0;
  while (!m_closing) {
    pollfd watched{m_listener.GetSocket(), POLLIN, 0};
    // The 20 ms limit lets the loop notice m_closing without a client connecting.
    if (poll(&watched, 1, 20) <= 0) continue;
    SOCKET socket = INVALID_SOCKET;
    if (!m_listener.Accept(&socket)) continue;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_connections.emplace_back(&HTTPTestServer::Serve, this, socket, ++id);
  }
}

void HTTPTestServer::Serve(SOCKET socket, unsigned id) {
  RecordingServer server(m_options, m_uploads, m_mutex);
  server.Attach(socket, FALSE, "http-connection");
  server.SetConnectionId(id);
  server.GetRequest().AllocateBuffer(m_options.bufferSize, m_options.budget);
  server.SetReceiveTimeout(m_options.receiveTimeout);
  if (!m_options.tempFolder.empty()) server.SetTempFolder(m_options.tempFolder.c_str());
  // Buffer, time-out and temp folder are set before this call, which does the whole exchange.
  server.ProcessConnection(m_stop);
  server.Close();
  ++m_finished;
}

std::string RawExchange(USHORT port, const std::string& bytes) {
  CSock client("raw-client");
  // No test expects this text, so a failed connect shows up by itself in the failure message.
  if (!client.CreateClient(CSockAddress("127.0.0.1", nullptr), CSockPort(port))) return "[connect failed]";
  size_t sent = 0;
  while (sent < bytes.size()) {
    int count = 0;
    // A server that refuses early may close before everything is sent; the reply is still read
    // below.
    if (!client.Send(bytes.data() + sent, static_cast<int>(bytes.size() - sent), &count)) break;
    sent += static_cast<size_t>(count);
  }
  std::string reply;
  char block[4096];
  for (int count = 0; client.RecvTimeout(block, sizeof(block), &count, kHangMilliseconds);) {
    reply.append(block, static_cast<size_t>(count));
  }
  return reply;
}

TraceCapture::TraceCapture(CFileAppender& appender, const char* category, const std::string& file)
    : m_appender(appender), m_log(CLogFactory::Instance().GetLogger(category)), m_file(file) {
  // The file name has to be set before Start, and the old level is saved before it is changed to
  // Trace.
  m_appender.SetParam("File", file.c_str());
  CString error;
  m_appender.Start(error);
  m_log->AddAppender(&m_appender);
  m_level = m_log->GetLevel();
  m_log->SetLevel(PRIORITY_TRACE);
}

std::string TraceCapture::Text() {
  // The level goes back first, then the appender stops, and only then is the file read, so its
  // content is complete.
  m_log->SetLevel(m_level);
  CString error;
  m_appender.Stop(error);
  return ReadFileBytes(m_file);
}

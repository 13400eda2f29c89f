// A test server derived from CSockHTTPServer, with an accept loop on a free 127.0.0.1 port: each
// connection gets its own thread and server object, as the print service does. The handler records
// what it saw and answers "path=<path>\n" then one "<name>=<value>\n" line per query parameter and per
// form field, and "file <name> <file name> <length> <temporary path>\n" per uploaded file.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "commonlibcpp/log/FileAppender.h"
#include "commonlibcpp/log/Logger.h"
#include "commonlibcpp/net/SockHTTPServer.h"
#include "platform/Event.h"
#include "platform/tests/WaitUntil.h"

struct HTTPTestOptions {
  unsigned bufferSize = HTTP_DEFAULT_BUFFER_SIZE;
  // What every connection's buffer growth is reserved from; none: unbounded.
  CHTTPMemoryBudget* budget = nullptr;
  // The time for a whole request: the hang bound, as a large one takes long on a busy machine.
  DWORD receiveTimeout = kHangMilliseconds;
  std::string tempFolder;
  // Delete the uploaded files once answered (the owner's duty).
  bool deleteUploads = false;
};

class HTTPTestServer {
 public:
  explicit HTTPTestServer(HTTPTestOptions options = {});
  ~HTTPTestServer();
  HTTPTestServer(const HTTPTestServer&) = delete;
  HTTPTestServer& operator=(const HTTPTestServer&) = delete;

  USHORT Port() const { return m_port; }
  std::string Url(const std::string& path) const;
  // Sets the stop event every connection watches.
  void Stop() { SetEvent(m_stop); }
  // Connections whose ProcessConnection has returned.
  int Finished() const { return m_finished; }
  // The files the handler listed, over all requests.
  std::vector<std::string> UploadedFiles();

 private:
  void AcceptLoop();
  void Serve(SOCKET socket, unsigned id);

  HTTPTestOptions m_options;
  CSock m_listener{"http-test"};
  USHORT m_port = 0;
  HANDLE m_stop;
  std::atomic<bool> m_closing{false};
  std::atomic<int> m_finished{0};
  std::thread m_acceptor;
  std::mutex m_mutex;
  std::vector<std::thread> m_connections;
  std::vector<std::string> m_uploads;
};

// Connects to 127.0.0.1:port, sends the bytes and reads until the server closes (or the hang bound passes).
std::string RawExchange(USHORT port, const std::string& bytes);

// Every line of one logger category at Trace, written to a file until Text() is called; the
// category's level comes back then. The appender lives as long as the process: the logger keeps it.
class TraceCapture {
 public:
  TraceCapture(CFileAppender& appender, const char* category, const std::string& file);
  // Stops the capture and returns what was written.
  std::string Text();

 private:
  CFileAppender& m_appender;
  CLogger* m_log;
  std::string m_file;
  int m_level;
};

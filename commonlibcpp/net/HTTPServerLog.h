// The logger of the HTTP server's classes ("net.brevok.common.SockHTTPServer") and the macro that
// builds a line only when the logger's level admits it.
#pragma once

#include "commonlibcpp/log/LogFactory.h"
#include "commonlibcpp/log/Logger.h"

// Fetched once, on first use.
inline CLogger* HTTPServerLog() {
  static CLogger* const log = CLogFactory::Instance().GetLogger("net.brevok.common.SockHTTPServer");
  return log;
}

inline bool HTTPServerLogs(int priority) { return HTTPServerLog() && HTTPServerLog()->GetLevel() >= priority; }

#define HTTP_SERVER_LOG(priority, ...) LOG_IF_ENABLED(HTTPServerLog(), priority, __VA_ARGS__)

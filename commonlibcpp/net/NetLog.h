// The level-tested log call of the socket layer's classes, and the socket logger they share.
#pragma once

#include "commonlibcpp/log/Logger.h"

// log->method(...) only when the logger exists and admits the level, so the arguments are built only
// for lines that are written.
#define NET_LOG(log, level, method, ...)                                         \
  do {                                                                           \
    CLogger* netLog_ = (log);                                                    \
    if (netLog_ && netLog_->GetLevel() >= (level)) netLog_->method(__VA_ARGS__); \
  } while (0)

// The logger "net.brevok.common.socket.Sock", fetched once.
CLogger* GetSockLogger();

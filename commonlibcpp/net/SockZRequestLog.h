// The logger of the endpoint's requests, shared by the files that build them.
#pragma once

#include "commonlibcpp/log/LogFactory.h"

namespace sockz {

inline CLogger* Log() {
  static CLogger* log = CLogFactory::Instance().GetLogger("net.brevok.Trovanel.SockZ");
  return log;
}

inline bool Admits(int priority) { return Log()->GetLevel() >= priority; }

}  // namespace sockz

#define RLOG(priority, ...)                                                     \
  do {                                                                          \
    if (sockz::Admits(priority)) sockz::Log()->LogFormat(priority, __VA_ARGS__); \
  } while (0)

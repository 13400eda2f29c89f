/*
 * Looks up the socket logger on first use and keeps the pointer in a function-local static.
 */
#include "commonlibcpp/net/NetLog.h"

#include "commonlibcpp/log/LogFactory.h"

CLogger* GetSockLogger() {
  static CLogger* log = CLogFactory::Instance().GetLogger("net.brevok.common.socket.Sock");
  return log;
}

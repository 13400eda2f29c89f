#include "service/mobile/MobileLog.h"

#include "commonlibcpp/log/LogFactory.h"

CLogger* MobileLog() {
  static CLogger* logger = CLogFactory::Instance().GetLogger("net.brevok.Trovanel.TrovanelHTTPD");
  return logger;
}

void MobileDump(int priority, const char* title, const char* data, size_t length) {
  CLogger* logger = MobileLog();
  if (!logger || logger->GetLevel() < priority) return;
  logger->Dump(priority, title, reinterpret_cast<const BYTE*>(data), static_cast<UINT>(length));
}

/*
 * Fetches the daemon's logger once and checks its level before any bytes are dumped.
 */
#include "service/mobile/MobileLog.h"

#include "commonlibcpp/log/LogFactory.h"

CLogger* MobileLog() {
  static CLogger* logger = CLogFactory::Instance().GetLogger("net.brevok.Trovanel.TrovanelHTTPD");
  return logger;
}

bool MobileAdmits(int priority) {
  CLogger* logger = MobileLog();
  // Without a logger nothing is admitted; a level of 5 admits priorities up to 5.
  return logger && logger->GetLevel() >= priority;
}

void MobileDump(int priority, const char* title, const char* data, size_t length) {
  if (!MobileAdmits(priority)) return;
  MobileLog()->Dump(priority, title, reinterpret_cast<const BYTE*>(data), static_cast<UINT>(length));
}

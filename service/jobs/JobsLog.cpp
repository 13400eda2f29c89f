/*
 * Looks the logger up on each call and formats times through localtime_r, which shares no static
 * buffer.
 */
#include "service/jobs/JobsLog.h"

#include "commonlibcpp/log/LogFactory.h"

CLogger* JobsLog() { return CLogFactory::Instance().GetLogger("net.brevok.Trovanel.TrovanelSvc"); }

CString LocalTimeText(time_t seconds) {
  tm local{};
  localtime_r(&seconds, &local);
  char text[32];
  strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &local);
  return text;
}

// A front end's library in small: it carries its own copy of the logging library, logs one quiet line
// through a file appender and is then unloaded by the test, which looks for the line and the flusher.
#include "commonlibcpp/log/LogFactory.h"

extern "C" __attribute__((visibility("default"))) int FrontEndLogQuietLine(const char* file) {
  CLogFactory& factory = CLogFactory::Instance();
  CAppenderSkeleton* appender = factory.CreateAppender("FileAppender", "FrontEndAppender", PRIORITY_ALL);
  if (!appender || !appender->SetParam("File", file)) return 0;
  CLogger* logger = factory.AddLogger("net.brevok.FrontEnd", PRIORITY_INFO, TRUE);
  logger->AddAppender(appender);
  CString errors;
  if (!factory.StartAppenders(errors)) return 0;
  logger->Info("quiet line of the front end");
  return 1;
}

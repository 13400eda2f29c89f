#include "commonlibcpp/log/LogFactory.h"

CLogFactory& CLogFactory::Instance() {
  static CLogFactory factory;
  return factory;
}

CLogger* CLogFactory::GetLogger(const char* category) {
  CSingleLock lock(&m_lock, TRUE);
  for (auto& logger : m_loggers) {
    if (logger->GetName().CompareNoCase(category) == 0) return logger.get();
  }
  m_loggers.push_back(std::make_unique<CLogger>(category, PRIORITY_INFO, TRUE));
  return m_loggers.back().get();
}

// The process-wide owner of the loggers. Classes fetch their logger once:
//   static CLogger* s_log = CLogFactory::Instance().GetLogger("net.brevok.common.registry");
//   if (s_log && s_log->GetLevel() >= PRIORITY_DEBUG) s_log->Debug("opened '%s'", path.GetString());
#pragma once

#include <memory>
#include <vector>

#include "commonlibcpp/log/Logger.h"
#include "platform/CriticalSection.h"

class CLogFactory {
 public:
  static CLogFactory& Instance();

  // The logger of the category, created on first use; never null.
  CLogger* GetLogger(const char* category);

 private:
  CCriticalSection m_lock;
  std::vector<std::unique_ptr<CLogger>> m_loggers;
};

/*
 * Finds the logger of a category through the factory on first use and keeps the pointer for later
 * calls.
 */
#include "commonlibcpp/ads/ADsLog.h"

#include <atomic>

#include "commonlibcpp/log/LogFactory.h"

namespace {

// Indexed by ADsLogCategory, so the names must stay in the order of its values.
const char* const kCategories[ADS_LOG_COUNT] = {
    "net.brevok.common.ADS.ActiveDirectoryServices", "net.brevok.common.ADS.ADObject.IDirectorySearch",
    "net.brevok.common.ADS.ADObject.IDirectoryObject", "net.brevok.common.ADS.ADObject.IADs",
    "net.brevok.common.ADS.ADObject.IADsContainer",  "net.brevok.common.ADS.ADObject.IADsGroup",
    "net.brevok.common.ADS.ADObject.IADsUser",       "net.brevok.common.ADS.ADsAttrInfo",
};

// The release store pairs with the acquire load, so a thread that sees a pointer also sees the
// writes made before it was stored.
std::atomic<CLogger*> s_loggers[ADS_LOG_COUNT];

}  // namespace

CLogger* ADsLog(ADsLogCategory category) {
  CLogger* logger = s_loggers[category].load(std::memory_order_acquire);
  // No lock is held: threads that find null together each ask the factory. A null answer isn't
  // remembered, so the next call asks again.
  if (!logger) {
    logger = CLogFactory::Instance().GetLogger(kCategories[category]);
    s_loggers[category].store(logger, std::memory_order_release);
  }
  return logger;
}

/*
 * Holds one logger pointer for the process in an atomic, so binding and reading may happen on
 * different threads.
 */
#include "productcommon/settings/CommonLogger.h"

#include <atomic>

namespace {

std::atomic<CLogger*> g_logger{nullptr};

}  // namespace

CLogger* CCommonLogger::Get() { return g_logger.load(); }

void CCommonLogger::Bind(CLogger* logger) {
  CLogger* none = nullptr;
  g_logger.compare_exchange_strong(none, logger);
}

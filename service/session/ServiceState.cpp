/*
 * Keeps the log file name and the start time under one mutex, for use from several threads; until
 * SetServiceStartTime is called, up time counts from when g_start was initialised.
 */
#include "service/session/ServiceState.h"

#include <chrono>
#include <mutex>

namespace {

std::mutex g_lock;
CString g_logFileName;
std::chrono::steady_clock::time_point g_start = std::chrono::steady_clock::now();

}  // namespace

CString GetCurrentLogFileName() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_logFileName;
}

void SetCurrentLogFileName(LPCTSTR path) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_logFileName = path ? path : "";
}

void SetServiceStartTime() {
  std::lock_guard<std::mutex> guard(g_lock);
  g_start = std::chrono::steady_clock::now();
}

DWORD GetServiceUpTime() {
  std::lock_guard<std::mutex> guard(g_lock);
  // Fractions are cut off, so 59.9 seconds count as 59.
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - g_start);
  return static_cast<DWORD>(seconds.count());
}

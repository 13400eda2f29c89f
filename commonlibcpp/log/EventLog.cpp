/*
 * Wraps a registered event source and offers a one-call report for the logging code's own
 * messages. ReportToEventLog names the source from the shared prefix, opens it, writes one entry
 * and lets the destructor deregister it. The prefix is guarded by a mutex and handed out as a
 * copy.
 */
#include "commonlibcpp/log/EventLog.h"

#include <mutex>

#include "platform/EventLog.h"

namespace {

std::mutex g_prefixMutex;
CString g_prefix;

}  // namespace

BOOL CEventLog::Open(const char* sourceName) {
  // Releases a source still held, whose handle would otherwise be overwritten and lost.
  Close();
  m_source = RegisterEventSource(nullptr, sourceName);
  if (!m_source) return FALSE;
  return TRUE;
}

BOOL CEventLog::Close() {
  if (!m_source) return TRUE;
  BOOL done = DeregisterEventSource(m_source);
  // Cleared even when deregistering failed, so the destructor does not try the same handle again.
  m_source = nullptr;
  return done;
}

void CEventLog::Report(WORD type, WORD category, const char* text) {
  if (!m_source) return;
  const char* strings[] = {text};
  ReportEvent(m_source, type, category, 0, nullptr, 1, 0, strings, nullptr);
}

void CEventLog::SetEventSourcePrefix(const char* prefix) {
  std::lock_guard<std::mutex> lock(g_prefixMutex);
  g_prefix = prefix;
}

CString CEventLog::GetEventSourcePrefix() {
  std::lock_guard<std::mutex> lock(g_prefixMutex);
  return g_prefix;
}

void ReportToEventLog(const char* appenderName, const char* text, BOOL isError) {
  CString prefix = CEventLog::GetEventSourcePrefix();
  CString source = prefix.IsEmpty() ? CString(appenderName) : prefix + "/" + appenderName;
  CEventLog log;
  if (!log.Open(source)) return;
  log.Report(isError ? EVENTLOG_ERROR_TYPE : EVENTLOG_INFORMATION_TYPE, 0, "\n" + CString(text));
}

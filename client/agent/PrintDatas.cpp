/*
 * Fills the fixed-size request records and passes copies of them through a queue, first in, first
 * out, with the lock held for each access.
 */
#include "client/agent/PrintDatas.h"

#include <cstring>

BOOL CPrintDatas::CPrintData::Set(LPCTSTR path, LPCTSTR printer, int preview, int action, int reader, int direct,
                                  int readerDelay) {
  size_t pathLength = std::strlen(path), printerLength = std::strlen(printer);
  if (pathLength > PRINT_DATA_PATH_MAX || printerLength > PRINT_DATA_PRINTER_MAX) return FALSE;
  // Both lengths were checked before the first copy, so a refusal writes nothing. The + 1 takes
  // the closing NUL along: a path of 260 characters fills all 261 bytes of m_path.
  std::memcpy(m_path, path, pathLength + 1);
  std::memcpy(m_printer, printer, printerLength + 1);
  m_preview = preview;
  m_action = action;
  m_reader = reader;
  m_direct = direct;
  m_readerDelay = readerDelay;
  return TRUE;
}

BOOL CPrintDatas::Append(const CPrintData& request) {
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_requests.size() >= kMaxRequests) return FALSE;
  m_requests.push_back(request);
  return TRUE;
}

BOOL CPrintDatas::TakeFirst(CPrintData& request) {
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_requests.empty()) return FALSE;
  request = m_requests.front();
  m_requests.pop_front();
  return TRUE;
}

size_t CPrintDatas::GetCount() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_requests.size();
}

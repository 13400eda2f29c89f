#include "commonlibcpp/net/HTTPMemoryBudget.h"

BOOL CHTTPMemoryBudget::Reserve(ULONGLONG bytes) {
  ULONGLONG reserved = m_reserved.load();
  do {
    if (bytes > m_total || reserved > m_total - bytes) return FALSE;
  } while (!m_reserved.compare_exchange_weak(reserved, reserved + bytes));
  return TRUE;
}

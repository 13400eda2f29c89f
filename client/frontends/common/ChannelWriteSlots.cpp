/*
 * Hands out fixed buffers guarded by one atomic flag each: the compare-exchange lets just one of
 * several racing callers claim a free slot, and Release finds it again by address.
 */
#include "client/frontends/common/ChannelWriteSlots.h"

BYTE* CChannelWriteSlots::Take() {
  for (int i = 0; i < kSlots; ++i) {
    bool expected = false;
    if (m_busy[i].compare_exchange_strong(expected, true)) return m_buffers[i];
  }
  return nullptr;
}

BOOL CChannelWriteSlots::Release(LPVOID userData) {
  for (int i = 0; i < kSlots; ++i) {
    if (userData == m_buffers[i]) {
      m_busy[i] = false;
      return TRUE;
    }
  }
  return FALSE;
}

int CChannelWriteSlots::BusyCount() const {
  int count = 0;
  for (const auto& busy : m_busy) count += busy ? 1 : 0;
  return count;
}
